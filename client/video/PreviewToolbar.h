// CPreviewToolbar: the strip of image buttons along the bottom of the live-view grid: the twelve layouts, full
// screen, stop the current pane, stop all, talk and sound of the current pane, with the status strip at its
// right end. It holds no video state: every button forwards to the grid or the current pane, and the grid tells
// it how to show the sound and talk buttons.
//
// Ownership: owned by the grid (made by InitVideoWnds). UI thread only.
#pragma once

#include <memory>

#include "BaseClass/PngButton.h"
#include "client/video/VideoStateDlg.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdiplus.h"

class CVideoManagerDlg;
class TMemDC;

class CPreviewToolbar : public CDialogEx {
 public:
  static constexpr int kButtonCount = 17;
  static constexpr int kStripWidth = 280;

  explicit CPreviewToolbar(CVideoManagerDlg* grid);
  ~CPreviewToolbar() override;

  // The talk button's picture: "audioon.png" while talk is on, else "audio.png".
  void SetTalkImage(bool on);
  // Sound and talk buttons on or off (third state cell, caption weight 700), repainted.
  void ShowAudioState(bool soundOn, bool talkOn);
  void Relayout();

  CPngButton* Button(UINT id);
  CVideoStateDlg& StateStrip() { return m_state; }

 protected:
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnOK() override {}
  void OnCancel() override;
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnPaint();
  afx_msg void OnSize(UINT type, int cx, int cy);
  DECLARE_MESSAGE_MAP()

 private:
  void OnFullScreen();
  void OnSound();

  CVideoManagerDlg* m_pGrid;
  CPngButton m_buttons[kButtonCount];
  CVideoStateDlg m_state;
  std::unique_ptr<Gdiplus::Image> m_pBackground;
  std::unique_ptr<TMemDC> m_pMemDC;
};
