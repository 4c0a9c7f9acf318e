// ui_gallery: the program's add/edit dialog (template 866 of the program's resources) and one dialog with each
// standard control of the window layer and each skinned and owner-drawn control of the dialog foundation,
// painted in Chinese and in English and saved as PNG under the build tree (gallery/ui_gallery_<dialog>_<language>
// .png) for people to look at. The checks make sure every control painted something and took its text from the
// language table.
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "BaseClass/ColorStatic.h"
#include "BaseClass/DrawHelpers.h"
#include "BaseClass/GroupBoxSkin.h"
#include "BaseClass/HttpRecordTBaseDialog.h"
#include "BaseClass/ImageEx.h"
#include "BaseClass/PictureEx.h"
#include "BaseClass/PngButton.h"
#include "BaseClass/SkinCheckBox.h"
#include "BaseClass/TBaseDialog.h"
#include "BaseClass/TMemDC.h"
#include "BaseClass/TransparentStatic.h"
#include "platform/ui/behaviours.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/dc.h"
#include "platform/ui/testing.h"
#include "resources/resource.h"
#include "tests/BaseClass/UiBaseFixture.h"
#include "tests/BaseClass/ui_gallery_resource.h"
#include "tests/support/GalleryFixture.h"
#include "tests/support/TestSkin.h"

namespace {

// Three dialogs are filled with controls and translated texts, shown, saved as pictures, and then
// checked pixel by pixel and caption by caption. Each dialog does its setup in OnInitDialog: texts
// first, then skin and pictures, then the layout that depends on the picture sizes. The fixture
// shows and saves the dialog and grabs its window, and PaintedSomething looks up a control's area
// in that grab. The language comes in as the test parameter and passes through the constructor to
// the dialog's text lookup.
const COLORREF kMagenta = RGB(255, 0, 255);

// A control's text: its id, the language key and the Chinese default.
struct TextEntry {
  int id;
  const char* key;
  const wchar_t* text;
};

// The standard controls of the gallery with their window classes. The gallery shows a class once the window
// layer draws it; the others are hidden and listed in the test's output, so the gallery grows with the layer.
struct StandardControl {
  int id;
  const wchar_t* className;
};

// The class name decides whether a control is shown and checked or hidden and listed, so it has to
// match the class the template gives that id.
const StandardControl kStandardControls[] = {
    {IDC_G_LABEL, L"Static"},
    {IDC_G_EDIT, L"Edit"},
    {IDC_G_LABEL2, L"Static"},
    {IDC_G_PASSWORD, L"Edit"},
    {IDC_G_COMBO, L"ComboBox"},
    {IDC_G_LIST, L"ListBox"},
    {IDC_G_PUSH, L"Button"},
    {IDC_G_DEFPUSH, L"Button"},
    {IDC_G_DISABLED, L"Button"},
    {IDC_G_GROUP, L"Button"},
    {IDC_G_CHECK, L"Button"},
    {IDC_G_RADIO1, L"Button"},
    {IDC_G_RADIO2, L"Button"},
    {IDC_G_DATETIME, L"SysDateTimePick32"},
    {IDC_G_SLIDER, L"msctls_trackbar32"},
    {IDC_G_SCROLL, L"ScrollBar"},
    {IDC_G_PROGRESS, L"msctls_progress32"},
    {IDC_G_LISTVIEW, L"SysListView32"},
    {IDC_G_TREE, L"SysTreeView32"},
    {IDC_G_TAB, L"SysTabControl32"},
    {IDC_G_IPADDRESS, L"SysIPAddress32"},
};

// Asks the window layer to make the behaviour for the class just to see whether there is one; the
// class style is a required output and is not used. The dialog and the test both ask here, so they
// agree on which controls count.
bool LayerDrawsClass(const wchar_t* className) {
  UINT classStyle = 0;
  return ui::MakeControlBehaviour(className, &classStyle) != nullptr;
}

// These are checked without asking the layer first, so each of them must paint in both languages.
const int kBaseClassControls[] = {
    IDC_G_PNG_NORMAL,   IDC_G_PNG_LOGIN,         IDC_G_PNG_DISABLED,  IDC_G_PNG_TAB, IDC_G_PNG_LEFT,
    IDC_G_PNG_RIGHT,    IDC_G_PNG_STRETCH,       IDC_G_SKINCHECK,     IDC_G_SKINCHECK_BUILTIN,
    IDC_G_SKINCHECK_PVF, IDC_G_SKINGROUP,        IDC_G_COLOR,         IDC_G_TRANSPARENT, IDC_G_BUSY,
    IDC_G_ALARM,        IDC_G_CANVAS,            IDC_G_CLOSE,
};

// ---- The memory-DC canvas --------------------------------------------------------------------------------

// Paints off screen through TMemDC: the time bar's gradient, the title strip as a nine-grid, the program's
// built-in bitmaps (198 as it is and 206 on white through its transparent colour), its two hand cursors, and
// its own text in the dialog's font.
class GalleryCanvas : public CStatic {
 public:
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()

