// The window-free parts of the video play test (CPlayVideoDlg): the grid of play windows, the folder of a play's
// snapshots and recordings, the timed test's schedule and the parameters the operator sets for it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win/types.h"

inline constexpr int kPlayWindows = 64;
inline constexpr int kPlayControlsHeight = 110;  // the top of the dialog holds the controls

// The timed snapshot-and-recording test's parameters, in seconds; they live in memory only.
struct VideoTestParams {
  int enabled = 0;
  int captureInterval = 600;
  int recordInterval = 600;
  int recordDuration = 180;
};

// The side n of the n by n grid that SetLayout(a, b) makes from rows by columns: a negative a or b keeps that
// value, the count is a x b (a alone when b is 0), and a count that is no square of 1 to 8 becomes 64.
int PlayGridSide(int a, int b, int rows, int columns);
// Where window k sits in an n by n grid over a client area: column by column below the controls, one pixel
// short of its cell.
RECT PlayCellRect(int k, int n, int clientWidth, int clientHeight);

// The folder of a play's snapshots and recordings, "<program folder>testvideo\<address>"; empty for an address
// that is no IPv4 address (nothing is then written).
std::string PlayTestFolder(const std::string& programFolder, const std::string& address);
// The batch snapshot file of a camera, "./<address>_cap.jpg" in the current folder; empty for an address that is
// no IPv4 address (nothing is then deleted or written). The address comes from a workbook or a search answer.
std::string BatchSnapshotFile(const std::string& address);

// The timed test's schedule. Each pass of the test thread asks what is due at its tick (ms): a snapshot of every
// playing window once more than the snapshot interval passed since the last, a recording of every playing window
// once more than the record interval passed since the last start, and the stop of the recordings once more than
// the record duration passed since they started.
class CPlayTestSchedule {
 public:
  struct Due {
    bool snapshot = false;
    bool startRecord = false;
    bool stopRecord = false;
  };
  void Start(int64_t nowMs);
  Due Pass(int64_t nowMs, const VideoTestParams& params);

 private:
  int64_t m_lastSnapshot = 0;
  int64_t m_lastRecordStart = 0;
  int64_t m_recordingSince = 0;
  bool m_recording = false;
};
