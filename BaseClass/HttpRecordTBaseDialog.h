// CHttpRecordTBaseDialog: a TBaseDialog with a job thread of its own. A page sets m_nJobKind and m_jobParams,
// calls StartJob (busy animation, time-out timer, thread), its Thread body does the work and ends with
// PostJobResult, and the JSON result comes back on the window thread through OnJobResult. A job that times
// out gets {"code":-10090901,"message":"time out"} instead, and its own late result (flag 0) is dropped.
#pragma once

#include <json/json.h>

#include <atomic>
#include <string>

#include "core/AppMessages.h"
#include "BaseClass/PictureEx.h"
#include "BaseClass/TBaseDialog.h"
#include "core/ThreadClass.h"

// The job time-out timer and the result it gives.
constexpr UINT_PTR kJobTimeoutTimerId = 101;
constexpr const char* kJobTimeoutResult = "{\"code\":-10090901,\"message\":\"time out\"}";

class CHttpRecordTBaseDialog : public TBaseDialog, public CThreadClass {
  DECLARE_DYNAMIC(CHttpRecordTBaseDialog)

 public:
  static constexpr int kBusyAnimationSize = 85;
  static constexpr int kJobStackBytes = 64000;

  CHttpRecordTBaseDialog(UINT templateId, CWnd* parent, const wchar_t* skinImage, const wchar_t* lang);
  // Pages stop their job in their own destructor; this one waits for a body that is still running.
  ~CHttpRecordTBaseDialog() override;

  // The busy animation and the time-out timer, then the thread unless it runs. 0.
  virtual int StartJob(int timeoutSec, int top, int left);
  // The busy animation and the time-out timer armed again for a job that runs (or has just ended); never starts
  // the thread. 0.
  int RearmJob(int timeoutSec, int top, int left);
  virtual int EndJob();
  virtual int OnJobIdle();
  // Called by the job body on the job thread; -1 when a stopped or timed-out job delivers with flag 0.
  virtual int PostJobResult(const std::string& text, int flag);
  virtual LRESULT OnJobMessage(WPARAM wParam, LPARAM lParam);
  virtual int OnJobResult(const std::string& text, int flag);

  int InitLayout() override;
  void OnDestroy() override;
  int Thread() override;

  int m_nTimeoutSec = 20;
  CPictureEx m_gifPic;
  // Written by the job thread as well (a job that ends clears it): read it as one value.
  std::atomic<int> m_nJobKind{0};
  Json::Value m_jobParams;
  CString m_strProgress;

 protected:
  afx_msg void OnTimer(UINT_PTR id);
  DECLARE_MESSAGE_MAP()

 private:
  void PlaceBusyAnimation(int top, int left);
  void DestroyBusyAnimation();
  COLORREF ColorBeneathBusyAnimation();
};