 private:
  static void DrawResourceBitmap(CDC& dc, UINT id, int x, int y, int scale, bool magentaIsTransparent);
  static void DrawCursor(CDC& dc, UINT id, int x, int y);
};

BEGIN_MESSAGE_MAP(GalleryCanvas, CStatic)
  ON_WM_PAINT()
END_MESSAGE_MAP()

void GalleryCanvas::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  // mem is declared after dc and therefore destroyed before it, while the window's paint DC is
  // still open.
  TMemDC mem(&dc, &client);
  mem.FillSolidRect(&client, RGB(0, 20, 58));
  FillVerticalGradient(&mem, CRect(4, 4, 24, client.bottom - 4), RGB(5, 231, 236), RGB(0, 34, 93));

  CImageEx title;
  // If the picture cannot be loaded the strip is left out and the rest is still painted.
  if (title.Load(g_strSkinDir + L"titlebg.png")) {
    // The strip starts at 32 and is client width - 36 wide, so it ends 4 pixels before the right
    // edge, at the same place as the text box below.
    title.DrawNineGrid(&mem, 32, 4, client.Width() - 36, 30, 40, 2, 40, 2);
  }
  CString text;
  GetWindowText(text);
  // A memory DC starts with the system font, so the dialog's font is selected to match the other
  // controls. It is put back after the text, since the font belongs to the dialog.
  CFont* oldFont = mem.SelectObject(GetParent()->GetFont());
  mem.SetBkMode(TRANSPARENT);
  mem.SetTextColor(RGB(255, 255, 255));
  CRect titleBox(32, 4, client.right - 4, 34);
  mem.DrawText(text, &titleBox, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
  mem.SelectObject(oldFont);

  DrawResourceBitmap(mem, IDB_CHECKBOX_STRIP, 32, 44, 2, false);
  mem.FillSolidRect(32, 84, 306, 33, RGB(204, 204, 204));  // the calendar's background
  // Drawn 3 pixels to the right of and 2 below the corner of the filled area, so the background
  // shows around the bitmap and through its transparent pixels.
  DrawResourceBitmap(mem, IDB_CALENDAR_TOOLBAR, 35, 86, 3, true);
  DrawCursor(mem, IDC_CURSOR_HAND_POINT, 180, 40);
  DrawCursor(mem, IDC_CURSOR_HAND_GRAB, 220, 40);
}

void GalleryCanvas::DrawResourceBitmap(CDC& dc, UINT id, int x, int y, int scale, bool magentaIsTransparent) {
  CBitmap bitmap;
  // A bitmap that is not in the resources is passed over without a message, leaving a gap on the
  // canvas.
  if (!bitmap.LoadBitmap(id)) return;
  BITMAP info{};
  bitmap.GetBitmap(&info);
  CDC source;
  source.CreateCompatibleDC(&dc);
  CBitmap* old = source.SelectObject(&bitmap);
  const int width = info.bmWidth * scale, height = info.bmHeight * scale;
  // With the colour key, magenta pixels are left out and what was painted before stays visible.
  // The plain copy would show them as magenta.
  if (magentaIsTransparent) {
    dc.TransparentBlt(x, y, width, height, &source, 0, 0, info.bmWidth, info.bmHeight, kMagenta);
  } else {
    dc.StretchBlt(x, y, width, height, &source, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
  }
  // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back before
  // both objects are destroyed.
  source.SelectObject(old);
}

void GalleryCanvas::DrawCursor(CDC& dc, UINT id, int x, int y) {
  HANDLE image = LoadImage(nullptr, MAKEINTRESOURCE(id), IMAGE_CURSOR, 0, 0, 0);
  if (image == nullptr) return;
  // The window layer's cursor image is used as a bitmap here, which Win32's own cursor handles do
  // not allow. FromHandle wraps the handle without owning it, so the function must delete the
  // image itself.
  CBitmap* bitmap = CBitmap::FromHandle(reinterpret_cast<HBITMAP>(image));
  BITMAP info{};
  bitmap->GetBitmap(&info);
  CDC source;
  source.CreateCompatibleDC(&dc);
  CBitmap* old = source.SelectObject(bitmap);
  // A constant alpha of 255 adds no fading of its own; the cursor's per-pixel alpha alone decides
  // what shows through.
  const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  dc.AlphaBlend(x, y, info.bmWidth, info.bmHeight, &source, 0, 0, info.bmWidth, info.bmHeight, blend);
  source.SelectObject(old);
  // Deleted after it has been selected out of the source DC, for the same reason as in
  // DrawResourceBitmap.
  DeleteObject(reinterpret_cast<HGDIOBJ>(image));
}

// ---- The controls dialog -----------------------------------------------------------------------------------

const TextEntry kControlTexts[] = {
    {IDC_G_LABEL, "IDC_SKIPTOTIP", L"跳转至"},
    {IDC_G_LABEL2, "IDC_BNT_SELECTUSER", L"选择"},
    {IDC_G_PUSH, "IDC_BNT_FINDLOG", L"查询"},
    {IDC_G_DEFPUSH, "IDC_BNT_GOTO", L"跳转"},
    {IDC_G_DISABLED, "IDC_BTNDEL", L"删除"},
    {IDC_G_GROUP, "CCFGShowDlg_dlgtitleinfo", L"参数配置"},
    {IDC_G_CHECK, "IDC_BNT_SELECTALL", L"全选"},
    {IDC_G_RADIO1, "IDC_BNT_PREPAGE", L"上一页"},
    {IDC_G_RADIO2, "IDC_BNT_NEXTPAGE", L"下一页"},
    {IDC_G_PNG_NORMAL, "IDC_BTNADD", L"增加"},
    {IDC_G_PNG_LOGIN, "IDC_BTNREADLIST", L"读取列表"},
    {IDC_G_PNG_DISABLED, "IDC_BTNDEL", L"删除"},
    {IDC_G_SKINCHECK, "IDC_BNT_SELECTALL", L"全选"},
    {IDC_G_SKINCHECK_BUILTIN, "IDC_BTN_SELECTOTERH", L"反选"},
    {IDC_G_SKINCHECK_PVF, "IDC_BNT_SELECTUSER", L"选择"},
    {IDC_G_SKINGROUP, "CCFGShowDlg_dlgtitleinfo", L"参数配置"},
    {IDC_G_COLOR, "BASEDLG_EXPORT_RECORD", L"导出记录中..."},
    {IDC_G_TRANSPARENT, "IDC_PAGE_ALLCOUNT", L"共0页，当前第0页"},
    {IDC_G_CANVAS, "APP_TITLE", L"泰维智能摄像机客户端"},
    {IDC_G_STATUS, "CONNECT_DB_ERROR", L"连接数据库失败"},
};

class ControlsGallery : public TBaseDialog {
 public:
  explicit ControlsGallery(const wchar_t* lang) : TBaseDialog(IDD_GALLERY_CONTROLS, nullptr, nullptr, lang) {
    // Asks for the close button; SetCloseButton in OnInitDialog acts on it once the window exists.
    m_nCloseButton = 1;
  }

  // The base call comes first because a dialog's data exchange attaches the member controls to
  // their windows there, and the steps below work on those members. LineUp at the end of the
  // button setup relies on sizes the pictures have just given.
  BOOL OnInitDialog() override {
    TBaseDialog::OnInitDialog();
    LoadText();  // before the picture buttons take their captions from the window texts
    LoadSkinImage(L"titlebg.png", kSkinTitleStrip, 40);
    SetTitle(GetText("CCFGShowDlg_dlgtitleinfo", L"参数配置"), RGB(255, 255, 255));
    SetCloseButton();
    ShowStandardControls();
    SetUpPictureButtons();
    SetUpSkinnedControls();
    return TRUE;
  }

  int LoadText() override {
    // Without a window there are no items to set, and the call counts as done.
    if (!::IsWindow(GetSafeHwnd())) return 0;
    for (const TextEntry& entry : kControlTexts) SetItemText(entry.id, entry.key, entry.text);
    return 0;
  }

  // The standard classes the layer does not draw yet.
  std::vector<std::wstring> m_notDrawnYet;

  CPngButton m_pngNormal{4}, m_pngLogin{4}, m_pngDisabled{4}, m_pngTab{4}, m_pngLeft{4}, m_pngRight{4};
  CPngButton m_pngStretch{1};
  CSkinCheckBox m_check, m_checkBuiltIn, m_checkPvf;
  CGroupBoxSkin m_group;
  CColorStatic m_color;
  CTransparentStatic m_transparent;
  CPictureEx m_busy, m_alarm;
  GalleryCanvas m_canvas;

 protected:
  // Attaches the C++ objects to the template's controls, so that painting and messages go through
  // the skinned classes. A new member control needs its line here, or its setup would act on an
  // object without a window.
  void DoDataExchange(CDataExchange* dx) override {
    TBaseDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_G_PNG_NORMAL, m_pngNormal);
    DDX_Control(dx, IDC_G_PNG_LOGIN, m_pngLogin);
    DDX_Control(dx, IDC_G_PNG_DISABLED, m_pngDisabled);
    DDX_Control(dx, IDC_G_PNG_TAB, m_pngTab);
    DDX_Control(dx, IDC_G_PNG_LEFT, m_pngLeft);
    DDX_Control(dx, IDC_G_PNG_RIGHT, m_pngRight);
    DDX_Control(dx, IDC_G_PNG_STRETCH, m_pngStretch);
    DDX_Control(dx, IDC_G_SKINCHECK, m_check);
    DDX_Control(dx, IDC_G_SKINCHECK_BUILTIN, m_checkBuiltIn);
    DDX_Control(dx, IDC_G_SKINCHECK_PVF, m_checkPvf);
    DDX_Control(dx, IDC_G_SKINGROUP, m_group);
    DDX_Control(dx, IDC_G_COLOR, m_color);
    DDX_Control(dx, IDC_G_TRANSPARENT, m_transparent);
    DDX_Control(dx, IDC_G_BUSY, m_busy);
    DDX_Control(dx, IDC_G_ALARM, m_alarm);
    DDX_Control(dx, IDC_G_CANVAS, m_canvas);
  }

 private:
  // Hides what the layer cannot draw and then fills the controls without asking again, so a class
  // that gains support later is already filled.
  void ShowStandardControls() {
    for (const StandardControl& control : kStandardControls) {
      if (LayerDrawsClass(control.className)) continue;
      if (CWnd* wnd = GetDlgItem(control.id)) wnd->ShowWindow(SW_HIDE);
      m_notDrawnYet.push_back(control.className);
    }
    SetDlgItemText(IDC_G_EDIT, L"192.168.1.64");
    SetDlgItemText(IDC_G_PASSWORD, L"admin123");
    // The default is empty, so a key missing from the language table shows as a blank entry and
    // not as Chinese text in the English picture.
    for (const char* key : {"IDC_BNT_SELECTALL", "IDC_BTN_SELECTOTERH", "IDC_BNT_SELECTUSER"}) {
      const CString item = GetText(key, L"");
      SendDlgItemMessage(IDC_G_COMBO, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.GetString()));
      SendDlgItemMessage(IDC_G_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.GetString()));
    }
    // The index counts from 0, so this shows the second entry.
    SendDlgItemMessage(IDC_G_COMBO, CB_SETCURSEL, 1, 0);
    CheckDlgButton(IDC_G_CHECK, BST_CHECKED);
    CheckDlgButton(IDC_G_RADIO1, BST_CHECKED);
    SendDlgItemMessage(IDC_G_SCROLL, SBM_SETRANGE, 0, 100);
    SendDlgItemMessage(IDC_G_SCROLL, SBM_SETPOS, 40, TRUE);
    FillListView();
    FillTree();
    // The slider takes the redraw flag in wParam and the value in lParam, the other way round from
    // SBM_SETPOS above. Its range is packed into one value, minimum in the low word and maximum in
    // the high word.
    SendDlgItemMessage(IDC_G_SLIDER, TBM_SETRANGE, TRUE, MAKELONG(0, 100));
    SendDlgItemMessage(IDC_G_SLIDER, TBM_SETPOS, TRUE, 60);
    SendDlgItemMessage(IDC_G_PROGRESS, PBM_SETRANGE32, 0, 100);
    SendDlgItemMessage(IDC_G_PROGRESS, PBM_SETPOS, 45, 0);
    // A fixed time in the forms' display format, so that the pictures do not change from run to run.
    SendDlgItemMessage(IDC_G_DATETIME, DTM_SETFORMAT, 0, reinterpret_cast<LPARAM>(L"yyyy-MM-dd HH:mm:ss"));
    // The third field of SYSTEMTIME is the day of the week, so 3 is Wednesday and the 16 after it
    // is the day of the month. The time shown is 08:30:00.
    SYSTEMTIME time{2026, 12, 3, 16, 8, 30, 0, 0};
    SendDlgItemMessage(IDC_G_DATETIME, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&time));
  }

  // A report list with check boxes: two columns, two rows, the first row checked.
  void FillListView() {
    // A mask of 0 in wParam lets each style in lParam take effect. The check boxes must be on
    // before a row's check state is set.
    SendDlgItemMessage(IDC_G_LISTVIEW, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                       LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    int column = 0;
    for (const char* key : {"IDC_BNT_SELECTUSER", "CCFGShowDlg_dlgtitleinfo"}) {
      // The title lives until the end of this pass, beyond the message that reads it. GetBuffer is
      // needed because the structure takes a writable pointer, and ReleaseBuffer gives the string
      // back its length.
      CString title = GetText(key, L"");
      LVCOLUMN lvc{};
      lvc.mask = LVCF_TEXT | LVCF_WIDTH;
      lvc.cx = 120;
      lvc.pszText = title.GetBuffer();
      SendDlgItemMessage(IDC_G_LISTVIEW, LVM_INSERTCOLUMN, column++, reinterpret_cast<LPARAM>(&lvc));
      title.ReleaseBuffer();
    }
    const wchar_t* rows[][2] = {{L"192.168.1.64", L"8000"}, {L"192.168.1.65", L"8000"}};
    for (int row = 0; row < 2; ++row) {
      for (int sub = 0; sub < 2; ++sub) {
        LVITEM item{};
        item.mask = LVIF_TEXT;
        item.iItem = row;
        item.iSubItem = sub;
        std::wstring text = rows[row][sub];
        item.pszText = text.data();
        // Column 0 creates the row and the later column just writes into it, so the inner loop
        // must begin at 0. With LVM_SETITEMTEXT the row number travels in wParam.
        SendDlgItemMessage(IDC_G_LISTVIEW, sub == 0 ? LVM_INSERTITEM : LVM_SETITEMTEXT, row,
                           reinterpret_cast<LPARAM>(&item));
      }
    }
    LVITEM check{};
    check.stateMask = LVIS_STATEIMAGEMASK;
    // The check mark is a state image: 1 is the empty box and 2 the checked one. The macro shifts
    // the index up by 12 bits, so 2 becomes 0x2000, and the mask limits the change to those bits.
    check.state = INDEXTOSTATEIMAGEMASK(2);
    SendDlgItemMessage(IDC_G_LISTVIEW, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&check));
  }

  // A root with two children, expanded.
  void FillTree() {
    CString rootText = GetText("APP_TITLE", L"泰维智能摄像机客户端");
    // The structure is reused for the children: mask and insert position stay as they are, and the
    // parent and text are replaced for each one.
    TVINSERTSTRUCT insert{};
    insert.hParent = TVI_ROOT;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT;
    insert.item.pszText = rootText.GetBuffer();
    auto root = reinterpret_cast<HTREEITEM>(
        SendDlgItemMessage(IDC_G_TREE, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&insert)));
    rootText.ReleaseBuffer();
    for (std::wstring child : {L"192.168.1.64", L"192.168.1.65"}) {
      insert.hParent = root;
      insert.item.pszText = child.data();
      SendDlgItemMessage(IDC_G_TREE, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&insert));
    }
    // Expanded after the children are in, since a node without children has nothing to expand.
    SendDlgItemMessage(IDC_G_TREE, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(root));
  }

  void SetUpPictureButtons() {
    const CString skin = g_strSkinDir;
    m_pngNormal.LoadImage(skin + L"normbnt.png", 20124);
    m_pngLogin.LoadImage(skin + L"login_btn.png", 20124);
    m_pngDisabled.LoadImage(skin + L"normbnt.png", 20124);
    m_pngTab.LoadImage(skin + L"tab\\preview.png", 4);
    // This button gets its caption through SetTextStyle with a font size and colour of its own,
    // not from its window text.
    m_pngTab.SetTextStyle(24, DT_CENTER | DT_VCENTER | DT_SINGLELINE, GetText("IDC_BNT_FINDLOG", L"查询"), 14,
                          RGB(5, 231, 236));
    m_pngTab.m_bSelected = TRUE;
    m_pngLeft.LoadImage(skin + L"toleft.png", 4);
    m_pngRight.LoadImage(skin + L"toright.png", 4);
    m_pngStretch.LoadImage(skin + L"head.png", 1);
    // Mode 4 gives each button its picture's size: line the rows up again.
    LineUp({&m_pngNormal, &m_pngLogin, &m_pngDisabled}, &m_pngNormal);
    LineUp({&m_pngTab, &m_pngLeft, &m_pngRight}, &m_pngTab);
  }

  void LineUp(std::initializer_list<CWnd*> row, CWnd* first) {
    // The anchor's rectangle is read before anything moves, and in client coordinates, which
    // MoveWindow expects for a child window.
    CRect start;
    first->GetWindowRect(&start);
    ScreenToClient(&start);
    int x = start.left;
    for (CWnd* button : row) {
      CRect rect;
      button->GetWindowRect(&rect);
      // Each button is centred on the height of the first and keeps its own size. With a first
      // button 40 high, one of 24 sits (40 - 24) / 2 = 8 pixels lower; a taller one would start
      // above it.
      button->MoveWindow(x, start.top + (start.Height() - rect.Height()) / 2, rect.Width(), rect.Height());
      x += rect.Width() + 8;
    }
  }

  void SetUpSkinnedControls() {
    const CString skin = g_strSkinDir;
    m_check.LoadBitmap(skin + L"checkboxes.bmp");
    m_check.SetCheck(1);
    m_checkBuiltIn.LoadBitmap(skin + L"no-such-strip.bmp");  // falls back to the program's bitmap 198
    m_checkBuiltIn.SetCheck(1);
    m_checkPvf.LoadBitmap(skin + L"pvf\\pvf_chkbox.bmp");
    m_checkPvf.SetCheck(0);
    m_color.SetTextColor(RGB(255, 255, 255));
    m_transparent.m_crText = RGB(5, 231, 236);
    m_busy.ClearBackground();
    m_busy.SetImage(-1, CString(L"no_signal.png"));
    // Draw starts the animation; the test later expects both pictures to be running.
    m_busy.Draw();
    m_alarm.Load(skin + L"alarm.gif");
    m_alarm.Draw();
  }
};

