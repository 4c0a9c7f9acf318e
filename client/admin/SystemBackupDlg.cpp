/*
 * Backs up chosen database tables on a worker thread, from a page with a tree of tables, a folder
 * field and one button that both starts and cancels. OnStartBackup copies the choices into members
 * and starts the thread; Thread packs them into a BackupJob for RunBackup, whose progress texts
 * come back to the window through OnText. m_bRunLives is set before the start and cleared when the
 * final text is handled; until then the button only asks for a stop, so two runs cannot overlap.
 */
#include "client/admin/SystemBackupDlg.h"

#include "BaseClass/LangWindowHost.h"
#include "client/SystemSettings.h"
#include "client/RightsCatalogue.h"
#include "client/UserLogTypes.h"
#include "client/AppServices.h"
#include "platform/ui/filedialog.h"
#include "platform/win/file.h"
#include "resources/resource.h"

namespace {
constexpr size_t kMaxTables = 100;
}  // namespace

IMPLEMENT_DYNAMIC(CSystemBackupDlg, CHttpRecordTBaseDialog)

BEGIN_MESSAGE_MAP(CSystemBackupDlg, CHttpRecordTBaseDialog)
ON_BN_CLICKED(IDC_BTN_STARTBACKUP, OnStartBackup)
ON_BN_CLICKED(IDC_BTN_BROWSEDIR, OnBrowseFolder)
END_MESSAGE_MAP()

CSystemBackupDlg::CSystemBackupDlg(CWnd* parent, const wchar_t* lang)
    : CHttpRecordTBaseDialog(IDD_SYSTEMBACKUP_DLG, parent, L"", (InstallLangWindowHost(), lang)) {}

// Thread and the job's callbacks use this object, so the worker is ended here, before the members
// are destroyed and while Thread is still this class's override.
CSystemBackupDlg::~CSystemBackupDlg() { Kill(-1); }

void CSystemBackupDlg::DoDataExchange(CDataExchange* dx) {
  CHttpRecordTBaseDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_TREE_BACKUP, m_tree);
}

BOOL CSystemBackupDlg::OnInitDialog() {
  CHttpRecordTBaseDialog::OnInitDialog();
  for (const BackupTableDef& def : BackupTableDefs()) {
    // An empty table name ends the list early. Each accepted entry goes into m_tables and the tree
    // together, so the n-th root item is the n-th table; OnStartBackup depends on that.
    if (m_tables.size() >= kMaxTables || def.table[0] == '\0') break;
    m_tables.push_back({def.table, GetText(def.textKey, def.defaultText), def.key});
    const HTREEITEM item = m_tree.InsertItem(m_tables.back().text);
    m_tree.SetCheck(item, TRUE);
  }
  m_strFolder = AppServices().ProgramDir() + L"Backup\\";
  // The result is not needed: the call also fails when the folder already exists, and
  // OnStartBackup tests the folder before a run.
  CreateDirectory(m_strFolder, nullptr);
  SetDlgItemText(IDC_EDIT_BACKUPDIR, m_strFolder);
  LoadText();
  CRect client;
  GetClientRect(&client);
  // Size messages that came before m_tree was attached were skipped by the test in OnSize, so the
  // tree is placed now.
  OnSize(0, client.Width(), client.Height());
  return TRUE;
}

void CSystemBackupDlg::OnSize(UINT type, int cx, int cy) {
  CHttpRecordTBaseDialog::OnSize(type, cx, cy);
  if (m_tree.GetSafeHwnd() != nullptr) m_tree.MoveWindow(5, 5, 285, cy - 10);
}

int CSystemBackupDlg::LoadText() {
  if (GetSafeHwnd() == nullptr) return 0;
  ShowButtonText();
  SetItemText(IDC_TIP_SAVEPATH, "IDC_TIP_SAVEPATH", L"存储目录");
  // While a job runs this field shows its progress, which a change of language must not overwrite
  // with the idle text.
  if (IsRunning() == 0) SetItemText(IDC_STATIC_STATUS, "IDC_CTRL_TIPINFO", L"备份数据库");
  SetItemText(IDC_SYSTEM_BACKUPGROUP, "IDC_SYSTEM_BACKUPGROUP", L"数据备份");
  return 0;
}

void CSystemBackupDlg::ShowButtonText() {
  if (m_bRunLives) {
    SetItemText(IDC_BTN_STARTBACKUP, "SYSBACKDLG_CANCEL_BTN", L"取消备份");
  } else {
    SetItemText(IDC_BTN_STARTBACKUP, "IDC_BTN_STARTBACKUP", L"开始备份");
  }
}

int CSystemBackupDlg::OnText(int id, const wchar_t* text) {
  SetDlgItemText(IDC_STATIC_STATUS, text);
  // The run counts as over here, when the window handles the final text, not when the worker posts
  // it. That text also goes into the user log, so the entry tells how the run ended.
  if (id == kBackupLevelEnd) {
    EndJob();
    m_bRunLives = false;
    ShowButtonText();
    AddUserLog(USERLOG_BACKUP, text != nullptr ? CString(text) : CString());
  } else if (id == kBackupLevelStart) {
    // The run's start text may be handled after the run ended: it only shows the animation again.
    CRect client;
    GetClientRect(&client);
    if (m_bRunLives) RearmJob(kBackupTimeoutSec, client.Height() / 2, client.Width() / 2);
  }
  return 0;
}

