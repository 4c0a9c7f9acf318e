// The timed jobs of the PTZ and IR-cut test, without a window: the PTZ step run (each recorded command held for its
// run time, then a stop and a pause; the list cycled until the count is used up) and the IR-cut loop (day and night
// mode by turns, one switch an interval). The worker only times a job: every send is asked of the UI thread
// through JobHooks::post, which answers a command hand-off with CPtzStepJobs::TakeHandOff.
//
// Threads: Run* run on the dialog's worker; SetSteps, TakeHandOff and the text getters on the UI thread. One lock
// guards the step map and the texts; the hand-off flag is atomic.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "platform/win/cstring.h"

struct _PTZ_STEP {
  std::string command;  // a PTZ command body (PtzCommandText)
  int runMs = 0;        // held this long before the stop command
  int pauseMs = 0;      // pause after the stop command
};

// The body of one PTZ command: pan and tilt speed 10, also for zoom and iris.
std::string PtzCommandText(const char* name);
extern const char* const kPtzStopCommand;
// IR-cut mode bodies of system-control command 1046.
extern const char* const kIrCutDayBody;
extern const char* const kIrCutNightBody;

// Codes of WM_AUXPTZ_STEP.
enum : int {
  kAuxStepStatus = 0,     // show the status text
  kAuxStepJobEnded = 1,   // show the status text; the job ended (its button gets its start text again)
  kAuxStepSend = 100,     // send the current step command with the tip text to the checked cameras
  kAuxStepNight = 10000,  // night mode on the checked cameras
  kAuxStepDay = 10001,    // day mode on the checked cameras
};

// Limits of the job inputs.
constexpr int kMaxJobCount = 10000000;
constexpr int kMaxIrCutInterval = 72000;  // seconds
inline bool JobCountValid(int count) { return count >= 1 && count <= kMaxJobCount; }
inline bool IrCutIntervalValid(int seconds) { return seconds >= 1 && seconds <= kMaxIrCutInterval; }

// What a running job needs of its thread and its window.
struct JobHooks {
  std::function<bool()> running;                 // false once a stop was asked
  std::function<bool(int ms, int stepMs)> wait;  // sliced wait; returns early on a stop request
  std::function<void(int ms)> sleep;             // plain pause of the hand-off polling
  std::function<void(int code)> post;            // WM_AUXPTZ_STEP to the window
  std::function<CString(const char* key, const wchar_t* text)> text;
  std::function<bool()> abandoned;  // the window is going: stop waiting for hand-offs
};

class CPtzStepJobs {
 public:
  // Replaces the step map (UI thread, also while a run is active).
  void SetSteps(std::map<int, _PTZ_STEP> steps);
  size_t StepCount();

  // The jobs (worker thread).
  void RunIrCutLoop(int count, int intervalSeconds, const JobHooks& hooks);
  void RunSteps(int count, const JobHooks& hooks);

  // UI thread, at kAuxStepSend: the command and tip to send; marks the hand-off answered (the current command
  // becomes the stop command). False when no hand-off is pending.
  bool TakeHandOff(std::string* command, CString* tip);
  CString Status();
  // True when a step's stop command was handed off but never answered (the window closed meanwhile): the closer
  // sends it so that no camera is left moving.
  bool StopOwed();

 private:
  void SetStatus(const CString& status);
  // Hands the command to the UI thread and waits up to 2 s for the answer.
  void HandOff(const std::string& command, const CString& tip, const JobHooks& hooks);

  std::mutex m_lock;
  std::map<int, _PTZ_STEP> m_steps;
  CString m_status;
  CString m_tip;
  std::string m_command;
  std::atomic<int> m_handOff{0};  // -1 pending, 100 answered
  std::atomic<bool> m_stopOwed{false};
};
