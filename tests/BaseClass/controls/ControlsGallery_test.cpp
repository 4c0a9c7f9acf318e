// The gallery of the owner-drawn controls, in Chinese and in English: a sorted report list with red rows, the
// calendar with marked days, the time bar with segments and cursors, both tab strips, the picture static with
// its text, the video window, the schedule grid and the gradient-header list, each saved as PNG under
// gallery/controls_<control>_<language>.png of the build tree for people to look at. The checks make sure each
// control painted what it shows.
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <cstring>

#include "core/Lang.h"
#include "BaseClass/controls/CalendarWnd.h"
#include "BaseClass/controls/ListCtrlCl.h"
#include "BaseClass/controls/ReportCtrl.h"
#include "BaseClass/controls/ShowStaic.h"
#include "BaseClass/controls/VSTab.h"
#include "BaseClass/controls/VideoRecordTimeCtrl.h"
#include "BaseClass/controls/WndCtrl.h"
#include "BaseClass/controls/XListColorCtrl.h"
#include "tests/BaseClass/controls/ControlsHost.h"
#include "tests/support/TestSkin.h"

namespace {

using controlstest::HostWnd;
using controlstest::PixelOf;

// Sample texts of the pages that own these controls, in both languages.
struct Sample {
  // T() picks between the two. The English text is used only when the parameter is exactly en-us;
  // with another language code the Chinese one is shown.
  const wchar_t* zh;
  const wchar_t* en;
};

// The test parameter is the language code, and it does three jobs: it sets g_Lang, it chooses the
// sample texts through T(), and it ends the picture's file name. A typical test builds its control
// in a HostWnd, fills it, calls Save() and then checks pixels of a fresh grab.
class ControlsGallery : public ::testing::TestWithParam<const wchar_t*> {
 protected:
  // Runs once before the first test, so the skin is in place before SetUp() chooses a language.
  static void SetUpTestSuite() { telvane::test::UseTestSkin(); }
  void SetUp() override { g_Lang.SetLanguage(GetParam()); }
  // g_Lang is global and outlives the test, so Chinese is put back for whatever runs next in the
  // same process.
  void TearDown() override { g_Lang.SetLanguage(L"zh-cn"); }

  // The parameter is a bare pointer; wrapping it in std::wstring compares the characters, not the
  // addresses.
  bool English() const { return std::wstring(GetParam()) == L"en-us"; }
  const wchar_t* T(const Sample& s) const { return English() ? s.en : s.zh; }
  CString Lang(const char* key, const wchar_t* zh) { return g_Lang.GetText(key, zh); }

