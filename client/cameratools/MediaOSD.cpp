/*
 * Shows the overlay choices as drop-down lists and a title box and sends them to the checked
 * cameras. The list indices are the data: Choice() copies them into an OsdChoice, BuildOsdBody()
 * checks and adjusts it, and OnSave() shows the adjusted values before it reports a title problem
 * or sends the body. At start the lists are filled first, then the defaults are selected, then the
 * stored state is loaded over them. Which fields are enabled depends on the show list first and on
 * the two position lists after it.
 */
#include "client/cameratools/MediaOSD.h"

#include <algorithm>

#include "BaseClass/DlgStateXml.h"
#include "core/Globals.h"
#include "BaseClass/LangWindowHost.h"
#include "client/cameratools/FixedLayout.h"
#include "client/cameratools/PellanVisionToolsDlg.h"
#include "client/AppServices.h"
#include "platform/ui/dc.h"
#include "platform/win/codepage.h"
#include "resources/resource.h"

namespace {

using tools::Place;
using tools::TextWidth;

}  // namespace

IMPLEMENT_DYNAMIC(CMediaOSD, TBaseDialog)

BEGIN_MESSAGE_MAP(CMediaOSD, TBaseDialog)
ON_BN_CLICKED(IDC_OSD_DEFAULT, OnDefaultParams)
ON_BN_CLICKED(IDC_OSD_SAVE, OnSave)
ON_CBN_SELCHANGE(IDC_OSD_SHOW, OnSelchangeOsdShow)
ON_CBN_SELCHANGE(IDC_OSD_TIMEPOS, OnSelchangeTimePos)
ON_CBN_SELCHANGE(IDC_OSD_TITLEPOS, OnSelchangeTitlePos)
END_MESSAGE_MAP()

CMediaOSD::CMediaOSD(CPellanVisionToolsDlg* parent, const wchar_t* lang)
    : TBaseDialog(IDD_MEDIAOSD_DLG, parent, L"", (InstallLangWindowHost(), lang)), m_pPage(parent) {
  m_nCloseButton = 1;
}

CMediaOSD::~CMediaOSD() = default;

// Empties the list before filling it, so a second call does not append. Selected() later returns
// the index of an entry as its value, so the order of entries must match the numbering in
// OsdBody.h.
void CMediaOSD::Fill(int id, const std::vector<CString>& entries, int selected) {
  SendDlgItemMessage(id, CB_RESETCONTENT);
  for (const CString& entry : entries) {
    SendDlgItemMessage(id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<const wchar_t*>(entry)));
  }
  Select(id, selected);
}

// Gives -1 when nothing is selected; BuildOsdBody() then takes a position as top left and a time
// format as empty.
int CMediaOSD::Selected(int id) { return static_cast<int>(SendDlgItemMessage(id, CB_GETCURSEL)); }

void CMediaOSD::Select(int id, int entry) { SendDlgItemMessage(id, CB_SETCURSEL, static_cast<WPARAM>(entry)); }