// ---- The add/edit dialog of the program's resources ---------------------------------------------------------

class FormGallery : public TBaseDialog {
 public:
  explicit FormGallery(const wchar_t* lang) : TBaseDialog(IDD_UPDATE_DLG, nullptr, nullptr, lang) {
    m_nCloseButton = 1;  // the template holds the close box 2125
  }

  // The caption must be set before the picture is loaded, as the button takes it from the window
  // text. The layout comes after both the skin and the button picture, because it reads the title
  // height and the button's size.
  BOOL OnInitDialog() override {
    TBaseDialog::OnInitDialog();
    LoadSkinImage(L"titlebg.png", kSkinTitleStrip, 40);
    const CString title = GetText("CCFGShowDlg_dlgtitleinfo", L"参数配置");
    SetWindowText(title);
    SetTitle(title, RGB(255, 255, 255));
    SetItemText(IDC_GROUP_FORM, "APP_TITLE", L"泰维智能摄像机客户端");
    SetItemText(IDC_BNT_SAVE, "UPDATEDLG_BNT_SAVE", L"保存");
    m_save.LoadImage(g_strSkinDir + L"normbnt.png", 20124);
    PlaceFormBelowTitleStrip();
    SetCloseButton();
    return TRUE;
  }

  CPngButton m_save{4};
  CGroupBoxSkin m_frame;

