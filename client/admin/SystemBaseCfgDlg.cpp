/*
 * Moves values between the controls of a settings page and a BaseSettingsForm through tables that
 * pair a control id with a form member, so showing and saving walk the same rows. InitLayout fills
 * the controls from the stored record and then sets what the user can see and change. OnSaveCfg
 * makes the return trip and calls ApplyToProgram only after SaveSettingsForm reports success. The
 * folder and sound choosers bypass the form and store their one text through StoreSettingsText.
 * The two login options live in AppServices: their handlers toggle them there and read them back
 * before setting the check box.
 */
#include "client/admin/SystemBaseCfgDlg.h"

#include <vector>

#include "BaseClass/LangWindowHost.h"
#include "BaseClass/ShellHelpers.h"
#include "core/WriteLog.h"
#include "client/SystemSettings.h"
#include "client/admin/BaseSettingsModel.h"
#include "client/RightsCatalogue.h"
#include "client/devices/DeviceRegistry.h"
#include "client/AppServices.h"
#include "platform/camsdk/PlayerSdk.h"
#include "platform/ui/filedialog.h"
#include "platform/win/sound.h"
#include "resources/resource.h"

namespace {

// The decoder switch's "off": no stream is decoded on the graphics processor.
constexpr LONG kHwOffCount = 0;
// Goes to IP_TPS_EnableHWDecoder together with the zero count when HwEnable is 0, in place of the
// stored HwMinRes.
constexpr LONG kHwOffPixels = 19200000;

// The key is held apart from the id because the two can differ: IDC_CHK_HWENABLE is looked up as
// "IDC_SYSDLG_HWDEC_ENABLE". The text is the default passed along with the key.
struct TextRow {
  UINT id;
  const char* key;
  const wchar_t* text;
};
// LoadText takes its ids from this table alone, so a new control whose text follows the language
// needs a row here.
constexpr TextRow kTexts[] = {
    {IDC_BTN_SELECTDIR1, "IDC_BTN_SELECTDIR1", L"..."},
    {IDC_BTN_SELECTDIR2, "IDC_BTN_SELECTDIR2", L"..."},
    {IDC_BTN_SELECTDIR3, "IDC_BTN_SELECTDIR3", L"..."},
    {IDC_BTN_SAVECFG, "IDC_BTN_SAVECFG", L"保存配置"},
    {IDC_SYSDLG_AUTOLOGIN, "IDC_SYSDLG_AUTOLOGIN", L"下次自动登录"},
    {IDC_SYSDLG_EXITNOPASS, "IDC_SYSDLG_EXITNOPASS", L"退出不需要密码"},
    {IDC_SYSDLG_AUTOLOGIN3, "IDC_SYSDLG_AUTOLOGIN3", L"手工录像存储目录"},
    {IDC_SYSDLG_AUTOLOGIN4, "IDC_SYSDLG_AUTOLOGIN4", L"人脸抓拍存储目录"},
    {IDC_SYSDLG_AUTOLOGIN5, "IDC_SYSDLG_AUTOLOGIN5", L"注册人脸图片目录"},
    {IDC_SYSDLG_APPTITLENAME, "IDC_SYSDLG_APPTITLENAME", L"系统软件名称"},
    {IDC_SYSDLG_SYNTIME, "IDC_SYSDLG_SYNTIME", L"同步设备时间"},
    {IDC_SYSDLG_SYNINTERVAL, "IDC_SYSDLG_SYNINTERVAL", L"检测周期"},
    {IDC_SYSDLG_SYNMADIF, "IDC_SYSDLG_SYNMADIF", L"最大时差"},
    {IDC_SYSDLG_PLAYMAINSTREAM, "IDC_SYSDLG_PLAYMAINSTREAM", L"小于9画面播放主码流"},
    {IDC_SYSDLG_BUFFERTIME_NAME, "IDC_SYSDLG_BUFFERTIME_NAME", L"播放缓冲时间(毫秒)"},
    {IDC_SYSCFG_GROUP, "IDC_SYSCFG_GROUP", L"系统配置"},
    {IDC_CHK_AUTOSYNTIME, "IDC_CHK_AUTOSYNTIME", L"启用"},
    {IDC_CHK_FULLFILL, "IDC_CHK_FULLFILL", L"满屏显示播放"},
    {IDC_SYSDLG_HWDEC_NAME, "IDC_SYSDLG_HWDEC_NAME", L"GPU硬解相关"},
    {IDC_CHK_HWENABLE, "IDC_SYSDLG_HWDEC_ENABLE", L"启用"},
    {IDC_SYSDLG_HWDEC_MINRESNAME, "IDC_SYSDLG_HWDEC_MINRESNAME", L"使用硬解最小分辨率"},
    {IDC_SYSDLG_HWDEC_MAXCNT_NAME, "IDC_SYSDLG_HWDEC_MAXCNT_NAME", L"使用硬解最多通道数"},
    {IDC_CHK_DSHOWDISPLAY, "IDC_CHK_DSHOWDISPLAY", L"启用DirectShow显示"},
    {IDC_SYSDLG_UNKNOWUSRSOUND_FILE, "IDC_SYSDLG_UNKNOWUSRSOUND_FILE", L"陌生人警告声音文件"},
    {IDC_SYSDLG_OTHERALARM_FILE, "IDC_SYSDLG_OTHERALARM_FILE", L"常规警告声音文件"},
    {IDC_BLACKUSR_POPVIDEO, "IDC_BLACKUSR_POPVIDEO", L"弹窗显示"},
    {IDC_UNKNOWUSRSOUND_POPVIDEO, "IDC_UNKNOWUSRSOUND_POPVIDEO", L"弹窗显示"},
    {IDC_OTHERALARM_POPVIDEO, "IDC_OTHERALARM_POPVIDEO", L"弹窗显示"},
    {IDC_SYSCFG_ALARMGROPU, "IDC_SYSCFG_ALARMGROPU", L"告警参数配置"},
    {IDC_SYSDLG_ALARMTYPE_CONFIG, "IDC_SYSDLG_ALARMTYPE_CONFIG", L"告警类型"},
    {IDC_SYSDLG_BLACKSOUND_FILE, "IDC_SYSDLG_BLACKSOUND_FILE", L"黑名单警告声音文件"},
    {IDC_SYSDLG_OTHERALARM_PLAY, "IDC_SYSDLG_OTHERALARM_PLAY", L"测试"},
    {IDC_SYSDLG_BLACKSOUND_PLAY, "IDC_SYSDLG_BLACKSOUND_PLAY", L"测试"},
    {IDC_SYSDLG_UNKNOWUSRSOUND_PLAY, "IDC_SYSDLG_UNKNOWUSRSOUND_PLAY", L"测试"},
    {IDC_OTHERALARM_POPREC, "IDC_OTHERALARM_POPREC", L"弹窗显示记录"},
    {IDC_BLACKUSR_POPREC, "IDC_BLACKUSR_POPREC", L"弹窗显示记录"},
    {IDC_UNKNOWUSRSOUND_POPREC, "IDC_UNKNOWUSRSOUND_POPREC", L"弹窗显示记录"},
};

// The pointer to member lets form.*box.field stand for one text of the form, readable and
// writable, so one table serves both directions.
struct TextBox {
  UINT id;
  CString BaseSettingsForm::*field;
};
// The last two rows carry numbers as text: the form holds synInterval and synDiffVal as CString,
// and OnSaveCfg passes on what was typed without converting it here.
constexpr TextBox kTextBoxes[] = {
    {IDC_EDIT_RECORDPATH, &BaseSettingsForm::recordPath}, {IDC_EDIT_RECVPATH, &BaseSettingsForm::recvPath},
    {IDC_EDIT_FACEPATH, &BaseSettingsForm::facePath},     {IDC_EDIT_APPTITLE, &BaseSettingsForm::appTitle},
    {IDC_EDIT_BLACKSOUND, &BaseSettingsForm::blackSound}, {IDC_EDIT_UKSOUND, &BaseSettingsForm::ukSound},
    {IDC_EDIT_OTHERSOUND, &BaseSettingsForm::otherSound}, {IDC_EDIT_SYNINTERVAL, &BaseSettingsForm::synInterval},
    {IDC_EDIT_SYNDIFFVAL, &BaseSettingsForm::synDiffVal},
};

// The member is an int, not a bool. ShowForm ticks the box for a nonzero value and OnSaveCfg
// collects exactly 1 or 0, so a form value of 2 shows as ticked and is collected as 1.
struct CheckBox {
  UINT id;
  int BaseSettingsForm::*field;
};
// IDC_CHK_AUTOLOGIN and IDC_CHK_EXITNOPASS are not listed because they are not part of the form.
// Their click handlers change them at once, and the save button does not touch them.
constexpr CheckBox kCheckBoxes[] = {
    {IDC_CHK_AUTOSYNTIME, &BaseSettingsForm::autoSynTime},   {IDC_CHK_PLAYMAINSTREAM, &BaseSettingsForm::playMainStream},
    {IDC_CHK_FULLFILL, &BaseSettingsForm::fullFill},         {IDC_CHK_DSHOWDISPLAY, &BaseSettingsForm::dshow},
    {IDC_CHK_HWENABLE, &BaseSettingsForm::hwEnable},         {IDC_BLACKUSR_POPVIDEO, &BaseSettingsForm::blackPop},
    {IDC_UNKNOWUSRSOUND_POPVIDEO, &BaseSettingsForm::ukPop}, {IDC_OTHERALARM_POPVIDEO, &BaseSettingsForm::otherPop},
    {IDC_BLACKUSR_POPREC, &BaseSettingsForm::blackPopRec},   {IDC_UNKNOWUSRSOUND_POPREC, &BaseSettingsForm::ukPopRec},
    {IDC_OTHERALARM_POPREC, &BaseSettingsForm::otherPopRec},
};

// The controls "basecfg" enables.
constexpr int kEditingControls[] = {
    IDC_CHK_AUTOLOGIN,      IDC_CHK_EXITNOPASS,   IDC_EDIT_RECORDPATH,    IDC_BTN_SELECTDIR1,    IDC_EDIT_RECVPATH,
    IDC_BTN_SELECTDIR2,     IDC_EDIT_FACEPATH,    IDC_BTN_SELECTDIR3,     IDC_EDIT_APPTITLE,     IDC_CHK_AUTOSYNTIME,
    IDC_EDIT_SYNINTERVAL,   IDC_EDIT_SYNDIFFVAL,  IDC_BTN_SAVECFG,        IDC_CHK_PLAYMAINSTREAM, IDC_COMBO_BUFFERTICK,
    IDC_CHK_FULLFILL,       IDC_COMBO_HWMINRES,   IDC_COMBO_HWMAXCNT,     IDC_CHK_HWENABLE,      IDC_EDIT_BLACKSOUND,
    IDC_BTN_SELECTBLACKSOUND, IDC_EDIT_OTHERSOUND, IDC_BTN_SELECTOTHERSOUND, IDC_EDIT_UKSOUND,   IDC_BTN_SELECTUKSOUND,
};
constexpr int kAlarmRecordControls[] = {IDC_BLACKUSR_POPREC, IDC_UNKNOWUSRSOUND_POPREC, IDC_OTHERALARM_POPREC};
constexpr int kAiAlarmControls[] = {
    IDC_SYSDLG_BLACKSOUND_FILE,     IDC_EDIT_BLACKSOUND, IDC_BTN_SELECTBLACKSOUND, IDC_SYSDLG_BLACKSOUND_PLAY,
    IDC_BLACKUSR_POPVIDEO,          IDC_BLACKUSR_POPREC, IDC_SYSDLG_UNKNOWUSRSOUND_FILE, IDC_EDIT_UKSOUND,
    IDC_BTN_SELECTUKSOUND,          IDC_SYSDLG_UNKNOWUSRSOUND_PLAY, IDC_UNKNOWUSRSOUND_POPVIDEO,
    IDC_UNKNOWUSRSOUND_POPREC,
};
// The edits that OnInitDialog limits to kSettingsTextChars. The two synchronisation edits are in
// kTextBoxes but not here, so they do not get this limit.
constexpr int kTextEdits[] = {IDC_EDIT_RECORDPATH, IDC_EDIT_RECVPATH, IDC_EDIT_FACEPATH, IDC_EDIT_APPTITLE,
                              IDC_EDIT_BLACKSOUND, IDC_EDIT_UKSOUND,  IDC_EDIT_OTHERSOUND};

// Fills the box with the entries and the stored value (an entry of its own when none holds it) and selects it.
void FillCombo(CComboBox& box, const std::vector<int>& entries, int stored) {
  // EntriesWithStored sets this to the stored value's index in the list it returns. The range
  // expression is evaluated once before the first pass, so the index is ready when SetCurSel uses
  // it. It counts in list order, so the box must keep its strings in the order they are added, not
  // sort them.
  int selected = 0;
  // ShowForm runs again with each InitLayout; without the reset the entries would be appended a
  // second time.
  box.ResetContent();
  for (int value : EntriesWithStored(entries, stored, selected)) {
    CString text;
    text.Format(L"%d", value);
    box.AddString(text);
  }
  box.SetCurSel(selected);
}

// The selected entry's number, or the entry at the fallback index when nothing is selected.
int ComboNumber(CComboBox& box, const std::vector<int>& entries, size_t fallback) {
  const int selected = box.GetCurSel();
  // GetCurSel gives -1 when nothing is selected. The fallback is an index, not a value, and must
  // lie inside entries: the two decoder boxes pass 2, so their lists need at least three entries.
  if (selected < 0) return entries[fallback];
  CString text;
  box.GetLBText(selected, text);
  // The number comes from the item's text and not from entries[selected], because FillCombo may
  // have added the stored value as an extra item. The box's positions then no longer match those
  // of entries.
  return BoxNumber(text);
}

}  // namespace