BOOL CMediaOSD::OnInitDialog() {
  TBaseDialog::OnInitDialog();
  // The edit box counts characters while the limit is in bytes: 180 Chinese characters would take
  // 360 bytes in code page 936, so BuildOsdBody() still checks the converted length.
  SendDlgItemMessage(IDC_OSD_TITLE, EM_LIMITTEXT, kOsdTitleMaxBytes);
  SetItemText(IDC_OSD_HEADER, "IDS_STR_ZH_CN_MEDIA_TIMEANDTITLE", L"时间和标题设置");
  SetItemText(IDC_OSD_GROUP, "IDS_STR_ZH_CN_MEDIA_TIMEANDTITLE", L"时间和标题设置");
  SetItemText(IDC_OSD_SHOWLABEL, "IDS_STR_ZH_CN_OSD_TIPS1", L"OSD显示");
  SetItemText(IDC_OSD_EXTRALABEL, "IDS_STR_ZH_CN_OSD_TIPS2", L"叠加附加信息");
  SetItemText(IDC_OSD_TIMEPOSLABEL, "IDS_STR_ZH_CN_OSD_TIPS3", L"时间位置");
  SetItemText(IDC_OSD_FORMATLABEL, "IDS_STR_ZH_CN_OSD_TIPS4", L"时间显示格式");
  SetItemText(IDC_OSD_TITLEPOSLABEL, "IDS_STR_ZH_CN_OSD_TIPS5", L"标题位置");
  SetItemText(IDC_OSD_TITLELABEL, "IDS_STR_ZH_CN_OSD_LONGTITLE", L"标题内容(多行用^分隔)");
  SetItemText(IDC_OSD_DEFAULT, "IDS_STR_ZH_CN_DEFAULT", L"默认参数");
  SetItemText(IDC_OSD_SAVE, "IDS_STR_ZH_CN_SAVE", L"保存");
  Fill(IDC_OSD_SHOW, {GetText("IDS_STR_ZH_CN_DISABLE", L"禁用"), GetText("IDS_STR_ZH_CN_ENABLE", L"启用")}, 0);
  // In the order of the position numbers: 0 top left, 1 top right, 2 bottom left, 3 bottom right,
  // and last 4, which is kOsdHidden.
  const std::vector<CString> positions = {
      GetText("IDS_STR_ZH_CN_OSD_TIPS7", L"左上"), GetText("IDS_STR_ZH_CN_OSD_TIPS8", L"右上"),
      GetText("IDS_STR_ZH_CN_OSD_TIPS9", L"左下"), GetText("IDS_STR_ZH_CN_OSD_TIPS10", L"右下"),
      GetText("IDS_STR_OSD_DISABLE", L"不显示")};
  Fill(IDC_OSD_TIMEPOS, positions, 0);
  Fill(IDC_OSD_TITLEPOS, positions, 0);
  Fill(IDC_OSD_EXTRA,
       {GetText("IDS_STR_ZH_CN_OLINFO_TIPS1", L"无"), GetText("IDS_STR_ZH_CN_OLINFO_TIPS2", L"附加信息1"),
        GetText("IDS_STR_ZH_CN_OLINFO_TIPS3", L"附加信息2"), GetText("IDS_STR_ZH_CN_OLINFO_TIPS4", L"附加信息3")},
       0);
  std::vector<CString> formats;
  // Filled from the same array that BuildOsdBody() indexes, so the list entry and the format sent
  // cannot drift apart.
  for (const char* format : kOsdTimeFormats) formats.emplace_back(win::AnsiToWide(format).c_str());
  Fill(IDC_OSD_FORMAT, formats, 0);
  Relayout();
  OnDefaultParams();
  const CString title = GetText("IDD_DLG_MEDIA_OSD", L"时间与标题修改");
  SetWindowText(title);
  LoadSkinImage(L"titlebg.png", kSkinTitleStrip, 40);
  SetTitle(title, RGB(255, 255, 255));
  SetCloseButton();
  Relayout();
  // The name is appended without a separator, so g_strProgramDir has to end with one for the file
  // to land in that folder.
  m_strStateFile = win::WideToAnsi(static_cast<const wchar_t*>(g_strProgramDir)) + "defosd.xml";
  // Loaded after OnDefaultParams(); the other way round the defaults would overwrite the stored
  // choices.
  CDlgStateXml(m_strStateFile.c_str()).LoadDialog(this);
  return TRUE;
}

BOOL CMediaOSD::PreTranslateMessage(MSG* msg) {
  // Swallowed here, so neither key reaches the dialog's standard handling, where Enter means OK
  // and Escape means Cancel.
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) return TRUE;
  return TBaseDialog::PreTranslateMessage(msg);
}

void CMediaOSD::OnSize(UINT type, int cx, int cy) {
  TBaseDialog::OnSize(type, cx, cy);
  // A size message can arrive while the window is still being made; the save button's presence
  // stands for the controls being there.
  if (GetDlgItem(IDC_OSD_SAVE) != nullptr) Relayout();
}

