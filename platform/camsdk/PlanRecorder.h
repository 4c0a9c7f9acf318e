// Plan recording of one real-play stream: files of a set length in day folders of the device's recording folder,
// "<folder>\YYYY-MM-DD\hhmmss-N.mp4" (local time at which the file opened; N its seconds: the planned length while
// the file is open, the real length once it is closed).
//
// Rules:
// - A file opens at a key frame; the next key frame at or after the planned length, or after local midnight,
//   closes it and opens the next, so every file starts on a key frame and a day's files lie in that day's folder.
// - A new stream header (the stream reconnected) closes the file; the next key frame opens a new one.
// - The recording ends by itself after its total duration.
// - A file that cannot be created or written ends the recording: Input returns Failed and the file is closed.
//
// Ownership: owned by its real play. Locking: none; the play serialises Input, Start and Close.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/camsdk/Mp4Writer.h"
#include "platform/camsdk/StreamRecords.h"

namespace camsdk {

struct PlanRecordSettings {
  std::string folder;  // the device's recording folder as the program names it (narrow, Windows form)
  int32_t fileSeconds = 0;
  int64_t totalSeconds = 0;
  int32_t stream = 0;
  bool operator==(const PlanRecordSettings&) const = default;
};

class PlanRecorder;

// The clock of the plan recorders made from now on without one of their own (the SDK's recording calls make them
// so); null: the computer's clock. Tests set one so that their day is the day they name.
void SetPlanRecordClock(int64_t (*clock)());

class PlanRecorder {
 public:
  using ClockFn = int64_t (*)();  // ms since the epoch (UTC)
  enum class Result { Recording, Finished, Failed };

  // Without a clock the recorder reads the process's recording clock (SetPlanRecordClock), by default the
  // computer's.
  explicit PlanRecorder(PlanRecordSettings settings, ClockFn clock = nullptr);
  ~PlanRecorder();
  PlanRecorder(const PlanRecorder&) = delete;
  PlanRecorder& operator=(const PlanRecorder&) = delete;

  const PlanRecordSettings& settings() const { return settings_; }
  // The stream's header as it was before the recording started.
  void SetHeader(const BYTE* header, size_t size);
  // One packet of the stream (data types of StreamRecords.h).
  Result Input(LONG type, const BYTE* data, size_t size, bool keyFrame, int64_t stampMs);
  // Closes the open file (renamed to its real length).
  void Close();
  // Native path of the open file, empty when none (tests).
  std::string OpenPath() const;

 private:
  void SetDay(int64_t nowMs);
  bool OpenFile(int64_t stampMs);
  void CloseFile();
  Result Fail();

  PlanRecordSettings settings_;
  ClockFn clock_;
  _STREAM_HEADER header_{};
  bool haveHeader_ = false;
  std::unique_ptr<Mp4Writer> file_;
  std::string stem_;  // folder/hhmmss of the open file; the name is stem + "-" + seconds + suffix + ".mp4"
  std::string suffix_;
  int64_t fileStartStamp_ = 0;
  std::string dayFolder_;        // native path of the folder of the local day below
  int64_t dayStartMs_ = 0;       // that day's local midnight, wall clock
  int64_t nextMidnightMs_ = 0;  // wall clock of the local midnight that ends that day
  bool steadyDay_ = false;       // the day has one offset from UTC all through
  int64_t firstStamp_ = -1;
};

}  // namespace camsdk