IMPLEMENT_DYNAMIC(CSystemBaseCfgDlg, TBaseDialog)

BEGIN_MESSAGE_MAP(CSystemBaseCfgDlg, TBaseDialog)
ON_BN_CLICKED(IDC_CHK_AUTOLOGIN, OnAutoLogin)
ON_BN_CLICKED(IDC_CHK_EXITNOPASS, OnExitNoPass)
ON_BN_CLICKED(IDC_BTN_SELECTDIR1, OnSelectDir1)
ON_BN_CLICKED(IDC_BTN_SELECTDIR2, OnSelectDir2)
ON_BN_CLICKED(IDC_BTN_SELECTDIR3, OnSelectDir3)
ON_BN_CLICKED(IDC_BTN_SAVECFG, OnSaveCfg)
ON_BN_CLICKED(IDC_BTN_SELECTBLACKSOUND, OnSelectBlackSound)
ON_BN_CLICKED(IDC_SYSDLG_BLACKSOUND_PLAY, OnPlayBlackSound)
ON_BN_CLICKED(IDC_BTN_SELECTUKSOUND, OnSelectUnknowUserSound)
ON_BN_CLICKED(IDC_SYSDLG_UNKNOWUSRSOUND_PLAY, OnPlayUnknowUserSound)
ON_BN_CLICKED(IDC_BTN_SELECTOTHERSOUND, OnSelectOtherAlarmSound)
ON_BN_CLICKED(IDC_SYSDLG_OTHERALARM_PLAY, OnPlayOtherAlarmSound)
END_MESSAGE_MAP()

