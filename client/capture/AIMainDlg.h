// CAIMainDlg: the AI module page of the main window, a tab page that hosts the face view, the
// person/vehicle/face view, the web capture page and the temperature page, one tab each. Which tabs exist is
// decided on the page's first showing, by "ui.xml" (CAIMainDlg_<class>) and the user's right ("ai" with the
// sub-page's key); the face view is always made (its pane takes captures) even without its tab. The device
// tree's play requests reach the current sub-page through g_pAIMainDlg.
//
// Ownership: the page owns its sub-pages and deletes them in its destructor (face, person/vehicle/face, web,
// temperature). UI thread only; the receive path reaches the panes through FacePane and PersonVehiclePane.
#pragma once

#include <cstdint>

#include "client/MainTabBaseDlg.h"

class CAIFaceMainDlg;
class CAIPVFMainDlg;
class CAIHtmlPVFDlg;
class CTemperatureFilterDlg;
class ICapturePane;

class CAIMainDlg : public CMainTabBaseDlg {
 public:
  CAIMainDlg(CWnd* parent, const wchar_t* language);
  ~CAIMainDlg() override;

  int CreateSubPages() override;
  int CreatePages() override;
  // Plays the device in the current sub-page's video pane (the device tree's double click).
  void PlayDeviceVideo(int64_t deviceId, const CString& name);

  // After the device logged in again: the face and person/vehicle/face views' video windows that show it play it
  // again (same name and stream). Reached by WM_RESTART_DEVICE_PLAYERS with the device id.
  void RestartDevicePlayers(int64_t deviceId);

  ICapturePane* FacePane();
  ICapturePane* PersonVehiclePane();
  ICapturePane* TemperaturePane();

  // Whether "ui.xml" switches the sub-page on, and whether the user holds its right; tests replace them.
  virtual bool SubPageEnabled(const char* className);
  virtual bool SubPageAllowed(const char* subKey);
  // Pumps messages during the start-up; false when the main window asks to stop.
  virtual bool PumpStartUp();

  CAIFaceMainDlg* m_pFaceDlg = nullptr;
  CAIPVFMainDlg* m_pPVFDlg = nullptr;
  CAIHtmlPVFDlg* m_pHtmlDlg = nullptr;
  CTemperatureFilterDlg* m_pTemperatureDlg = nullptr;

 protected:
  afx_msg LRESULT OnRestartDevicePlayers(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  bool EnsureWindow(TBaseDialog* page, UINT templateId, bool pump);
};

class CPlayBase;
// Plays the device again in the video window when the window shows it and is not already playing it on the
// device's current login, on the given stream (below 0: the window's own); true when it asked for the stream.
bool ReplayDeviceVideo(CPlayBase* player, int64_t deviceId, int stream = -1);

// The one AI module page, or null before it is made and after its views are gone.
extern CAIMainDlg* g_pAIMainDlg;
