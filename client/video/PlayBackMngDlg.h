// CPlayBackMngDlg: the main window's playback tab. It owns the four playback windows (channels 0 to 3), the
// 24-hour time bar with a channel per window and the playback toolbar; it lays the windows out two by two or
// one alone, keeps the selected window, shows one window alone on a double click, hands the bar's picks to the
// window of the picked channel and stops every window when it is destroyed. g_pPlayBackMngDlg leads to it.
//
// Ownership: made by the main window's page creation; the windows, the bar and the toolbar are its own.
// Everything runs on the UI thread; the windows' workers reach the bar under its lock only.
#pragma once

#include <memory>

#include "BaseClass/TBaseDialog.h"
#include "BaseClass/controls/VideoRecordTimeCtrl.h"
#include "client/video/PlayBackDlg.h"

class CPlaybackToolbar;

class CPlayBackMngDlg : public TBaseDialog {
  DECLARE_DYNAMIC(CPlayBackMngDlg)

 public:
  static constexpr int kWindows = 4;
  static constexpr int kTimeBarHeight = 140;
  static constexpr int kToolbarHeight = 30;

  CPlayBackMngDlg(CWnd* parent, const wchar_t* lang);
  ~CPlayBackMngDlg() override;

  int CreateToolbar();
  void SetLayout(int n);
  void SelectWindow(int index);
  void ToggleMaximize(int index);
  // The device tree's double click (screen null: the selected window) and drop (the window under the point,
  // which becomes the selected one). -1 when no window takes it.
  int SearchDevice(const POINT* screen, int64_t deviceId, const CString& name);

  CPlayBackDlg* Window(int index) { return &m_windows[index]; }
  CPlayBackDlg* SelectedWindow() { return &m_windows[m_nSelected]; }
  CPlaybackToolbar* Toolbar() const { return m_pToolbar.get(); }
  CVideoRecordTimeCtrl& TimeBar() { return m_timeBar; }
  int ShownCount() const { return m_nShown; }
  int Layout() const { return m_nLayout; }
  bool Maximised() const { return m_bMaximised; }

  BOOL OnInitDialog() override;
  // A change of language reaches the panes, the toolbar and the time bar's channel names.
  int LoadText() override;
  void NameChannels();
  void OnSize(UINT type, int cx, int cy) override;
  void OnDestroy() override;
  int InitLayout() override;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  CRect VideoArea() const;
  void PlaceWindow(int index, const CRect& rect);

  CPlayBackDlg m_windows[kWindows];
  int m_nShown = 4;
  bool m_bInitialised = false;
  int m_nLayout = 4;
  int m_nSelected = 0;
  bool m_bMaximised = false;
  CVideoRecordTimeCtrl m_timeBar;
  std::unique_ptr<CPlaybackToolbar> m_pToolbar;
};

extern CPlayBackMngDlg* g_pPlayBackMngDlg;