  // Paints everything before the picture is taken. Several tests set fields such as m_nSelected or
  // m_bHighlight directly after the window exists, and the forced redraw of the host with its
  // children brings these onto the screen. The pixel checks after Save() rely on it too.
  void Save(HostWnd& host, const char* control) {
    host.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    ui::testing::PumpFor(30);
    QDir().mkpath(TELVANE_GALLERY_DIR);
    // For the calendar in English this gives controls_calendar_en-us.png, so the two languages
    // never overwrite each other.
    const std::string name = std::string(TELVANE_GALLERY_DIR) + "/controls_" + control + "_" +
                             QString::fromWCharArray(GetParam()).toStdString() + ".png";
    // A failed save is reported without ending the test, so the pixel checks still run.
    EXPECT_TRUE(ui::testing::SaveWindowPng(host.m_hWnd, name)) << name;
  }
};

TEST_P(ControlsGallery, SortedReportListWithRedRows) {
  HostWnd host;
  ASSERT_TRUE(host.CreateHost(560, 220));
  CReportCtrl list;
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 560, 220), &host, 100));
  list.SetExtendedStyle(list.GetExtendedStyle() | LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES);
  const Sample headings[] = {{L"设备名称", L"Device"},
                             {L"IP地址", L"IP address"},
                             {L"通道", L"Channel"},
                             {L"升级进度", L"Progress"},
                             {L"结果", L"Result"}};
  const int widths[] = {130, 130, 70, 100, 110};
  for (int c = 0; c < 5; ++c) list.InsertColumn(c, T(headings[c]), LVCFMT_CENTER, widths[c]);
  struct Row {
    Sample name;
    const wchar_t* ip;
    const wchar_t* channel;
    const wchar_t* progress;
    Sample result;
  } rows[] = {
      {{L"前门", L"Front door"}, L"192.168.1.64", L"A", L"100%", {L"成功", L"Done"}},
      {{L"仓库", L"Warehouse"}, L"192.168.1.9", L"9", L"12%", {L"失败", L"Failed"}},
      {{L"大厅", L"Lobby"}, L"192.168.1.120", L"10", L"1.5%", {L"升级中", L"Updating"}},
      {{L"停车场", L"Car park"}, L"192.168.1.33", L"2", L"0%", {L"失败", L"Failed"}},
      {{L"电梯", L"Lift"}, L"192.168.1.200", L"F", L"57%", {L"升级中", L"Updating"}},
  };
  // Each row is appended empty, and the index InsertItem returns is used for its texts and its
  // colours.
  for (const Row& r : rows) {
    const int i = list.InsertItem(list.GetItemCount(), L"");
    list.SetItemText(i, 0, T(r.name));
    list.SetItemText(i, 1, r.ip);
    list.SetItemText(i, 2, r.channel);
    list.SetItemText(i, 3, r.progress);
    list.SetItemText(i, 4, T(r.result));
    // Compares the English result in both languages, so the same two rows, Warehouse and Car park,
    // turn red in the Chinese run as well.
    if (std::wcscmp(r.result.en, L"Failed") == 0) list.ApplyRowColors(i);
  }
  list.SetCheck(0);
  list.SetCheck(2);
  ASSERT_EQ(list.SetSortable(), 1);
  // Sorts by channel: A, 9, 10, 2 and F must come out with 2 on top and 10 at the bottom. Plain
  // text order would put 10 first; read as hexadecimal, 10 is 16 and comes after F (15).
  ASSERT_TRUE(list.SortItems(2, TRUE));
  EXPECT_EQ(list.GetItemText(0, 2), CString(L"2"));
  EXPECT_EQ(list.GetItemText(4, 2), CString(L"10"));
  Save(host, "report_list");
  CRect cell;
  // After the sort the top row is Car park, a failed one; before it was Front door, which is not
  // red. A red pixel here therefore shows that the colours moved with their row. Three pixels in
  // from the corner keeps clear of the grid lines.
  list.GetSubItemRect(0, 3, LVIR_BOUNDS, cell);
  EXPECT_EQ(PixelOf(ui::testing::Grab(host.m_hWnd), cell.left + 3, cell.top + 3), RGB(255, 0, 0));
}

TEST_P(ControlsGallery, CalendarWithMarkedDays) {
  HostWnd host;
  ASSERT_TRUE(host.CreateHost(300, 260));
  CCalendarWnd calendar(GetParam());
  ASSERT_TRUE(calendar.Create(WS_CHILD | WS_VISIBLE, 0, 0, &host));
  // The colour field is set first and ApplyColors() called after it.
  calendar.m_crBack = RGB(204, 204, 204);
  calendar.ApplyColors();
  calendar.MoveWindow(0, 0, 300, 260);
  // Stops the scan that starts with the window, so that only the days marked below are counted.
  calendar.Kill(-1);
  ASSERT_EQ(calendar.SetDate(COleDateTime(2024, 5, 15, 10, 0, 0)), 1);
  for (int day : {3, 10, 11, 21}) calendar.MarkDay(day);
  Save(host, "calendar");
  EXPECT_EQ(calendar.GetMarkedDayCount(), 4);
  // 1 May 2024 is a Wednesday, so with weeks starting on Monday or Sunday the first cell holds no
  // day of May, and its corner shows the background colour set above.
  EXPECT_EQ(PixelOf(ui::testing::Grab(host.m_hWnd), calendar.m_rcGrid.left + 2, calendar.m_rcGrid.top + 2),
            RGB(204, 204, 204));
}

