// CAuxPtzDlg: the camera tools' PTZ and IR-cut test. It shows the selected camera's live video, sends pan, tilt,
// zoom and iris commands to every checked camera of the page, switches the selected camera's IR-cut filter, and
// runs two timed jobs on the checked cameras: a recorded list of PTZ steps and an IR-cut switching loop
// (CPtzStepJobs). The page opens it modally with the selected camera's record in m_device.
//
// Threads: the worker (CThreadClass) only times a job and posts WM_AUXPTZ_STEP with its run number; every send
// happens on the UI thread. The stream's packets reach the preview (CToolsPreview) on the SDK's thread. Closing stops
// the worker, then the stream; a step's stop command that the worker could not hand over is sent on the way out.
// The UI thread never waits for a job that may be waiting for it: a job started while the stopped one is still
// handing over its last stop starts when that one's end arrives, and an older run's end changes no button.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "BaseClass/TBaseDialog.h"
#include "core/ThreadClass.h"
#include "client/cameratools/PtzStepJobs.h"
#include "client/SearchDeviceInfo.h"
#include "client/cameratools/ToolsPreview.h"
#include "platform/ui/listctrl.h"

class CPellanVisionToolsDlg;

constexpr UINT WM_AUXPTZ_STEP = WM_USER + 2;

class CAuxPtzDlg : public TBaseDialog, public CThreadClass {
  DECLARE_DYNAMIC(CAuxPtzDlg)

 public:
  CAuxPtzDlg(CPellanVisionToolsDlg* parent, const wchar_t* lang);
  ~CAuxPtzDlg() override;

  BOOL OnInitDialog() override;
  void OnDestroy() override;
  int LoadText() override;
  void PlaceTexts();
  int Thread() override;

  // Button handlers.
  void OnPtzButton(UINT id);
  void OnStartAudio();
  void OnStopSound();
  void OnIrCutDay();
  void OnIrCutNight();
  void OnAddStep();
  void OnDeleteStep();
  void OnStartIrCutLoop();
  void OnStartStepRun();

  _SEARCH_DEVICE_INFO m_device;
  int m_nAllCount = 0;
  int m_nInterval = 0;
  int m_nJobMode = 0;  // 0 none yet, 1 IR-cut loop, 2 PTZ step run
  int m_nPendingMode = 0;      // a job asked for while the stopped one was still ending (UI thread)
  std::atomic<int> m_nRun{0};  // the number of the newest job; each posted step carries its job's number
  std::string m_strLastPtz;
  CListCtrl m_stepList;
  CPtzStepJobs m_jobs;
  // The jobs' waits (ms, slice) -> false on a stop request; tests install a clock of their own.
  std::function<bool(int ms, int stepMs)> m_wait;
  // The selected camera's live video (the page's preview helper).
  CToolsPreview m_preview;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  afx_msg LRESULT OnJobStep(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  void RebuildSteps();
  void StartJob(int mode);
  // Starts the job at once (UI thread; no body that could wait for this thread is left).
  void RunJob(int mode);
  // Sending to cameras needs the device-configuration right: false, with the tools page's message, without it.
  bool MaySend();
  // Button texts and enabling of the job buttons: idle, or while the job of the mode runs.
  void ShowJobButtons(int runningMode);

  CPellanVisionToolsDlg* m_pPage;
  std::atomic<bool> m_bClosing{false};
};