CSystemBaseCfgDlg::CSystemBaseCfgDlg(CWnd* parent, const wchar_t* lang)
    : TBaseDialog(IDD_SYSTEMBASECFG_DLG, parent, L"", (InstallLangWindowHost(), lang)) {}

// Attaches the three combo box members to their windows, which FillCombo and ComboNumber depend
// on. No setting travels through here; the tables and the combo helpers carry the values.
void CSystemBaseCfgDlg::DoDataExchange(CDataExchange* dx) {
  TBaseDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_COMBO_BUFFERTICK, m_bufferTick);
  DDX_Control(dx, IDC_COMBO_HWMAXCNT, m_hwMaxCnt);
  DDX_Control(dx, IDC_COMBO_HWMINRES, m_hwMinRes);
}

// The base call comes first because the later steps need the controls to exist and the combo
// members to be attached. InitLayout comes last and fills in the values.
BOOL CSystemBaseCfgDlg::OnInitDialog() {
  TBaseDialog::OnInitDialog();
  for (int id : kTextEdits) SendDlgItemMessage(id, EM_LIMITTEXT, kSettingsTextChars);
  // The alarm-type button has nothing to open.
  GetDlgItem(IDC_SYSDLG_ALARMTYPE_CONFIG)->ShowWindow(SW_HIDE);
  LoadText();
  InitLayout();
  return TRUE;
}