TEST_P(ControlsGallery, TimeBarWithSegmentsAndCursors) {
  HostWnd host;
  ASSERT_TRUE(host.CreateHost(1090, 140));
  CVideoRecordTimeCtrl bar;
  ASSERT_TRUE(bar.Create(CRect(0, 0, 1090, 140), &host, 200));
  for (int c = 0; c < 4; ++c) {
    CString name;
    // The number is padded to two digits and counts from one: channel 0 gets 01, channel 3 gets
    // 04.
    name.Format(L"%s%02d", Lang("PLAYBACK_TITLE_WND", L"窗口").GetString(), c + 1);
    bar.SetChannelName(c, name);
  }
  const auto at = [](int h, int m, int s) { return _rectime_t{2024, 5, 3, h, m, s, 0}; };
  bar.AddSegment(0, at(0, 0, 0), at(3, 30, 0));
  // Starts only five seconds after the segment before it ends, which gives MergeSegments() a
  // nearly touching pair beside gaps of more than an hour.
  bar.AddSegment(0, at(3, 30, 5), at(6, 0, 0));
  bar.AddSegment(0, at(8, 15, 0), at(12, 40, 0));
  bar.AddSegment(0, at(14, 0, 0), at(23, 59, 59));
  bar.AddSegment(1, at(9, 0, 0), at(11, 0, 0));
  bar.AddSegment(1, at(13, 0, 0), at(18, 30, 0));
  // A whole day without a gap. Channel 3 gets no segments and no cursor, so the picture also has
  // an empty row.
  bar.AddSegment(2, at(0, 0, 0), at(23, 59, 59));
  for (int c = 0; c < 4; ++c) bar.MergeSegments(c);
  for (int i = 0; i < 4; ++i) bar.RebuildBackground();
  bar.SetActive(0, TRUE);
  // Each of the three cursors stands inside a recorded stretch of its channel: 10:30 lies between
  // 8:15 and 12:40.
  bar.SetTimePos(0, 10, 30, 0);
  bar.SetActive(1, TRUE);
  bar.SetTimePos(1, 16, 0, 0);
  bar.SetActive(2, TRUE);
  bar.SetTimePos(2, 2, 15, 0);
  // The hover text checked at the end comes from this move; the pump lets the bar handle it before
  // the picture is taken.
  ui::testing::MouseMove(bar.m_hWnd, CPoint(600, 100));
  ui::testing::PumpFor(10);
  Save(host, "time_bar");
  EXPECT_FALSE(bar.m_strHover.IsEmpty());
}

TEST_P(ControlsGallery, BothTabStrips) {
  HostWnd host;
  ASSERT_TRUE(host.CreateHost(760, 250));
  CVSTab top, left;
  top.m_nOrientation = 1;
  top.m_bShowClose = 1;
  ASSERT_TRUE(top.Create(&host, CRect(0, 0, 0, 0)));
  // Both strips are created with an empty rectangle and get their size only here. The top one
  // covers y 0 to 41, the left one starts at 46.
  top.MoveWindow(0, 0, 760, 42);
  left.m_nOrientation = 0;
  ASSERT_TRUE(left.Create(&host, CRect(0, 0, 0, 0)));
  left.MoveWindow(0, 46, 250, 204);
  const Sample tabs[] = {
      {L"实时视频", L"Live view"}, {L"录像回放", L"Playback"}, {L"抓拍记录", L"Captures"}, {L"报警记录", L"Alarms"}};
  for (const Sample& tab : tabs) top.AddTab(T(tab), nullptr, 0);
  for (int i = 0; i < 3; ++i) left.AddTab(T(tabs[i]), nullptr, 0);
  top.m_nSelected = 1;
  left.m_nSelected = 0;
  Save(host, "tab_strips");
  // The point lies in the top strip, whose second tab is selected.
  EXPECT_EQ(PixelOf(ui::testing::Grab(host.m_hWnd), 150, 5), RGB(40, 40, 40));
}

