// CAlarmVideoDlg: the alarm pop-up of one camera: above, a video pane with the alarm picture or the camera's
// live sub stream; below, that camera's alarms shown in this window, newest first, with buttons to handle the
// selected alarm and to close the window. Its title is the camera's name. A double click makes it cover the
// desktop with the video over the whole window, another one brings it back.
//
// Ownership: CAlarmWindows keeps at most one per camera and owns it; closing asks it to take this window out of its
// map, and it deletes the window once the closing handler has returned. Window thread only.
#pragma once

#include <json/json.h>

#include <cstdint>

#include "BaseClass/TBaseDialog.h"
#include "BaseClass/controls/ListCtrlCl.h"

class CAlarmWindows;
class CPlayBase;

class CAlarmVideoDlg : public TBaseDialog {
  DECLARE_DYNAMIC(CAlarmVideoDlg)

 public:
  static constexpr UINT kTemplateId = 268;
  static constexpr COLORREF kNewRowColour = RGB(255, 100, 100);

  CAlarmVideoDlg(CWnd* parent, const wchar_t* lang, CAlarmWindows* windows);
  ~CAlarmVideoDlg() override;

  BOOL OnInitDialog() override;
  int LoadText() override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC* dc) override;
  void OnLButtonDown(UINT flags, CPoint point) override;

  void ShowAlarmPicture(int64_t deviceId, const CString& name, const CString& picture);
  // Plays the camera's sub stream; the video already playing for that camera keeps running. Without the right
  // to preview video the window keeps its rows and pictures and starts nothing.
  void PlayAlarmVideo(int64_t deviceId, const CString& name);
  void AddAlarmMessage(const Json::Value& message, const CString& picture);
  void PlaceVideo();
  void PlaceButtons();
  void ToggleDesktop();
  afx_msg void OnHandleAlarm();
  afx_msg void OnCloseWindow();

  // The handling dialog and the question; tests replace them.
  virtual INT_PTR RunFeedback(int64_t alarmId, const CString& description, int kind);
  virtual int Ask(const CString& text);
  virtual void Tell(const CString& text);
  virtual bool MayPlayVideo();

  CPlayBase* Player() const { return m_pPlayer; }
  int64_t DeviceId() const { return m_nDeviceId; }
  const CString& DeviceName() const { return m_strDeviceName; }
  int Handled() const { return m_bHandled; }
  bool CoversDesktop() const { return m_bDesktop != 0; }

  CListCtrlCl m_list;
  int m_bReady = 0;
  int m_bDesktop = 0;
  CRect m_rcSaved;
  CPlayBase* m_pPlayer = nullptr;
  int64_t m_nDeviceId = 0;
  CString m_strDeviceName;
  int m_bHandled = 0;
  CAlarmWindows* m_pWindows;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  void OnCancel() override { OnCloseWindow(); }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  DECLARE_MESSAGE_MAP()

 private:
  void SetCameraTitle(int64_t deviceId, const CString& name);
};