int CSystemBaseCfgDlg::LoadText() {
  // Without a window there is nothing to label, so an early call does nothing. OnInitDialog calls
  // this again once the controls exist.
  if (GetSafeHwnd() == nullptr) return 0;
  for (const TextRow& row : kTexts) SetItemText(row.id, row.key, row.text);
  return 0;
}

// Each call overwrites the controls with the stored values, so edits that were not saved are lost
// when the page is laid out again.
int CSystemBaseCfgDlg::InitLayout() {
  TBaseDialog::InitLayout();
  ShowForm();
  ApplySwitchesAndRights();
  return 0;
}

void CSystemBaseCfgDlg::ShowForm() {
  // When the login options cannot be read, both boxes keep their present state and the rest of the
  // page is still filled.
  if (LoginOptions login; AppServices().GetLoginOptions(login)) {
    // Both flags must be set for a tick: with autoLogin true and rememberPassword false the box is
    // shown unticked.
    CheckDlgButton(IDC_CHK_AUTOLOGIN, login.rememberPassword && login.autoLogin);
    CheckDlgButton(IDC_CHK_EXITNOPASS, login.closeWithoutPassword);
  }
  // One copy of the record feeds the form and the three combo boxes, so all of them show the same
  // state of the settings.
  const SystemSettings stored = GetSystemSettings();
  BaseSettingsForm form = SettingsForm(stored);
  for (const TextBox& box : kTextBoxes) SetDlgItemText(box.id, form.*box.field);
  for (const CheckBox& box : kCheckBoxes) CheckDlgButton(box.id, form.*box.field != 0 ? BST_CHECKED : BST_UNCHECKED);
  // The combo boxes are in neither table. They are filled straight from the record, and FillCombo
  // adds a stored number that is missing from the standard entries, so that saving does not
  // silently replace it.
  FillCombo(m_bufferTick, BufferTickEntries(), stored.BufferTick);
  FillCombo(m_hwMaxCnt, HwMaxCntEntries(), stored.HwMaxCnt);
  FillCombo(m_hwMinRes, HwMinResEntries(), stored.HwMinRes);
}