TEST_P(ControlsGallery, PictureStaticWithText) {
  HostWnd host;
  ASSERT_TRUE(host.CreateHost(352, 288));
  QTemporaryDir dir;
  QImage picture(1920, 1080, QImage::Format_RGB32);
  {
    // The inner block ends the painter before the picture is saved.
    QPainter painter(&picture);
    QLinearGradient sky(0, 0, 0, 1080);
    sky.setColorAt(0, QColor(40, 90, 160));
    sky.setColorAt(1, QColor(200, 220, 240));
    // A new QImage has undefined pixels; this fill covers the whole picture before anything else
    // is drawn.
    painter.fillRect(picture.rect(), sky);
    painter.fillRect(QRect(0, 760, 1920, 320), QColor(70, 110, 60));
    painter.setBrush(QColor(240, 200, 60));
    painter.drawEllipse(QPoint(1500, 250), 120, 120);
  }
  const QString path = dir.filePath("scene.png");
  picture.save(path);
  // Declared after dir and before view, so it outlives the control that gets its address, yet is
  // gone before the temporary folder is removed. A GDI+ bitmap can keep its file open.
  Gdiplus::Bitmap image(path.toStdWString().c_str());
  CShowStaic view;
  ASSERT_TRUE(view.Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 352, 288), &host, 300));
  view.SetImage(&image);
  view.SetText(T({L"正在打开录像文件...", L"Opening the recording..."}));
  Save(host, "picture_static");
  // Scaled to the width of 352, the 1920 x 1080 picture is 198 high. That leaves 90 of the 288
  // rows, 45 above and 45 below, so row 20 is in the black band.
  EXPECT_EQ(PixelOf(ui::testing::Grab(host.m_hWnd), 176, 20), RGB(0, 0, 0)) << "above the picture";
}

TEST_P(ControlsGallery, VideoWindows) {
  HostWnd host;
  ASSERT_TRUE(host.CreateHost(340, 130));
  CWndCtrl first, second;
  ASSERT_TRUE(first.Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(6, 6, 166, 124), &host, 400));
  ASSERT_TRUE(second.Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(174, 6, 334, 124), &host, 401));
  second.m_bHighlight = 1;
  Save(host, "video_window");
  // x = 174 is the very left edge of the second window, so this pixel belongs to the highlight
  // frame.
  EXPECT_EQ(PixelOf(ui::testing::Grab(host.m_hWnd), 174, 60), RGB(255, 0, 0));
}

TEST_P(ControlsGallery, ScheduleGrid) {
  HostWnd host;
  // Room for a 64 pixel name column, 24 hour columns of 26 and 6 to spare; in height, seven rows
  // of 26 and 30 more for the header.
  ASSERT_TRUE(host.CreateHost(64 + 24 * 26 + 6, 7 * 26 + 30));
  CXListColorCtrl grid;
  ASSERT_TRUE(grid.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 64 + 24 * 26 + 6, 7 * 26 + 30), &host, 500));
  grid.SetExtendedStyle(grid.GetExtendedStyle() | LVS_EX_GRIDLINES);
  grid.m_nRowCount = 7;
  // The name column and 24 hours.
  grid.m_nColCount = 25;
  grid.m_nRowHeight = 26;
  grid.InsertColumn(0, L"", LVCFMT_LEFT, 64);
  // Column c stands for hour c - 1, so column 1 is headed 0 and column 24 is headed 23.
  for (int c = 1; c < 25; ++c) grid.InsertColumn(c, std::to_wstring(c - 1).c_str(), LVCFMT_CENTER, 26);
  // One digit per hour from midnight: the first row has 1 from hour 7 to hour 17 and 0 elsewhere.
  const char* kinds[7] = {"000000011111111111000000", "000000011111111111000000", "000000022222222222000000",
                          "000000011111111111000000", "000000011111111111333000", "444444000000000000000555",
                          "444444000000000000000555"};
  // The grid gets bare pointers to these rows as item data. A plain local array declared after the
  // grid would be gone before it; static storage stays valid, and each run fills it anew.
  static char cells[7][25];
  const char* days[7] = {"CALENDARCAPTION_WEEK_1", "CALENDARCAPTION_WEEK_2", "CALENDARCAPTION_WEEK_3",
                         "CALENDARCAPTION_WEEK_4", "CALENDARCAPTION_WEEK_5", "CALENDARCAPTION_WEEK_6",
                         "CALENDARCAPTION_WEEK_7"};
  const wchar_t* zh[7] = {L"一", L"二", L"三", L"四", L"五", L"六", L"日"};
  for (int r = 0; r < 7; ++r) {
    // 25 bytes are the 24 digits and the closing zero.
    std::memcpy(cells[r], kinds[r], 25);
    grid.InsertItem(r, Lang(days[r], zh[r]));
    grid.SetItemData(r, reinterpret_cast<DWORD_PTR>(cells[r]));
  }
  Save(host, "schedule_grid");
  CRect cell;
  // Column 10 is hour 9, where the first row has a 1; the expected blue is the colour of that
  // kind.
  grid.GetSubItemRect(0, 10, LVIR_LABEL, cell);
  EXPECT_EQ(PixelOf(ui::testing::Grab(host.m_hWnd), cell.CenterPoint().x, cell.top + 2), RGB(32, 109, 223));
}

