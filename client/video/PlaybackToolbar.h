// CPlaybackToolbar: the 30-pixel strip of the playback page between the windows and the time bar. Its buttons
// switch between one and four windows and act on the page's selected window (play, stop, step, slower, faster,
// sound); a text shows that window's speed; a check box (shown when "ui.xml" enables it) makes the next playback
// request a search of the camera's own recordings.
//
// Ownership: the page constructs it, creates its window and deletes it. Everything runs on the UI thread.
#pragma once

#include <memory>

#include "core/Lang.h"
#include "BaseClass/PngButton.h"
#include "BaseClass/SkinCheckBox.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdiplus.h"
#include "platform/ui/static.h"

class CPlayBackDlg;

class CPlaybackToolbar : public CDialogEx, public CLang {
  DECLARE_DYNAMIC(CPlaybackToolbar)

 public:
  explicit CPlaybackToolbar(const wchar_t* lang = L"zh-cn");
  ~CPlaybackToolbar() override;

  void UpdateSpeedText();
  void EnablePlayButtons(bool enable);
  bool IsDeviceSearchOn() const;
  int LoadText() override;

  afx_msg void OnLayout1();
  afx_msg void OnLayout4();
  afx_msg void OnPlay();
  afx_msg void OnStop();
  afx_msg void OnStep();
  afx_msg void OnSpeedSlow();
  afx_msg void OnSpeedFast();
  afx_msg void OnSound();
  afx_msg void OnCalendar();

  CPngButton m_buttons[10];
  CStatic m_speed;
  CSkinCheckBox m_deviceSearch;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  DECLARE_MESSAGE_MAP()

 private:
  CPlayBackDlg* Selected() const;

  bool m_bInitialised = false;
  std::unique_ptr<Gdiplus::Image> m_background;
  CBitmap m_cache;  // the background at the client size
  CSize m_cacheSize;
  CBrush m_brush;
};