 private:
  // As the add/edit dialog lays its form out: the frame fills the client area under the title strip and the
  // save button sits under the frame, 160 pixels from the right edge.
  void PlaceFormBelowTitleStrip() {
    // Works upwards from the bottom. With a client area of 600 x 400, a button 30 high and a title
    // of 40, the button starts at 400 - 30 - 12 = 358. The frame starts at 48 and is 358 - 40 - 16
    // = 302 high, so it ends at 350, 8 pixels above the button.
    CRect client, save;
    GetClientRect(&client);
    m_save.GetWindowRect(&save);
    const int saveTop = client.bottom - save.Height() - 12;
    m_frame.MoveWindow(10, m_nTitleHeight + 8, client.Width() - 20, saveTop - m_nTitleHeight - 16);
    m_save.MoveWindow(client.Width() - 160, saveTop, save.Width(), save.Height());
  }

 protected:
  void DoDataExchange(CDataExchange* dx) override {
    TBaseDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_BNT_SAVE, m_save);
    DDX_Control(dx, IDC_GROUP_FORM, m_frame);
  }
};

// ---- A record page with a job running ------------------------------------------------------------------------

// The job-thread base sets the paging texts in its layout; the job here only waits to be stopped, so the busy
// animation stays up, centred on the page.
class JobPageGallery : public CHttpRecordTBaseDialog {
 public:
  explicit JobPageGallery(const wchar_t* lang)
      : CHttpRecordTBaseDialog(IDD_GALLERY_JOBPAGE, nullptr, nullptr, lang) {}