// The header with its default gradient above, and as the pages set it (flat 230,230,230) below.
TEST_P(ControlsGallery, GradientHeaderList) {
  HostWnd host;
  ASSERT_TRUE(host.CreateHost(520, 330));
  CListCtrlCl gradient, flat;
  ASSERT_TRUE(gradient.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 520, 160), &host, 600));
  ASSERT_TRUE(flat.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 170, 520, 330), &host, 601));
  flat.m_Header.m_R = flat.m_Header.m_G = flat.m_Header.m_B = 230;
  flat.m_Header.m_Gradient = 0;
  const Sample headings[] = {{L"报警时间", L"Time"}, {L"设备", L"Device"}, {L"报警类型", L"Alarm"}};
  const Sample alarms[] = {{L"移动侦测", L"Motion"},
                           {L"体温异常", L"High temperature"},
                           {L"区域入侵", L"Intrusion"},
                           {L"移动侦测", L"Motion"}};
  const wchar_t* times[] = {L"2024-05-03 08:12:40", L"2024-05-03 08:15:02", L"2024-05-03 09:01:33",
                            L"2024-05-03 09:47:10"};
  // Both lists go through the same steps, so the pictures differ only by the header fields set
  // above.
  for (CListCtrlCl* list : {&gradient, &flat}) {
    list->m_Header.m_Height = 1.4f;
    list->AddColumnFormat(0, T(headings[0]), 180);
    list->AddColumnFormat(1, T(headings[1]), 140);
    list->AddColumnFormat(2, T(headings[2]), 160);
    list->SetRowHeight();
    for (int i = 0; i < 4; ++i) {
      list->InsertItem(i, times[i]);
      list->SetItemText(i, 1, L"192.168.1.64");
      list->SetItemText(i, 2, T(alarms[i]));
    }
    list->m_ptrListCol.push_back(new stColor{1, -1, RGB(255, 100, 100)});
  }
  Save(host, "gradient_header_list");
  CRect section;
  // This rectangle is relative to the header. The first list sits at the host's origin, so it
  // serves there as it is; the second has the same columns and header height, so adding its top of
  // 170 is enough.
  gradient.m_Header.GetItemRect(0, &section);
  const QImage shown = ui::testing::Grab(host.m_hWnd);
  EXPECT_EQ(PixelOf(shown, section.left + 50, section.top + 10), RGB(91, 119, 155));
  EXPECT_EQ(PixelOf(shown, section.left + 50, 170 + section.top + 10), RGB(230, 230, 230));
}

// Runs each test above once per language. A further value also needs its own texts in Sample and
// T(), or it would show the Chinese ones.
INSTANTIATE_TEST_SUITE_P(Languages, ControlsGallery, ::testing::Values(L"zh-cn", L"en-us"));

}  // namespace