// The user interface switches decide which alarm controls are visible, while the user's right
// decides which controls can be edited. The two are independent, so a control can be visible but
// disabled.
void CSystemBaseCfgDlg::ApplySwitchesAndRights() {
  const UiConfigDoc& ui = AppServices().UiConfig();
  const BOOL alarmRecords = ui.IsEnabled("CRanvikClientDlg", "CAlarmRecordListDlg") != 0;
  ShowControls(kAlarmRecordControls, static_cast<int>(std::size(kAlarmRecordControls)), alarmRecords);
  const BOOL ai = ui.IsEnabled("CRanvikClientDlg", "CAIMainDlg") != 0;
  ShowControls(kAiAlarmControls, static_cast<int>(std::size(kAiAlarmControls)), ai);
  // A user who holds only "listbasecfg" still reaches this page through
  // CSystemMainCfgDlg::BaseCfgItemAllowed and gets FALSE here, which makes the page read-only.
  const BOOL edit = AppServices().HasRight("syscfg", "basecfg") ? TRUE : FALSE;
  EnableControls(kEditingControls, static_cast<int>(std::size(kEditingControls)), edit);
  GetDlgItem(IDC_BTN_SAVECFG)->ShowWindow(edit ? SW_SHOW : SW_HIDE);
}

void CSystemBaseCfgDlg::WriteFailed() {
  ShowMessage(GetText("SYSCFG_TIP_SAVE_FAILED", L"保存配置文件失败"), L"Telvane");
}