  BOOL OnInitDialog() override {
    CHttpRecordTBaseDialog::OnInitDialog();
    LoadSkinImage(L"titlebg.png", kSkinTitleStrip, 40);
    SetTitle(GetText("IDC_BTNREADLIST", L"读取列表"), RGB(255, 255, 255));
    InitLayout();
    // The translated text is passed as an argument and not as the format, so a percent sign in it
    // does no harm. It goes through the message queue and appears once messages are handled.
    PostText(0, L"%s", GetText("BASEDLG_EXPORT_RECORD", L"导出记录中...").GetString());
    return TRUE;
  }

  // As a page does when the user asks for its records, once the page is on screen.
  void StartWaitingJob() { StartJob(60, -1, -1); }

  // Wait returns 1 as long as the job may go on, so the loop ends when the page stops it. No
  // result is posted, which leaves it to the test to call EndJob.
  int Thread() override {
    while (Wait(20, 10) == 1) {
    }
    return 0;
  }
};

// ---- The test --------------------------------------------------------------------------------------------

// True when the control's area of the window picture holds more than one colour: something was painted.
bool PaintedSomething(const QImage& image, CWnd* dialog, int id) {
  // A control that does not exist counts as unpainted, so a wrong id fails the check instead of
  // being passed over.
  CWnd* control = dialog->GetDlgItem(id);
  if (control == nullptr) return false;
  CRect rect;
  control->GetWindowRect(&rect);
  dialog->ScreenToClient(&rect);
  std::set<QRgb> colours;
  // The area is held to the picture, since a control may reach beyond the window. If nothing is
  // left the set stays empty and the answer is false.
  const int top = std::max<int>(0, rect.top), bottom = std::min<int>(rect.bottom, image.height());
  const int left = std::max<int>(0, rect.left), right = std::min<int>(rect.right, image.width());
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) colours.insert(image.pixel(x, y));
  // A control filled with one flat colour fails, even if it did paint. Pixels are taken from the
  // window's picture, so whatever overlaps the control counts too.
  return colours.size() > 1;
}

