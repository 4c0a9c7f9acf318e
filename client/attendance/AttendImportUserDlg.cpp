/*
 * Lets the user choose between two sources of users to import, a workbook with a picture folder or
 * picture files alone, and turns the source into rows in the owner dialog. OnStartImport checks
 * the fields on the window thread, stores them in members and starts the job thread, whose
 * ReadSource fills Owner->ImportRows. The outcome comes back through PostText to OnText, which
 * closes the dialog with IDOK once the rows are complete or shows a message and leaves it open.
 * m_cancel is the stop flag both threads share: it must be cleared before a start, and StopReading
 * sets it.
 */
#include "client/attendance/AttendImportUserDlg.h"

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <list>
#include <system_error>

#include "core/Globals.h"
#include "BaseClass/ShellHelpers.h"
#include "core/TextConvert.h"
#include "core/XlsxHelper.h"
#include "client/attendance/AttendUserDlg.h"
#include "platform/ui/filedialog.h"
#include "platform/win/codepage.h"
#include "platform/win/file.h"
#include "platform/win/path.h"
#include "resources/resource.h"

namespace {

constexpr int kPngStyle = 20124;

// Shown when names are taken from picture files, while kWorkbookControls is shown in the other
// mode. The picture folder field and its button are in neither list because both modes need a
// folder.
const int kPositionControls[] = {IDC_IMPDLG_USERIDX,    IDC_EDIT_USERNAMEIDX, IDC_IMPDLG_USERIDIDX, IDC_EDIT_USERIDIDX,
                                 IDC_IMPDLG_DEPNAMEIDX, IDC_EDIT_DEPNAMEIDX,  IDC_IMPDLG_DEPIDIDX,  IDC_EDIT_DEPIDIDX,
                                 IDC_IMPDLG_RULEIDIDX,  IDC_EDIT_RULEIDIDX,   IDC_IMPDLG_CARIDIDX,  IDC_EDIT_CARDIDIDX};
const int kWorkbookControls[] = {IDC_ATTEND_IMPXLS, IDC_EDIT_IMPXLS, IDC_BNT_SELECTDIR, IDC_BNT_OPENTEMP};

bool IsFolder(const CString& path) {
  const DWORD attributes = GetFileAttributesW(path);
  // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so it is ruled out
  // first; otherwise a missing path would pass as a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}
bool IsFile(const CString& path) {
  const DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool EndsWithJpg(const std::wstring& name) {
  // Without this test the subtraction below would wrap for a short name and substr would throw.
  // "a.JPG" gives the tail ".JPG", which is lowered and matches; "jpg" stops here.
  if (name.size() < 4) return false;
  std::wstring tail = name.substr(name.size() - 4);
  std::transform(tail.begin(), tail.end(), tail.begin(), [](wchar_t c) { return std::towlower(c); });
  return tail == L".jpg";
}

}  // namespace

IMPLEMENT_DYNAMIC(CAttendImportUserDlg, CHttpRecordTBaseDialog)

BEGIN_MESSAGE_MAP(CAttendImportUserDlg, CHttpRecordTBaseDialog)
ON_BN_CLICKED(IDC_CHKONLYDIR, OnOnlyPicturesClicked)
ON_BN_CLICKED(IDC_BNT_SELECTOK, OnStartImport)
ON_BN_CLICKED(IDC_BNT_SELECTDIR, OnChooseWorkbook)
ON_BN_CLICKED(IDC_BNT_SELECTDIR2, OnChooseFolder)
ON_BN_CLICKED(IDC_BNT_OPENTEMP, OnOpenTemplate)
END_MESSAGE_MAP()

CAttendImportUserDlg::CAttendImportUserDlg(CAttendUserDlg* owner, const wchar_t* lang)
    : CHttpRecordTBaseDialog(IDD_ATTENDIMPUSER_DLG, owner, nullptr, lang), Owner(owner) {
  LoadSkinImage(L"titlebg.png", kSkinTitleStrip, 40);
}

// The job thread works on members of this object, so it is stopped before they are destroyed.
CAttendImportUserDlg::~CAttendImportUserDlg() { StopReading(); }

void CAttendImportUserDlg::DoDataExchange(CDataExchange* dx) {
  CHttpRecordTBaseDialog::DoDataExchange(dx);
  // Each control is bound once: a later data exchange finds its window handle set and skips it.
  if (StartButton.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_BNT_SELECTOK, StartButton);
  if (TemplateButton.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_BNT_OPENTEMP, TemplateButton);
  if (WorkbookButton.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_BNT_SELECTDIR, WorkbookButton);
  if (FolderButton.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_BNT_SELECTDIR2, FolderButton);
  if (OnlyPicturesBox.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_CHKONLYDIR, OnlyPicturesBox);
  if (CheckFaceBox.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_CHK_CHECKFACE, CheckFaceBox);
}

BOOL CAttendImportUserDlg::OnInitDialog() {
  CHttpRecordTBaseDialog::OnInitDialog();
  WorkbookButton.LoadImage(g_strSkinDir + L"login_btn.png", kPngStyle);
  FolderButton.LoadImage(g_strSkinDir + L"login_btn.png", kPngStyle);
  StartButton.LoadImage(g_strSkinDir + L"normbnt.png", kPngStyle);
  TemplateButton.LoadImage(g_strSkinDir + L"normbnt.png", kPngStyle);
  StartButton.SetText(GetText("IDC_BNT_SELECTOK", L"开始导入"));
  TemplateButton.SetText(GetText("IDC_BNT_OPENTEMP", L"打开模版"));
  WorkbookButton.SetText(GetText("IDC_BNT_SELECTDIR", L"选择文件"));
  FolderButton.SetText(GetText("IDC_BNT_SELECTDIR2", L"选择目录"));
  SetTitleColor(RGB(255, 255, 255));
  for (CSkinCheckBox* box : {&OnlyPicturesBox, &CheckFaceBox}) {
    box->LoadBitmap(g_strSkinDir + L"checkboxes.bmp");
    box->SetCheck(0);
  }
  const CString title = GetText("ATTEND_IMPUSERDLG_TITLE", L"批量导入用户");
  SetWindowText(title);
  SetTitle(title, RGB(255, 255, 255));
  SetCloseButton();
  // The defaults follow the name format given in the help text: in "Li_7_Sales_3_2_55.jpg" value 1
  // is the user name, 2 the user ID, 3 the department name, 4 its number, 5 the rule and 6 the
  // card.
  SetDlgItemInt(IDC_EDIT_USERNAMEIDX, 1, TRUE);
  SetDlgItemInt(IDC_EDIT_USERIDIDX, 2, TRUE);
  SetDlgItemInt(IDC_EDIT_DEPNAMEIDX, 3, TRUE);
  SetDlgItemInt(IDC_EDIT_DEPIDIDX, 4, TRUE);
  SetDlgItemInt(IDC_EDIT_RULEIDIDX, 5, TRUE);
  SetDlgItemInt(IDC_EDIT_CARDIDIDX, 6, TRUE);
  // Both boxes are unchecked by now, so this puts the dialog in workbook mode. It also writes the
  // help text of that mode, which the general hint set below replaces until the box is clicked.
  OnOnlyPicturesClicked();
  SetItemText(IDC_ATTEND_IMPXLS, "IDC_ATTEND_IMPXLS", L"XLS文件");
  SetItemText(IDC_ATTEND_IMPIMGDIR, "IDC_ATTEND_IMPIMGDIR", L"图片目录");
  SetItemText(IDC_ATTEND_IMPHELP, "IDC_ATTEND_IMPHELP",
              L"当选择使用图片文件导入时，文件名将作为用户名。检测人脸合法将比较在耗时，且有可能误检。");
  SetItemText(IDC_IMPDLG_USERIDX, "IDC_IMPDLG_USERIDX", L"用户姓名");
  SetItemText(IDC_IMPDLG_DEPIDIDX, "IDC_IMPDLG_DEPIDIDX", L"部门编号");
  SetItemText(IDC_IMPDLG_CARIDIDX, "IDC_IMPDLG_CARIDIDX", L"用户卡号");
  SetItemText(IDC_IMPDLG_RULEIDIDX, "IDC_IMPDLG_RULEIDIDX", L"考勤规则ID");
  SetItemText(IDC_IMPDLG_DEPNAMEIDX, "IDC_IMPDLG_DEPNAMEIDX", L"部门名称");
  SetItemText(IDC_IMPDLG_USERIDIDX, "IDC_IMPDLG_USERIDIDX", L"用户ID");
  SetItemText(IDC_CHKONLYDIR, "IDC_CHKONLYDIR", L"仅使用图片文件");
  SetItemText(IDC_CHK_CHECKFACE, "IDC_CHK_CHECKFACE", L"检测人脸合法性");
  // Runs after all labels have their texts, since the layout is measured from them.
  PlaceTexts();
  return TRUE;
}

// The rows after the widest label of the language: the file and folder fields with their buttons, the three
// columns of position fields each after its own labels, and the boxes as wide as their texts. (The bottom buttons
// draw their skin picture at its own size: their texts are kept short enough for it.)
void CAttendImportUserDlg::PlaceTexts() {
  static const LabelRow kSources[] = {{IDC_ATTEND_IMPXLS, IDC_EDIT_IMPXLS, IDC_BNT_SELECTDIR},
                                      {IDC_ATTEND_IMPIMGDIR, IDC_EDIT_IMPIMGDIR, IDC_BNT_SELECTDIR2},
                                      {0, 0, 0}};
  // One entry per column, each closed by a zero row that ends the loop over its labels.
  static const LabelRow kColumns[][3] = {
      {{IDC_IMPDLG_USERIDX, IDC_EDIT_USERNAMEIDX, 0}, {IDC_IMPDLG_DEPIDIDX, IDC_EDIT_DEPIDIDX, 0}, {0, 0, 0}},
      {{IDC_IMPDLG_USERIDIDX, IDC_EDIT_USERIDIDX, 0}, {IDC_IMPDLG_RULEIDIDX, IDC_EDIT_RULEIDIDX, 0}, {0, 0, 0}},
      {{IDC_IMPDLG_DEPNAMEIDX, IDC_EDIT_DEPNAMEIDX, 0}, {IDC_IMPDLG_CARIDIDX, IDC_EDIT_CARDIDIDX, 0}, {0, 0, 0}}};
  static const int kBoxes[] = {IDC_CHK_CHECKFACE, IDC_CHKONLYDIR, 0};
  constexpr int kGap = 6;
  constexpr int kColumnGap = 16;
  CRect client;
  GetClientRect(&client);
  const int margin = ChildRectOf(this, IDC_ATTEND_IMPXLS).left;
  AlignFieldsAfterLabels(this, kSources, kGap, client.right - margin);
  // Columns are laid out left to right. The labels of one are moved to x, its fields are aligned
  // after them, and only then is the right edge known: a field ending at 200 puts the next column
  // at 216.
  int x = margin;
  for (const auto& column : kColumns) {
    for (const LabelRow* row = column; row->label != 0; ++row) {
      if (CWnd* label = GetDlgItem(row->label)) {
        label->SetWindowPos(nullptr, x, ChildRectOf(this, row->label).top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
      }
    }
    AlignFieldsAfterLabels(this, column, kGap, 0);
    x = ChildRectOf(this, column[0].field).right + kColumnGap;
  }
  // The boxes get their final widths before they are set in a row, which starts where the face box
  // stands.
  WidenToText(this, kBoxes);
  const CRect face = ChildRectOf(this, IDC_CHK_CHECKFACE);
  PlaceRowListAt(this, kBoxes, face.left, face.top, kColumnGap, 0, 0);
}

void CAttendImportUserDlg::OnOnlyPicturesClicked() {
  PicturesOnly = OnlyPicturesBox.GetCheck() > 0 ? 1 : 0;
  CheckFaces = CheckFaceBox.GetCheck() > 0 ? 1 : 0;
  for (int id : kPositionControls) {
    if (CWnd* control = GetDlgItem(id)) control->ShowWindow(PicturesOnly != 0 ? SW_SHOW : SW_HIDE);
  }
  for (int id : kWorkbookControls) {
    if (CWnd* control = GetDlgItem(id)) control->ShowWindow(PicturesOnly != 0 ? SW_HIDE : SW_SHOW);
  }
  // The help texts hold their line breaks as "\r\n" in the language table.
  CString help =
      PicturesOnly != 0
          ? GetText("IDC_ATTEND_IMPHELP_TYPEDIR",
                    // clang-format off
                    L"选择或填写目录，文件名按'_'分隔，并在下列填写每项对应第几个值。\r\n默认格式为'用户姓名_用户ID_部门名称_部门编号_考勤规则ID_用户卡号ID.jpg'\r\n如果某项没有在文件名中不存在则对应项填0即可。")
          // clang-format on
          : GetText("IDC_ATTEND_IMPHELP_TYPEXLS",
                    L"选择XLS文件，同时图片放在和XLS同一目录下目录名为“faceData”的目录里。");
  // Turns the four typed characters of a table text into a real line break. The built-in texts
  // already hold real breaks and pass through unchanged.
  help.Replace(L"\\r\\n", L"\r\n");
  SetDlgItemText(IDC_ATTEND_IMPHELP, help);
}

void CAttendImportUserDlg::OnStartImport() {
  // A click while the reader runs does nothing, so the paths and positions it works from are not
  // replaced by this method.
  if (IsRunning()) return;
  GetDlgItemText(IDC_EDIT_IMPXLS, WorkbookPath);
  GetDlgItemText(IDC_EDIT_IMPIMGDIR, PictureFolder);
  // Both boxes are read again here; the face box has no click handler, so its state at the start
  // is what counts.
  PicturesOnly = OnlyPicturesBox.GetCheck() > 0 ? 1 : 0;
  CheckFaces = CheckFaceBox.GetCheck() > 0 ? 1 : 0;
  const CString caption = L"Telvane";
  if (PictureFolder.IsEmpty()) {
    ShowMessage(GetText("IMP_DIR_IS_EMPTY", L"图片目录不能为空"), caption);
    return;
  }
  if (!IsFolder(PictureFolder)) {
    ShowMessage(GetText("IMP_IMGDIR_NOTFIND", L"图片目录不存在"), caption);
    return;
  }
  // ReadSource appends file names directly to the folder, so "D:\faces" becomes "D:\faces\" here.
  if (PictureFolder.Right(1) != L"\\" && PictureFolder.Right(1) != L"/") PictureFolder += L"\\";
  if (PicturesOnly == 0) {
    if (WorkbookPath.IsEmpty()) {
      ShowMessage(GetText("IMP_XLSFILE_IS_EMPTY", L"导入数据文件不能为空"), caption);
      return;
    }
    if (!IsFile(WorkbookPath)) {
      ShowMessage(GetText("IMP_XLSFILE_NOTFIND", L"导入数据文件不存在"), caption);
      return;
    }
  }
  BOOL ok = FALSE;
  // A field that holds no number reads as 0, the value the help text gives for an item that is
  // missing from the file name.
  Positions.userName = static_cast<int>(GetDlgItemInt(IDC_EDIT_USERNAMEIDX, &ok, TRUE));
  Positions.userId = static_cast<int>(GetDlgItemInt(IDC_EDIT_USERIDIDX, &ok, TRUE));
  Positions.deptName = static_cast<int>(GetDlgItemInt(IDC_EDIT_DEPNAMEIDX, &ok, TRUE));
  Positions.deptId = static_cast<int>(GetDlgItemInt(IDC_EDIT_DEPIDIDX, &ok, TRUE));
  Positions.ruleId = static_cast<int>(GetDlgItemInt(IDC_EDIT_RULEIDIDX, &ok, TRUE));
  Positions.cardId = static_cast<int>(GetDlgItemInt(IDC_EDIT_CARDIDIDX, &ok, TRUE));
  // An earlier StopReading leaves the flag at 1, and a reader started with it set would give up at
  // its first check.
  m_cancel.store(0);
  Start(kJobStackBytes);
}

int CAttendImportUserDlg::Thread() { return ReadSource(); }

// Runs on the job thread. Returns 0 when the rows are ready, 1 when a message was posted and the
// dialog stays open, and -1 without a message when there is no owner or the reading was cancelled.
int CAttendImportUserDlg::ReadSource() {
  if (Owner == nullptr) return -1;
  // Rows of an earlier attempt are dropped first, so a second try does not add to them. The
  // reserve is just a starting capacity, not a limit.
  Owner->ImportRows.clear();
  Owner->ImportRows.reserve(1000);
  Owner->ImportCheckFaces = CheckFaces;
  if (PicturesOnly != 0) {
    std::error_code error;
    std::vector<std::filesystem::path> files;
    // With the error code a folder that cannot be opened gives an empty loop instead of an
    // exception, and ends in the "no picture found" message below.
    for (const auto& entry : std::filesystem::directory_iterator(win::ToNativePath(PictureFolder.GetString()), error)) {
      if (entry.is_directory(error)) continue;
      files.push_back(entry.path());
    }
    // The directory iterator promises no order; sorting makes the rows come out the same way for
    // the same files.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      if (m_cancel.load() != 0) return -1;
      // A name that is not UTF-8 (written by another system) keeps U+FFFD in place of its strange bytes: its row
      // fails later, when the picture under that name cannot be read, and says so.
      const std::string nameUtf8 = win::ValidUtf8(file.filename().string());
      if (!EndsWithJpg(win::Utf8ToWide(nameUtf8))) continue;
      const std::string full = WideToUtf8((PictureFolder + win::Utf8ToWide(nameUtf8).c_str()).GetString());
      Owner->ImportRows.push_back(attend::PictureNameRow(nameUtf8, full, Positions));
    }
    // Tested before the empty check, so a cancelled run posts neither a message nor the done text.
    if (m_cancel.load() != 0) return -1;
    if (Owner->ImportRows.empty()) {
      // The translated text goes in as an argument, not as the format, so a percent sign in it is
      // printed as it stands.
      PostText(kMessageTextId, L"%ls", GetText("TIP_IMAGE_NOFIND", L"未找到有效的图片").GetString());
      return 1;
    }
    PostText(kDoneTextId, L"");
    return 0;
  }
  // Set in workbook mode alone; rows made from picture names already carry the full path.
  Owner->ImportFolder = PictureFolder.GetString();
  std::list<XlsxSheetRow> rows;
  const int read = XlsxReadSheet(WorkbookPath.GetString(), rows, &m_cancel);
  // Cancelling comes before the result is judged, so an interrupted read is not reported as a bad
  // file.
  if (m_cancel.load() != 0) return -1;
  if (read == kXlsxTooLarge) {
    PostText(kMessageTextId, L"%ls",
             GetText("IMP_XLSFILE_TOO_LARGE", L"导入文件的内容超出可读取的范围，未导入").GetString());
    return 1;
  }
  if (read < 1 || rows.empty()) {
    PostText(kMessageTextId, L"%ls", GetText("TIP_BOXTITLE_READFILE_ERR", L"读取文件失败").GetString());
    return 1;
  }
  // The first row must have both keys, or the workbook is taken as not following the template.
  // Nothing has been handed to the owner yet, so its list stays empty on this path.
  if (rows.front().count("UserName") == 0 || rows.front().count("Face1") == 0) {
    PostText(kMessageTextId, L"%ls", GetText("TIP_BOXTITLE_FILEFMT_ERR", L"文件模板格式错误").GetString());
    return 1;
  }
  for (XlsxSheetRow& row : rows) Owner->ImportRows.push_back(std::move(row));
  // Posted after the last row is in place, because OnText closes the dialog on it.
  PostText(kDoneTextId, L"");
  return 0;
}

// Any id other than kDoneTextId is a message for the help line; the dialog stays open, so the user
// can correct the input and start again.
int CAttendImportUserDlg::OnText(int id, const wchar_t* text) {
  if (id == kDoneTextId) {
    EndDialog(IDOK);
    return 0;
  }
  SetDlgItemText(IDC_ATTEND_IMPHELP, text != nullptr ? text : L"");
  return 0;
}

// Choosing a workbook also replaces the picture folder with the one derived from its path. The
// user may still change it, since OnStartImport reads both edit fields afresh.
void CAttendImportUserDlg::SetWorkbook(const CString& path) {
  WorkbookPath = path;
  SetDlgItemText(IDC_EDIT_IMPXLS, path);
  PictureFolder = attend::WorkbookPictureFolder(path.GetString()).c_str();
  SetDlgItemText(IDC_EDIT_IMPIMGDIR, PictureFolder);
}

void CAttendImportUserDlg::OnChooseWorkbook() {
  CFileDialog dialog(TRUE, L"*.xlsx", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, L"File(*.xlsx)|*.xlsx||",
                     nullptr, 0, TRUE);
  if (dialog.DoModal() != IDOK) return;
  SetWorkbook(dialog.GetPathName());
}

void CAttendImportUserDlg::OnChooseFolder() { BrowseDirToItem(IDC_EDIT_IMPIMGDIR, this); }

void CAttendImportUserDlg::OnOpenTemplate() {
  CString program = g_strProgramDir;
  if (!program.IsEmpty() && program.Right(1) != L"\\" && program.Right(1) != L"/") program += L"\\";
  const CString folder = NormalizePicturePath(program + L"import\\");
  // The results are ignored on purpose of repeat use: on a second call the folders exist and the
  // calls simply fail.
  CreateDirectoryW(folder, nullptr);
  CreateDirectoryW(folder + L"faceData\\", nullptr);
  // TRUE makes the copy fail when the target exists, so a template the user has already filled in
  // is not overwritten.
  CopyFileW(program + L"templates.xlsx", folder + L"templates.xlsx", TRUE);
  ShowPictureFile(folder);
}

// The flag is set before Kill so that the reader can leave at its next check. Called from the
// destructor, OnCancel and OnDestroy, so it may run several times for one dialog, also with no
// reader started.
void CAttendImportUserDlg::StopReading() {
  m_cancel.store(1);
  Kill(-1);
}

void CAttendImportUserDlg::OnCancel() {
  StopReading();
  CHttpRecordTBaseDialog::OnCancel();
}

void CAttendImportUserDlg::OnDestroy() {
  StopReading();
  CHttpRecordTBaseDialog::OnDestroy();
}
