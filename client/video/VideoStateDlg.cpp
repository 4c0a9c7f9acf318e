/*
 * Draws a fixed strip of six counters over a skin picture. A table ties each counter's position,
 * language key and default text to the member that holds its number, and painting walks that
 * table. The numbers are read at paint time, so a changed counter shows only after the strip is
 * invalidated.
 */
#include "client/video/VideoStateDlg.h"

#include "core/Globals.h"
#include "client/video/VideoText.h"
#include "platform/ui/dc.h"
#include "resources/resource.h"

namespace {

constexpr int kWidth = 280;
constexpr int kHeight = 40;
constexpr COLORREF kTextColor = RGB(101, 198, 231);

struct Counter {
  int top;
  int left;
  const char* key;
  const wchar_t* text;
  // A pointer to member, so one constant table serves any instance; CounterText applies it to its
  // own object.
  int CVideoStateDlg::*value;
};
// Row by row, left to right.
const Counter kCounters[] = {
    {3, 31, "VIDEOSTADLG_CNTFORMAT", L"正常({cnt})", &CVideoStateDlg::m_nNormal},
    {3, 124, "VIDEOSTADLG_LSFORMAT", L"队列({cnt})", &CVideoStateDlg::m_nQueue},
    {3, 215, "VIDEOSTADLG_OFFFORMAT", L"离线({cnt})", &CVideoStateDlg::m_nOffline},
    {18, 31, "VIDEOSTADLG_FACEFORMAT", L"人脸({cnt})", &CVideoStateDlg::m_nFace},
    {18, 124, "VIDEOSTADLG_REGCNTFMT", L"识别({cnt})", &CVideoStateDlg::m_nRecognised},
    {18, 215, "VIDEOSTADLG_ALARMFORMAT", L"告警({cnt})", &CVideoStateDlg::m_nAlarm},
};

}  // namespace

BEGIN_MESSAGE_MAP(CVideoStateDlg, CDialogEx)
ON_WM_ERASEBKGND()
ON_WM_PAINT()
END_MESSAGE_MAP()

CVideoStateDlg::CVideoStateDlg() : CDialogEx(IDD_VIDEOSTATE_DLG, nullptr) {
  // A picture that fails to load reports width 0, and OnPaint then fills a plain colour instead.
  m_pBackground = std::make_unique<Gdiplus::Image>((g_strSkinDir + L"screen_split\\state.png").GetString());
  // The size is in tenths of a point: 90 is 9 points.
  m_font.CreatePointFont(90, L"宋体");
}

CVideoStateDlg::~CVideoStateDlg() = default;

BOOL CVideoStateDlg::OnInitDialog() {
  CDialogEx::OnInitDialog();
  SetWindowPos(nullptr, 0, 0, kWidth, kHeight, SWP_NOZORDER);
  return TRUE;
}

// Row must be 0 or 1 and column 0 to 2, as the index is not checked. Row 1, column 2 gives entry
// 5, the alarm counter; with m_nAlarm at 7 the text ends in "(7)".
CString CVideoStateDlg::CounterText(int row, int column) const {
  const Counter& counter = kCounters[row * 3 + column];
  CString text = VideoText(counter.key, counter.text);
  CString number;
  number.Format(L"%d", this->*counter.value);
  text.Replace(L"{cnt}", number);
  return text;
}

// Reports the background as done, because OnPaint covers the whole client area; erasing first
// would only flicker.
BOOL CVideoStateDlg::OnEraseBkgnd(CDC*) { return TRUE; }

void CVideoStateDlg::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  if (m_pBackground && m_pBackground->GetWidth() > 0) {
    Gdiplus::Graphics graphics(dc.GetSafeHdc());
    graphics.DrawImage(m_pBackground.get(), 0, 0, client.Width(), client.Height());
  } else {
    dc.FillSolidRect(&client, RGB(0, 34, 93));
  }
  dc.SetTextColor(kTextColor);
  dc.SetBkMode(TRANSPARENT);
  CFont* old = dc.SelectObject(&m_font);
  for (int i = 0; i < 6; ++i) {
    CRect area(kCounters[i].left, kCounters[i].top, client.right, client.bottom);
    dc.DrawText(CounterText(i / 3, i % 3), &area, DT_LEFT | DT_TOP | DT_SINGLELINE);
  }
  // The DC must not keep m_font selected, so its former font goes back before the DC is released.
  dc.SelectObject(old);
}
