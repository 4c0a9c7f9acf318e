// CTabDlg: the main navigation bar, the 80-pixel band across the top of the main window. It draws the
// application title, the logged-in user and a clock, shows one button for each main page that ui.xml enables
// and the user's rights allow (a click switches the main window's page), the system buttons (settings menu,
// minimise, maximise or restore, close), and the animated alarm picture with the number of pending alarms.
// Pressing its top 40 pixels moves the main window.
//
// Ownership: a child of the main window, created with its pages. It serves the pending-alarm store (the alarm
// writer adds to it, the alarm list copies and clears it, the alarm windows remove handled alarms); the store
// itself lives with the receive paths, which the alarm writer is built on before the bar exists.
// Threads: UI thread only. The alarm writer never calls the bar: it posts WM_ALARM_BADGE to the main window,
// which calls UpdateAlarmCount here. The alarm picture's overlay text is set under the picture's own lock.
#pragma once

#include <memory>
#include <vector>

#include "core/Lang.h"
#include "BaseClass/PictureEx.h"
#include "BaseClass/PngButton.h"
#include "BaseClass/TMemDC.h"
#include "platform/ui/dialog.h"
#include "resources/resource.h"

class CPendingAlarmStore;

// One page button of the bar: its ui.xml switches, right key, page index, picture and caption.
struct _TAB_BUTTON {
  int id;
  const char* feature;   // sub key under "CRanvikClientDlg"
  const char* feature2;  // a second switch that also enables it, or null
  const char* right;
  int pageIndex;
  const wchar_t* picture;
  const char* textKey;
  const wchar_t* text;
};

class CTabDlg : public CDialogEx, public CLang {
 public:
  CTabDlg(CWnd* parent, const wchar_t* language, CPendingAlarmStore* pending = nullptr);
  ~CTabDlg() override;

  // The page buttons in the order of the row.
  static const std::vector<_TAB_BUTTON>& Buttons();
  // The x of each of n buttons in a row of the given width: the first (n + 1) / 2 from the left, the rest
  // closing the row 15 pixels before the right edge.
  static std::vector<int> RowPositions(int count, int width);
  // The caption size from its language text: 9 to 32, anything else 18.
  static int CaptionFontSize(const CString& text);

  // 0, -1 without a window, -2 before the playback button exists.
  int LayoutButtons();
  void RedrawBar();
  void SetActiveButton(CPngButton* button);
  // Brings the badge in line with the pending alarms (UI thread).
  void UpdateAlarmCount();
  // 0 removed (the alarm list is shown again), -1 not pending.
  int RemovePendingAlarm(int64_t alarmId);
  CPendingAlarmStore* PendingAlarms() { return m_pPending; }

  int LoadText() override;

  CPngButton* FindButton(int id);
  CPictureEx m_alarmPicture;
  int m_nBadgeCount = 0;
  CString m_strBadge;  // the text the badge shows ("" while hidden)
  CPngButton* m_pActiveButton = nullptr;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}
  BOOL PreTranslateMessage(MSG* msg) override;
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnDestroy();
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnPageButton(int id);
  void OnSystemButton(int id);
  DECLARE_MESSAGE_MAP()

 private:
  void RenderBar(CDC* dc, const CRect& client);
  void DrawClock(CDC* dc, const CRect& client);
  bool PageButtonShown(const _TAB_BUTTON& button) const;
  CFont* TextFont();

  struct PageButton {
    const _TAB_BUTTON* info;
    std::unique_ptr<CPngButton> button;
  };
  std::vector<PageButton> m_pageButtons;
  CPngButton m_btnMenu;
  CPngButton m_btnMax;
  CPngButton m_btnRestore;
  CPngButton m_btnClose;
  CPngButton m_btnMin;
  int m_bSysButtons = 0;
  std::unique_ptr<TMemDC> m_pBar;
  CFont m_textFont;
  bool m_bTextFont = false;
  CPendingAlarmStore* m_pPending;
};