void CSystemBaseCfgDlg::OnSaveCfg() {
  // The button's state dates from the last InitLayout, so the right is asked again at the moment
  // of the click, before anything is read or written.
  if (!CheckHandlerRight(this, *this, "syscfg", "basecfg", "CSystemBaseCfgDlg::OnSaveCfg")) return;
  BaseSettingsForm form;
  for (const TextBox& box : kTextBoxes) GetDlgItemText(box.id, form.*box.field);
  // IsDlgButtonChecked can also report an indeterminate state; only BST_CHECKED counts as 1.
  for (const CheckBox& box : kCheckBoxes) form.*box.field = IsDlgButtonChecked(box.id) == BST_CHECKED ? 1 : 0;
  // The last argument is the index of the fallback entry: the first buffer time here, the third
  // entry for each of the two decoder limits.
  form.bufferTick = ComboNumber(m_bufferTick, BufferTickEntries(), 0);
  form.hwMaxCnt = ComboNumber(m_hwMaxCnt, HwMaxCntEntries(), 2);
  form.hwMinRes = ComboNumber(m_hwMinRes, HwMinResEntries(), 2);
  // On failure the typed values stay in the boxes, so the operator can try again, and the running
  // program keeps its old settings.
  if (SaveSettingsForm(form) != kSettingsSaved) return WriteFailed();
  // Puts the form's texts back into the edits, so that they match the saved form if
  // SaveSettingsForm adjusted any of them.
  for (const TextBox& box : kTextBoxes) SetDlgItemText(box.id, form.*box.field);
  ApplyToProgram();
}

// The saved values reach the player layer, the tab bar's title, the devices' time synchronisation and the
// main window's copy of the settings.
void CSystemBaseCfgDlg::ApplyToProgram() {
  // Reads the record again instead of taking the form, so the player layer gets the values as they
  // were stored.
  const SystemSettings settings = GetSystemSettings();
  if (settings.HwEnable != 0) {
    IP_TPS_EnableHWDecoder(settings.HwMaxCnt, settings.HwMinRes);
  } else {
    // With HwEnable at 0 the player layer gets 0 and 19200000, whatever limits the record holds.
    // The record keeps its own limits for the next time the switch is on.
    IP_TPS_EnableHWDecoder(kHwOffCount, kHwOffPixels);
  }
  IP_TPS_EnableDirectShow(0, settings.DShow);
  // The device registry and the main window may each be absent. A null pointer skips that step
  // alone.
  if (CDeviceRegistry* devices = DeviceRegistry(); devices != nullptr) devices->LoginAllDevice();
  if (IMainWindowServices* main = MainWindowServices(); main != nullptr) main->SettingsSaved();
}

// The parameter which is a SettingsText value carried as an int, because the header declares the
// method without including the enum. It is cast back below, so callers must pass a cast
// SettingsText and no other number.
void CSystemBaseCfgDlg::SelectFolder(UINT editId, int which) {
  if (BrowseDirToItem(editId, this).IsEmpty()) return;
  CString folder;
  // BrowseDirToItem has already put the folder into the edit. Reading it back from there makes the
  // stored text the same as the one shown.
  GetDlgItemText(editId, folder);
  if (StoreSettingsText(static_cast<SettingsText>(which), folder) != kSettingsSaved) WriteFailed();
}

// The three buttons differ only in the pair they pass. The edit and the SettingsText must belong
// to the same setting, or a folder would be shown in one field and stored under another.
void CSystemBaseCfgDlg::OnSelectDir1() { SelectFolder(IDC_EDIT_RECORDPATH, static_cast<int>(SettingsText::RecordPath)); }
void CSystemBaseCfgDlg::OnSelectDir2() { SelectFolder(IDC_EDIT_RECVPATH, static_cast<int>(SettingsText::RecvPath)); }
void CSystemBaseCfgDlg::OnSelectDir3() { SelectFolder(IDC_EDIT_FACEPATH, static_cast<int>(SettingsText::FacePath)); }

