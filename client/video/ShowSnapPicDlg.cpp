/*
 * Shows one picture file in a modal dialog with its path and a button that opens its folder.
 * OnInitDialog loads the picture and fits the window to its shape, LoadText sets the captions and
 * triggers the row's layout, and DrawExtra paints the picture. InstallSnapshotViewer registers the
 * dialog and the record folder as callbacks.
 */
#include "client/video/ShowSnapPicDlg.h"

#include <algorithm>

#include "BaseClass/DrawHelpers.h"
#include "BaseClass/ShellHelpers.h"
#include "client/SystemSettings.h"

namespace {

constexpr int kDefaultWidth = 1280;
constexpr int kDefaultHeight = 720;
constexpr int kButtonTop = 43;
constexpr int kButtonRightGap = 20;
constexpr int kPathX = 70;
constexpr int kPathY = 45;
constexpr int kPathHeight = 24;
constexpr int kPathRightGap = 100;

CString RecordFolder() { return CString(GetSystemSettings().RecordPath); }

}  // namespace

BEGIN_MESSAGE_MAP(CShowSnapPicDlg, TBaseDialog)
  ON_BN_CLICKED(IDC_BNT_OPENDIR, OnOpenDir)
END_MESSAGE_MAP()

CShowSnapPicDlg::CShowSnapPicDlg(const CString& path, CWnd* parent, const wchar_t* language)
    : TBaseDialog(IDD_SHOWSNAPPIC_DLG, parent, nullptr, language), m_strPath(path) {
  m_nCloseButton = 1;
  LoadSkinImage(L"titlebg.png", kSkinTitleStrip, kTitleHeight);
}

CShowSnapPicDlg::~CShowSnapPicDlg() = default;

void CShowSnapPicDlg::DoDataExchange(CDataExchange* dx) {
  TBaseDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_EDIT_SNAPPATH, m_editPath);
  DDX_Control(dx, IDC_BNT_OPENDIR, m_btnOpenDir);
}

// Fits to the screen width first and to its height if that is too tall, so small pictures are
// enlarged. 1280 x 720 on 1920 x 1017 first gives 1920 x 1080, then 1808 x 1017. Missing sizes use
// the default shape, which also avoids a division by zero.
CSize CShowSnapPicDlg::WindowSize(int width, int height, int screenWidth, int screenHeight) {
  if (width <= 0 || height <= 0) {
    width = kDefaultWidth;
    height = kDefaultHeight;
  }
  int c = screenWidth;
  int e = c * height / width;
  if (e > screenHeight) {
    e = screenHeight;
    c = screenHeight * width / height;
  }
  return CSize(c, e);
}

// The trailing backslash is kept; a path without one gives an empty folder.
CString CShowSnapPicDlg::FolderOf(const CString& path) {
  const int slash = path.ReverseFind(L'\\');
  return slash < 0 ? CString() : path.Left(slash + 1);
}

int CShowSnapPicDlg::ShowModal(const wchar_t* path, CWnd* parent, const wchar_t* language) {
  CShowSnapPicDlg dialog(path != nullptr ? path : L"", parent, language);
  dialog.DoModal();
  return 0;
}

BOOL CShowSnapPicDlg::OnInitDialog() {
  TBaseDialog::OnInitDialog();
  CenterWindow();
  // Loaded before the sizing, which needs the picture's dimensions; a failed load passes zeros and
  // gets the default shape.
  m_bPicture = m_picture.Load(m_strPath);
  m_editPath.SetWindowText(m_strPath);
  const CSize size = WindowSize(m_bPicture ? m_picture.GetWidth() : 0, m_bPicture ? m_picture.GetHeight() : 0,
                                GetSystemMetrics(SM_CXFULLSCREEN), GetSystemMetrics(SM_CYFULLSCREEN));
  MoveWindow(0, 0, size.cx, size.cy);
  // Centred again, because the move above put the resized window at the top left corner.
  CenterWindow();
  LoadSkinImage(L"titlebg.png", kSkinTitleStrip, kTitleHeight);
  SetTitle(GetText("TITLE_SHOWSNAPIMG", L"显示图片"), RGB(255, 255, 255));
  SetCloseButton();
  LoadText();
  return TRUE;
}

int CShowSnapPicDlg::LoadText() {
  if (GetSafeHwnd() == nullptr) return 0;
  SetWindowText(GetText("IDC_SNAPPIC_TITLE", L"图片"));
  SetItemText(IDC_BNT_OPENDIR, "IDC_BNT_OPENDIR", L"打开目录");
  SetItemText(IDC_CAPIMG_SAVEDIR, "IDC_CAPIMG_SAVEDIR", L"图片路径");
  // The button and the label as wide as their texts, then the row placed again.
  static const int kWidened[] = {IDC_BNT_OPENDIR, IDC_CAPIMG_SAVEDIR, 0};
  WidenToText(this, kWidened);
  CRect client;
  GetClientRect(&client);
  // Changing the texts does not resize the dialog, so no size message would come; the layout is
  // called directly with the current client size.
  OnSize(SIZE_RESTORED, client.Width(), client.Height());
  return 0;
}

void CShowSnapPicDlg::OnSize(UINT type, int cx, int cy) {
  // Size messages can arrive before DoDataExchange has attached the controls.
  if (m_btnOpenDir.GetSafeHwnd() != nullptr) {
    const CRect button = ChildRectOf(this, IDC_BNT_OPENDIR);
    m_btnOpenDir.SetWindowPos(nullptr, cx - button.Width() - kButtonRightGap, kButtonTop, 0, 0,
                              SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The path starts after its label, however wide the language makes it, and ends before the button.
    int pathX = kPathX;
    // With cx 1000, a button 80 wide and a label ending at 90, the path starts at 96 and is 794
    // wide. It ends at 890, 10 pixels before the button at 900, however far the label pushes its
    // start.
    if (GetDlgItem(IDC_CAPIMG_SAVEDIR) != nullptr) {
      pathX = std::max(kPathX, static_cast<int>(ChildRectOf(this, IDC_CAPIMG_SAVEDIR).right) + 6);
    }
    if (m_editPath.GetSafeHwnd() != nullptr)
      m_editPath.MoveWindow(pathX, kPathY, cx - button.Width() - kPathRightGap - (pathX - kPathX), kPathHeight);
  }
  // The base places the close button at (cx - 36, 3), then the rounded region and the relayout.
  TBaseDialog::OnSize(type, cx, cy);
}

int CShowSnapPicDlg::DrawExtra(CDC* memDc, CDC*, const CRect& client, bool freshlyRendered) {
  if (!freshlyRendered || !m_bPicture || memDc == nullptr) return 0;
  // Stretched over the area below the title strip, whatever its aspect.
  CRect area = client;
  area.top = kTitleHeight;
  m_picture.Draw(memDc, area);
  return 0;
}

void CShowSnapPicDlg::OnOpenDir() { ShowPictureFile(FolderOf(m_strPath)); }

// RecordFolder reads the settings on each call, so a record path changed later is picked up
// without installing again.
void InstallSnapshotViewer() {
  SetSnapshotViewer(&CShowSnapPicDlg::ShowModal);
  SetRecordFolderSource(&RecordFolder);
}
