/*
 * Works out where play windows sit, what the test's folders and files are called and which timed
 * actions are due. Nothing here touches a window, a thread or the disk: CPlayVideoDlg passes in
 * sizes and ticks and acts on the answers. Only CPlayTestSchedule keeps state, and its Start must
 * come before the first Pass, or the intervals would be counted from tick 0.
 */
#include "client/cameratools/PlayTestJobs.h"

#include "core/AddressCheck.h"
#include "platform/win/codepage.h"

int PlayGridSide(int a, int b, int rows, int columns) {
  if (a < 0) a = rows;
  if (b < 0) b = columns;
  const long long count = b == 0 ? a : static_cast<long long>(a) * b;
  // 5 x 5 gives 25 and so side 5; 2 x 3 gives 6, which matches no square, and falls through to 8.
  for (int n = 1; n <= 8; ++n) {
    if (count == n * n) return n;
  }
  return 8;
}

RECT PlayCellRect(int k, int n, int clientWidth, int clientHeight) {
  if (n < 1) n = 1;
  const int width = clientWidth / n;
  const int height = (clientHeight - kPlayControlsHeight) / n;
  // With n = 4 and a client area of 800 x 510, cells are 200 x 100; window 5 is column 1, row 1,
  // at left 200, top 210.
  const int left = (k / n) * width;
  const int top = kPlayControlsHeight + (k % n) * height;
  return RECT{left, top, left + width - 1, top + height - 1};
}

std::string PlayTestFolder(const std::string& programFolder, const std::string& address) {
  if (!IsValidIpAddress(win::AnsiToWide(address).c_str())) return {};
  return programFolder + "testvideo\\" + address;
}

std::string BatchSnapshotFile(const std::string& address) {
  if (!IsValidIpAddress(win::AnsiToWide(address).c_str())) return {};
  return "./" + address + "_cap.jpg";
}

void CPlayTestSchedule::Start(int64_t nowMs) {
  m_lastSnapshot = m_lastRecordStart = nowMs;
  m_recording = false;
}

CPlayTestSchedule::Due CPlayTestSchedule::Pass(int64_t nowMs, const VideoTestParams& params) {
  Due due;
  if (nowMs - m_lastSnapshot > static_cast<int64_t>(params.captureInterval) * 1000) {
    due.snapshot = true;
    m_lastSnapshot = nowMs;
  }
  if (nowMs - m_lastRecordStart > static_cast<int64_t>(params.recordInterval) * 1000) {
    due.startRecord = true;
    m_lastRecordStart = m_recordingSince = nowMs;
    m_recording = true;
  }
  // A start in this same pass has just reset m_recordingSince, so with a duration of 0 or more the
  // two are not due together.
  if (m_recording && nowMs - m_recordingSince > static_cast<int64_t>(params.recordDuration) * 1000) {
    due.stopRecord = true;
    m_recording = false;
  }
  return due;
}