CString CSystemBaseCfgDlg::SelectWavFile(UINT editId, const wchar_t* filter) {
  CFileDialog dialog(TRUE, L"txt", nullptr, OFN_EXPLORER | OFN_HIDEREADONLY, filter, this);
  if (dialog.DoModal() != IDOK) return L"";
  const CString path = dialog.GetPathName();
  // The path is in the box before SelectSound stores it, so it stays visible, and can be played,
  // even when the write fails.
  SetDlgItemText(editId, path);
  return path;
}

void CSystemBaseCfgDlg::SelectSound(UINT editId, int which) {
  // The filter alternates a shown name and a pattern, separated by bars, and ends with two bars:
  // here the name is WAV and the pattern *.wav.
  const CString path = SelectWavFile(editId, L"WAV|*.wav||");
  if (path.IsEmpty()) return;
  if (StoreSettingsText(static_cast<SettingsText>(which), path) != kSettingsSaved) WriteFailed();
}

void CSystemBaseCfgDlg::OnSelectBlackSound() {
  SelectSound(IDC_EDIT_BLACKSOUND, static_cast<int>(SettingsText::BlackSound));
}
void CSystemBaseCfgDlg::OnSelectUnknowUserSound() {
  SelectSound(IDC_EDIT_UKSOUND, static_cast<int>(SettingsText::UKUserSound));
}
void CSystemBaseCfgDlg::OnSelectOtherAlarmSound() {
  SelectSound(IDC_EDIT_OTHERSOUND, static_cast<int>(SettingsText::OtherSound));
}

// Plays what the box shows, stored or not.
void CSystemBaseCfgDlg::PlaySoundOf(UINT editId) {
  CString path;
  GetDlgItemText(editId, path);
  // SND_FILENAME makes the text a file path and not the alias of a system sound. SND_ASYNC returns
  // at once, so the window thread does not wait for the sound to end.
  PlaySoundW(path, nullptr, SND_FILENAME | SND_ASYNC);
}

void CSystemBaseCfgDlg::OnPlayBlackSound() { PlaySoundOf(IDC_EDIT_BLACKSOUND); }
void CSystemBaseCfgDlg::OnPlayUnknowUserSound() { PlaySoundOf(IDC_EDIT_UKSOUND); }
void CSystemBaseCfgDlg::OnPlayOtherAlarmSound() { PlaySoundOf(IDC_EDIT_OTHERSOUND); }

void CSystemBaseCfgDlg::OnAutoLogin() {
  LoginOptions login;
  if (!AppServices().GetLoginOptions(login)) return;
  AppServices().ToggleAutoLogin();
  // The earlier copy holds the state before the toggle. Reading again makes the box follow what
  // AppServices now reports, not what the click did to it.
  AppServices().GetLoginOptions(login);
  CheckDlgButton(IDC_CHK_AUTOLOGIN, login.autoLogin ? BST_CHECKED : BST_UNCHECKED);
}

// Switching the option on asks the logged-in user's password; switching it off does not.
void CSystemBaseCfgDlg::OnExitNoPass() {
  LoginOptions login;
  if (!AppServices().GetLoginOptions(login)) return;
  if (!login.closeWithoutPassword && !AppServices().ConfirmUserPassword(this, GetLanguage())) {
    // The click itself may already have ticked the box, so it is cleared here to match the option,
    // which stays off.
    CheckDlgButton(IDC_CHK_EXITNOPASS, BST_UNCHECKED);
    return;
  }
  AppServices().ToggleCloseWithoutPassword();
  // Refreshes the copy after the toggle, as in OnAutoLogin, so the box shows the resulting state.
  AppServices().GetLoginOptions(login);
  CheckDlgButton(IDC_CHK_EXITNOPASS, login.closeWithoutPassword ? BST_CHECKED : BST_UNCHECKED);
}