void CMediaOSD::OnLButtonDown(UINT flags, CPoint point) {
  if (CWnd* header = GetDlgItem(IDC_OSD_HEADER)) header->SetFocus();
  TBaseDialog::OnLButtonDown(flags, point);
}

// Every position is counted from x and y, which carry the scroll offset. The width and height
// passed in are ignored because the layout is fixed.
int CMediaOSD::LayoutScrolled(int x, int y, int, int) {
  CWnd* header = GetDlgItem(IDC_OSD_HEADER);
  if (header == nullptr || GetDlgItem(IDC_OSD_SAVE) == nullptr) return 0;
  // Below the 40-pixel title bar, 5 pixels in from every side.
  x += 5;
  y += 40 + 5;
  Place(this, IDC_OSD_HEADER, x + 30, y, TextWidth(header) + 350, 18);
  Place(this, IDC_OSD_SEPARATOR, x, y + 20, 772, 1);
  Place(this, IDC_OSD_GROUP, x, y + 25, 625, 175);
  const int rows[][2] = {{IDC_OSD_SHOWLABEL, IDC_OSD_SHOW},         {IDC_OSD_EXTRALABEL, IDC_OSD_EXTRA},
                         {IDC_OSD_TIMEPOSLABEL, IDC_OSD_TIMEPOS},   {IDC_OSD_FORMATLABEL, IDC_OSD_FORMAT},
                         {IDC_OSD_TITLEPOSLABEL, IDC_OSD_TITLEPOS}, {IDC_OSD_TITLELABEL, IDC_OSD_TITLE}};
  constexpr int kLabelHeight = 18;  // a line of the dialog font with its descenders
  for (int i = 0; i < 6; ++i) {
    // With an origin of 0, 0 the margins make y 45, so the rows start at 90, 115 and so on to 215;
    // the last ends at 235, inside the group that ends at 245.
    const int rowY = y + 45 + 25 * i;
    Place(this, rows[i][0], x + 10, rowY + (20 - kLabelHeight) / 2, 225, kLabelHeight);
    Place(this, rows[i][1], x + 235, rowY, 380, 20);
  }
  // The buttons end at the fields' right edge, each as wide as its text needs.
  constexpr int kButtonInset = 16;
  CWnd* defaults = GetDlgItem(IDC_OSD_DEFAULT);
  CWnd* save = GetDlgItem(IDC_OSD_SAVE);
  // A text 100 pixels wide gives a button of 116; one of 50 would give 66 and is raised to 80.
  const int saveWidth = save != nullptr ? std::max(80, TextWidth(save) + kButtonInset) : 80;
  const int defaultWidth = defaults != nullptr ? std::max(80, TextWidth(defaults) + kButtonInset) : 80;
  Place(this, IDC_OSD_SAVE, x + 610 - saveWidth, y + 205, saveWidth, 22);
  // Counted leftwards from the save button: with widths of 80 and 116, save starts at x + 530 and
  // this one at x + 394.
  Place(this, IDC_OSD_DEFAULT, x + 610 - saveWidth - 20 - defaultWidth, y + 205, defaultWidth, 22);
  // The 5-pixel inset plus the group's width of 625.
  m_nContentWidth = 630;
  m_nContentHeight = 230;
  return 0;
}

void CMediaOSD::OnDefaultParams() {
  // The values come from the member initialisers of OsdChoice, so a default is changed there and
  // not here.
  const OsdChoice defaults;
  Select(IDC_OSD_SHOW, defaults.enable);
  Select(IDC_OSD_EXTRA, defaults.extra);
  Select(IDC_OSD_TIMEPOS, defaults.timePos);
  Select(IDC_OSD_FORMAT, defaults.format);
  Select(IDC_OSD_TITLEPOS, defaults.titlePos);
  SetDlgItemText(IDC_OSD_TITLE, defaults.title);
  // Selecting by message sends no change notification, so the enabling is brought up to date by
  // hand, after the positions it reads are set.
  OnSelchangeOsdShow();
}

