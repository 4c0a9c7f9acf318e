// CAICFGConsTepmDlg: the black-body reference page of the device tabs: the camera's constant-temperature
// reference (block "ConstantTemperature", commands 2120 / 2121): the correction switch, the black body's
// temperature and its rectangle in pixels of the sub stream, typed or drawn with the mouse on a live preview of
// that stream. A rectangle is drawn by one press, drag and release; the Select button arms the next one (the
// first one after the page is made needs no arming). The rectangle is not normalised: drawn from right to left
// it is sent with Left above Right.
#pragma once

#include <memory>

#include "client/devices/TempConfigModel.h"
#include "client/devices/pages/TempConfigPage.h"
#include "client/video/VideoDlg.h"

class CAICFGConsTepmDlg : public CTempConfigPage, public IMouseEventHandle {
  DECLARE_DYNAMIC(CAICFGConsTepmDlg)

 public:
  static constexpr int kGetCommand = 2120;
  static constexpr int kSetCommand = 2121;

  CAICFGConsTepmDlg(CWnd* parent, const wchar_t* language);
  ~CAICFGConsTepmDlg() override;

  BOOL OnInitDialog() override;
  int LoadText() override;
  int Relayout() override;
  void OnDestroy() override;
  // A message of the preview pane (its window or its video window); draws the rectangle while armed.
  void OnMouseEvent(MSG* msg, int paneIndex) override;

  afx_msg void OnSave();
  afx_msg void OnSelect();
  // The block the save sends, with the edits clamped and rewritten.
  std::string CollectBody();

  CVideoDlg* Preview() const { return m_pPane.get(); }
  int DrawingState() const { return m_drawing.State(); }
  // The corners last drawn on the preview (video pixels): left, top = first corner; right, bottom = second.
  CRect BoxShown() const { return m_rcBox; }

 protected:
  DevicePage TabPage() const override { return kDevBlackBodyPage; }
  void ApplyReply(const std::map<std::string, std::string>& attributes) override;
  void BeforeRequest() override;
  CPoint BusyPlace(bool saving) override { return CPoint(600, m_nBusyY); }
  DECLARE_MESSAGE_MAP()

 private:
  void DrawBox(int left, int top, int right, int bottom);

  std::unique_ptr<CVideoDlg> m_pPane;
  BoxDrawing m_drawing;
  int m_nBusyY = 350;
  int m_nCameraEnable = 0;  // the camera's Enable, sent back unchanged while the combo shows none of its entries
  CRect m_rcBox;
};