class UiGallery : public telvane::test::GalleryTest {
 protected:
  bool English() const { return std::wstring(GetParam()) == L"en-us"; }

  // Shows the dialog, lets its animations run a few frames and saves it; returns the picture.
  QImage ShowAndSave(CDialog& dialog, const char* name, const std::function<void()>& afterShow = {}) {
    const std::string path = std::string(TELVANE_GALLERY_DIR) + "/ui_gallery_" + name + "_" +
                             QString::fromWCharArray(GetParam()).toStdString() + ".png";
    // A failed save is reported but does not stop the test, which still gets a picture to check.
    // The grab is a second one, so a running animation may stand at a later frame than in the
    // saved file.
    EXPECT_TRUE(GalleryTest::ShowAndSave(dialog, path, afterShow)) << path;
    return ui::testing::Grab(dialog.GetSafeHwnd());
  }
};

TEST_P(UiGallery, EveryControlPaintsWithItsTranslatedText) {
  ControlsGallery dialog(GetParam());
  ASSERT_TRUE(dialog.Create(IDD_GALLERY_CONTROLS, nullptr));
  const QImage image = ShowAndSave(dialog, "controls");
  ASSERT_FALSE(image.isNull());

  for (const int id : kBaseClassControls) EXPECT_TRUE(PaintedSomething(image, &dialog, id)) << "control " << id;
  for (const StandardControl& control : kStandardControls) {
    // A hidden control has painted nothing, so the classes that ShowStandardControls hid are left
    // out by the same question.
    if (!LayerDrawsClass(control.className)) continue;
    EXPECT_TRUE(PaintedSomething(image, &dialog, control.id)) << "control " << control.id;
  }
  // Classes that are not drawn are printed and do not fail the test.
  if (!dialog.m_notDrawnYet.empty()) {
    std::string missing;
    for (const auto& name : dialog.m_notDrawnYet) missing += " " + QString::fromStdWString(name).toStdString();
    std::printf("ui_gallery: standard classes the window layer does not draw yet:%s\n", missing.c_str());
  }

  EXPECT_EQ(dialog.m_pngNormal.GetCaption(), CString(English() ? L"Add" : L"增加"));
  CString label;
  dialog.GetDlgItemText(IDC_G_PUSH, label);
  // Both sides come from the same lookup, so this alone would also hold if the table had no entry
  // and both fell back to Chinese. The English check after it rules that out.
  EXPECT_EQ(label, dialog.GetText("IDC_BNT_FINDLOG", L"查询"));
  if (English()) {
    EXPECT_NE(label, CString(L"查询"));
  }
  EXPECT_EQ(dialog.m_nCloseButton, TBaseDialog::kCloseButtonLoaded);
  EXPECT_TRUE(dialog.m_busy.IsRunning());
  EXPECT_TRUE(dialog.m_alarm.IsRunning());
  // The strip named for this box does not exist, so a kept check mark shows that the box works
  // with the built-in bitmap.
  EXPECT_NE(dialog.m_checkBuiltIn.GetCheck(), 0);
  dialog.DestroyWindow();
}