void CMediaOSD::OnSelchangeOsdShow() {
  const bool on = Selected(IDC_OSD_SHOW) != 0;
  for (int id : {IDC_OSD_EXTRA, IDC_OSD_TIMEPOS, IDC_OSD_FORMAT, IDC_OSD_TITLEPOS, IDC_OSD_TITLE}) {
    GetDlgItem(id)->EnableWindow(on);
  }
  // With the overlay off the two handlers below must not run, since they would enable the format
  // and the title again. With it on they narrow the general enabling by the positions.
  if (!on) return;
  OnSelchangeTimePos();
  OnSelchangeTitlePos();
}

void CMediaOSD::OnSelchangeTimePos() {
  GetDlgItem(IDC_OSD_FORMAT)->EnableWindow(Selected(IDC_OSD_TIMEPOS) != kOsdHidden);
}

void CMediaOSD::OnSelchangeTitlePos() {
  GetDlgItem(IDC_OSD_TITLE)->EnableWindow(Selected(IDC_OSD_TITLEPOS) != kOsdHidden);
}

// Reads disabled fields too, so a choice made before the overlay was switched off still goes into
// the body.
OsdChoice CMediaOSD::Choice() {
  OsdChoice choice;
  choice.enable = Selected(IDC_OSD_SHOW);
  choice.extra = Selected(IDC_OSD_EXTRA);
  choice.timePos = Selected(IDC_OSD_TIMEPOS);
  choice.format = Selected(IDC_OSD_FORMAT);
  choice.titlePos = Selected(IDC_OSD_TITLEPOS);
  GetDlgItemText(IDC_OSD_TITLE, choice.title);
  return choice;
}

void CMediaOSD::OnSave() {
  if (!AppServices().HasRight("syscfg", "devupgrade")) {
    ShowMessage(GetText("TOOLS_TIP_NORIGHT", L"您没有配置设备的权限"), g_strMsgTitle);
    return;
  }
  OsdChoice choice = Choice();
  std::string body;
  const OsdCheck check = BuildOsdBody(&choice, &body);
  // On this result the choice is unchanged, so there is nothing to write back to the controls.
  if (check == OsdCheck::kPositionConflict) {
    ShowMessage(GetText("IDS_STR_ZH_CN_MSG_TIPS42", L"时间和标题不能在同一行"), g_strMsgTitle);
    return;
  }
  // Written back before the title results are handled, so the user sees the text that was judged:
  // half-width characters, and with the overlay off the positions that replaced conflicting ones.
  Select(IDC_OSD_TIMEPOS, choice.timePos);
  Select(IDC_OSD_TITLEPOS, choice.titlePos);
  SetDlgItemText(IDC_OSD_TITLE, choice.title);
  if (check == OsdCheck::kTitleTooLong) {
    CString text = GetText("IDS_STR_MAXINPUT_TITLE_INFO", L"最多可以输入{max_char}个字节，一个中文为二个字节。");
    // Has to follow kOsdTitleMaxBytes, which is the limit actually tested.
    text.Replace(L"{max_char}", L"180");
    ShowMessage(text, g_strMsgTitle);
    return;
  }
  if (check == OsdCheck::kTitleNotSendable) {
    ShowMessage(GetText("IDS_ERROR_TITLE_CODEPAGE", L"标题中有摄像机无法显示的字符，请换用其它字符"), g_strMsgTitle);
    return;
  }
  m_pPage->m_model.BatchWriteAUXString(m_pPage->CheckedSerials(), "SYSTEM_CONFIG_SET_MESSAGE", "525", body.c_str(),
                                       GetText("IDS_TIP_MODIFY_TITILEINFO", L"修改标题"));
  // Reached after the batch call alone; a refused choice returns earlier and leaves the stored
  // state as it was.
  CDlgStateXml(m_strStateFile.c_str()).SaveDialog(this);
}

void CMediaOSD::OnDestroy() {
  delete m_pMemDC;
  m_pMemDC = nullptr;
  TBaseDialog::OnDestroy();
}
