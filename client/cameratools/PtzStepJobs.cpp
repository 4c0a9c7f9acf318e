/*
 * Runs two timed jobs on a worker thread and passes their commands to the UI thread through a
 * single slot: command, tip and a pending flag. HandOff fills the slot, posts kAuxStepSend and
 * polls until TakeHandOff empties it or the time is up. RunSteps uses the slot twice a step, for
 * the movement and its stop, while RunIrCutLoop only posts mode codes and waits for no answer.
 * Both jobs end by setting a last status and posting kAuxStepJobEnded.
 */
#include "client/cameratools/PtzStepJobs.h"

#include "core/TextFill.h"
const char* const kPtzStopCommand = "<xml><cmd>stop</cmd></xml>";
const char* const kIrCutDayBody = "<REQUEST_PARAM  Mode=\"DayMode\" />";
const char* const kIrCutNightBody = "<REQUEST_PARAM  Mode=\"NightMode\" />";

namespace {

constexpr int kHandOffPending = -1;
constexpr int kHandOffAnswered = 100;

CString Fill2(const CString& text, int a, int b) { return FillText(text, {NumberText(a), NumberText(b)}); }

}  // namespace

std::string PtzCommandText(const char* name) {
  return std::string("<xml><cmd>") + name + "</cmd><panspeed>10</panspeed><tiltspeed>10</tiltspeed></xml>";
}

void CPtzStepJobs::SetSteps(std::map<int, _PTZ_STEP> steps) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_steps = std::move(steps);
}

size_t CPtzStepJobs::StepCount() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_steps.size();
}

CString CPtzStepJobs::Status() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_status;
}

void CPtzStepJobs::SetStatus(const CString& status) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_status = status;
}

bool CPtzStepJobs::StopOwed() { return m_stopOwed.load(); }

// The flag is tested under the lock, so command and tip are from the same hand-off. A second call
// for one hand-off gets false and sends nothing twice.
bool CPtzStepJobs::TakeHandOff(std::string* command, CString* tip) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_handOff.load() != kHandOffPending) return false;
  *command = m_command;
  *tip = m_tip;
  m_command = kPtzStopCommand;
  m_stopOwed = false;
  m_handOff = kHandOffAnswered;
  return true;
}

void CPtzStepJobs::HandOff(const std::string& command, const CString& tip, const JobHooks& hooks) {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_command = command;
    m_tip = tip;
    m_handOff = kHandOffPending;
    // A stop counts as owed from here until TakeHandOff fetches it; handing off a movement clears
    // the mark.
    m_stopOwed = command == kPtzStopCommand;
  }
  // Posted only after the slot is filled and the lock released, since the UI thread may answer at
  // once and needs the same lock.
  hooks.post(kAuxStepSend);
  // 200 polls of 10 ms make the 2 s limit. An unanswered command stays pending until the next
  // hand-off overwrites it.
  for (int i = 0; i < 200 && m_handOff.load() != kHandOffAnswered; ++i) {
    if (hooks.abandoned && hooks.abandoned()) break;
    hooks.sleep(10);
  }
}

void CPtzStepJobs::RunIrCutLoop(int count, int intervalSeconds, const JobHooks& hooks) {
  const int total = count;
  int remaining = total;
  int toggle = 0;
  SetStatus(hooks.text("IDS_TIP_STARTIRCUT_THEAD", L"开始切换IRCUT..."));
  hooks.post(kAuxStepStatus);
  while (hooks.running() && remaining > 0) {
    toggle = 1 - toggle;
    --remaining;
    SetStatus(Fill2(hooks.text("IDS_TIP_SHOWSTATEINFO", L"已执行%d次，共需执行%d次"), total - remaining, total));
    hooks.post(kAuxStepNight + toggle);  // the first switch is day mode
    // The largest allowed interval, 72000 s, gives 72000000 ms, which still fits an int.
    hooks.wait(intervalSeconds * 1000, 300);
  }
  SetStatus(hooks.text("IDS_TIP_STOPTIRCUT_THEAD", L"停止切换IRCUT."));
  hooks.post(kAuxStepJobEnded);
}

void CPtzStepJobs::RunSteps(int count, const JobHooks& hooks) {
  int remaining = count;
  int row = 0;
  SetStatus(hooks.text("IDS_TIP_STARTPTZAC", L"开始批量PTZ任务..."));
  hooks.post(kAuxStepStatus);
  while (hooks.running() && remaining >= 1) {
    --remaining;  // every pass uses one of the count, also one without a step
    _PTZ_STEP step;
    {
      std::lock_guard<std::mutex> lock(m_lock);
      if (row >= static_cast<int>(m_steps.size())) row = 0;
      auto it = m_steps.find(row);
      // Keys must run from 0 without gaps, as row returns to 0 only at the map's size.
      if (it == m_steps.end()) continue;
      step = it->second;
    }
    ++row;
    if (step.command.empty()) continue;
    HandOff(step.command, hooks.text("IDS_TIP_BATPTZ_BATAC", L"批量任务"), hooks);
    CString info;
    // row was already advanced, so key 0 is shown as step 1.
    info = Fill2(hooks.text("IDS_TIP_BATPTZ_INFO", L"执行第%d步中,等%d毫秒..."), row, step.runMs);
    SetStatus(info);
    hooks.wait(step.runMs, 10);
    // A stop asked during the run time still stops the movement this step started.
    HandOff(kPtzStopCommand, hooks.text("IDS_TIP_BATPTZ_BATSTOPCMD", L"停止命令"), hooks);
    if (!hooks.running()) break;
    hooks.wait(step.pauseMs, 10);
  }
  SetStatus(hooks.text("IDS_TIP_STOPPTZ_THREAD", L"停止批量PTZ任务."));
  hooks.post(kAuxStepJobEnded);
}