void CSystemBackupDlg::OnBrowseFolder() {
  const CString title = GetText("SYSCFGDLG_DIRTITLE", L"浏览文件夹");
  wchar_t name[MAX_PATH] = {};
  BROWSEINFO info{};
  info.hwndOwner = GetSafeHwnd();
  info.pszDisplayName = name;
  info.lpszTitle = title.GetString();
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  LPITEMIDLIST chosen = SHBrowseForFolder(&info);
  if (chosen == nullptr) return;
  wchar_t path[MAX_PATH] = {};
  if (SHGetPathFromIDList(chosen, path)) SetDlgItemText(IDC_EDIT_BACKUPDIR, path);
  // The shell allocates the returned item list and leaves it to the caller to free.
  CoTaskMemFree(chosen);
}

// The running job's button cancels: the stop request only; the worker ends the run with its final text.
void CSystemBackupDlg::OnStartBackup() {
  if (m_bRunLives) {
    Kill(0);  // a run already asked to stop keeps ending; no new one starts before its final text
    SetItemText(IDC_STATIC_STATUS, "SYSBACKDLG_CANCLE_BACK", L"取消备份数据");
    return;
  }
  if (!CheckHandlerRight(this, *this, "syscfg", "backup", "CSystemBackupDlg::OnStartBackup")) return;
  std::vector<int> positions;
  // Counts the root items in step with m_tables: ticks on the first and third rows give positions
  // 0 and 2.
  int position = 0;
  for (HTREEITEM item = m_tree.GetRootItem(); item != nullptr; item = m_tree.GetNextSiblingItem(item), ++position) {
    if (m_tree.GetCheck(item)) positions.push_back(position);
  }
  if (positions.empty()) {
    ShowMessage(GetText("SYSCFGDLG_SELECT_TABLE_FIRST", L"请选择需要备份的表"), L"Telvane");
    return;
  }
  CString folder;
  GetDlgItemText(IDC_EDIT_BACKUPDIR, folder);
  if (folder.IsEmpty() || !PathIsDirectory(folder)) {
    ShowMessage(GetText("SYSCFGDLG_TITLE_SELECTDIR", L"请选选择备份目录"), L"Telvane");
    return;
  }
  // The worker reads these members without a lock. They are written only here, past the
  // m_bRunLives test, when no run is using them.
  m_positions = positions;
  m_strFolder = folder;
  // Taken once at the start, so the whole run follows the rights of the user who began it.
  m_bWithPasswords = AppServices().IsAdministrator();
  m_bRunLives = true;
  ShowButtonText();
  CRect client;
  GetClientRect(&client);
  RearmJob(kBackupTimeoutSec, client.Height() / 2, client.Width() / 2);
  if (Start(kJobStackBytes) != 0) {
    // No thread could be made: nothing will end the run.
    EndJob();
    m_bRunLives = false;
    ShowButtonText();
  }
}

// Each text's own default is handed to GetText as the fallback, so the default wording is kept in
// BackupTexts alone.
BackupTexts CSystemBackupDlg::Texts() {
  BackupTexts texts;
  texts.start = GetText("SYSCFGDLG_START_BACKUP", texts.start.GetString());
  texts.dbError = GetText("SYSCFGDLG_DBERROR", texts.dbError.GetString());
  texts.createFileError = GetText("SYSCFGDLG_CREATEFILE_ERR", texts.createFileError.GetString());
  texts.reading = GetText("SYSCFGDLG_READTABLE_DATA_FORMAT", texts.reading.GetString());
  texts.saving = GetText("SYSCFGDLG_SAVEDATA_FORMAT", texts.saving.GetString());
  texts.tableOk = GetText("SYSCFGDLG_READTBDATA_OKFORMAT", texts.tableOk.GetString());
  texts.tableFailed = GetText("SYSCFGDLG_BACKUPTABLE_FAILFORMAT", texts.tableFailed.GetString());
  texts.exportFail = GetText("SYSCFGDLG_EXPORTFAIL", texts.exportFail.GetString());
  texts.exportOk = GetText("SYSCFGDLG_EXPORTOK", texts.exportOk.GetString());
  texts.savedIn = GetText("SYSBACKDLG_SAVED_IN", texts.savedIn.GetString());
  return texts;
}

int CSystemBackupDlg::Thread() {
  BackupJob job;
  job.tables = m_tables;
  job.positions = m_positions;
  job.folder = m_strFolder;
  job.withPasswords = m_bWithPasswords;
  job.texts = Texts();
  // Turns false as soon as a stop is requested or the thread no longer counts as running.
  job.running = [this] { return IsRunning() != 0 && m_bStop == 0; };
  // The text is passed as an argument, not as the format, so a percent sign in a path or message
  // is printed as it is.
  job.post = [this](int level, const CString& text) { PostText(level, L"%s", text.GetString()); };
  job.wait = [this](int ms) { Wait(ms, 50); };
  // A copy, so that a change of the settings during the run does not reach the job.
  const DbSettings settings = GetSystemSettings().DbCfg;
  RunBackup(job, settings);
  return 0;
}