TEST_P(UiGallery, AddEditDialogFromTheProgramsTemplate) {
  FormGallery dialog(GetParam());
  ASSERT_TRUE(dialog.Create(IDD_UPDATE_DLG, nullptr));
  const QImage image = ShowAndSave(dialog, "form");
  ASSERT_FALSE(image.isNull());
  for (const int id : {IDC_BNT_SAVE, IDC_GROUP_FORM, IDC_BTN_CLOSE}) {
    // The close button is checked with the form's own controls, because it comes from the same
    // template and would otherwise show just the background.
    EXPECT_TRUE(PaintedSomething(image, &dialog, id)) << "control " << id;
  }
  EXPECT_EQ(dialog.m_save.GetCaption(), CString(English() ? L"Save" : L"保存"));
  EXPECT_EQ(dialog.m_nCloseButton, TBaseDialog::kCloseButtonLoaded);
  EXPECT_TRUE(dialog.GetDlgItem(IDC_BTN_CLOSE)->IsWindowVisible());
  // The title strip is the skin's, not the dialog's plain background.
  EXPECT_NE(image.pixelColor(image.width() / 2, 20), QColor(0, 34, 93));
  dialog.DestroyWindow();
}

TEST_P(UiGallery, RecordPageShowsItsBusyAnimationAndTranslatedPaging) {
  JobPageGallery page(GetParam());
  ASSERT_TRUE(page.Create(IDD_GALLERY_JOBPAGE, nullptr));
  // The job starts after the dialog is shown, so that the animation is placed on a visible page
  // and gets time for a few frames before the picture is taken.
  const QImage image = ShowAndSave(page, "jobpage", [&page] { page.StartWaitingJob(); });
  ASSERT_FALSE(image.isNull());
  EXPECT_TRUE(page.m_gifPic.IsRunning());
  EXPECT_TRUE(page.m_gifPic.IsWindowVisible());
  EXPECT_TRUE(PaintedSomething(image, &page, CPictureEx::kBusyAnimationId));
  // Around the spinner the animation is transparent: the list's white shows through, not a black square.
  CWnd* list = page.GetDlgItem(IDC_G_PAGE_LIST);
  ASSERT_NE(list, nullptr);
  const auto listBack = static_cast<COLORREF>(list->SendMessage(LVM_GETBKCOLOR));
  const QColor listColour(GetRValue(listBack), GetGValue(listBack), GetBValue(listBack));
  // The animation has to take over the list's background colour itself, and the pixel checks below
  // then confirm that this is what ends up on screen.
  EXPECT_EQ(page.m_gifPic.GetBackdropColor(), listBack);
  CRect busy;
  page.m_gifPic.GetWindowRect(&busy);
  page.ScreenToClient(&busy);
  // Makes sure there is a real area, so that the sample points lie inside it and apart from each
  // other.
  ASSERT_GT(busy.Width(), 20);
  // Four points 2 pixels in from the corners and one in the middle, where the ring of the spinner
  // is hollow. For an area 85 wide the x values are 2, 83 and 42.
  const struct {
    int x, y;
  } around[] = {{2, 2}, {busy.Width() - 2, 2}, {2, busy.Height() - 2}, {busy.Width() - 2, busy.Height() - 2},
                {busy.Width() / 2, busy.Height() / 2}};
  for (const auto& at : around) {
    EXPECT_EQ(image.pixelColor(busy.left + at.x, busy.top + at.y), listColour) << at.x << "," << at.y;
  }
  CString next, count;
  page.GetDlgItemText(IDC_G_PAGE_NEXT, next);
  page.GetDlgItemText(IDC_G_PAGE_COUNT, count);
  EXPECT_EQ(next, page.GetText("IDC_BNT_NEXTPAGE", L"下一页"));
  EXPECT_EQ(count, page.GetText("IDC_PAGE_ALLCOUNT", L"共0页，当前第0页"));
  if (English()) {
    EXPECT_NE(next, CString(L"下一页"));
  }
  // EndJob takes the animation down on the window thread, and Kill then stops the waiting worker.
  // Both come before the window and the page object go, because the worker is still running the
  // page's Thread().
  page.EndJob();
  page.Kill(-1);
  page.DestroyWindow();
}

// Each test above runs once per language. English() takes any value other than en-us as Chinese,
// so a third language would need expected captions of its own.
INSTANTIATE_TEST_SUITE_P(Languages, UiGallery, ::testing::Values(L"zh-cn", L"en-us"));

}  // namespace
