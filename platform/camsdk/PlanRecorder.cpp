#include "platform/camsdk/PlanRecorder.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/camsdk/NetSdk.h"
#include "platform/camsdk/SdkLog.h"
#include "platform/win/path.h"

namespace camsdk {
namespace {

int64_t WallClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::atomic<PlanRecorder::ClockFn> g_recordClock{nullptr};

std::tm LocalTime(int64_t ms) {
  const time_t seconds = time_t(ms / 1000);
  std::tm tm{};
  localtime_r(&seconds, &tm);
  return tm;
}

constexpr int kMaxSuffixes = 100;

// A local day: its midnight, the next one, whether its offset from UTC stays the same all day, and its name.
struct LocalDay {
  int64_t startMs = 0;
  int64_t endMs = 0;
  bool steady = false;
  char name[40] = {};  // YYYY-MM-DD
};

LocalDay WorkOutDay(int64_t nowMs) {
  const std::tm tm = LocalTime(nowMs);
  LocalDay day;
  std::snprintf(day.name, sizeof day.name, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  std::tm midnight = tm;
  midnight.tm_hour = midnight.tm_min = midnight.tm_sec = 0;
  midnight.tm_isdst = -1;
  day.startMs = int64_t(std::mktime(&midnight)) * 1000;
  midnight = tm;
  midnight.tm_mday += 1;
  midnight.tm_hour = midnight.tm_min = midnight.tm_sec = 0;
  midnight.tm_isdst = -1;
  day.endMs = int64_t(std::mktime(&midnight)) * 1000;
  day.steady = LocalTime(day.startMs).tm_gmtoff == LocalTime(day.endMs - 1000).tm_gmtoff;
  return day;
}

// The day last worked out, shared by every recorder of the program: the C library's local-time calls share one
// lock and mktime reads the time zone file each time, so recorders that start or cut their files together would
// queue on it.
std::mutex g_dayLock;
LocalDay g_day;

LocalDay DayOf(int64_t nowMs) {
  {
    std::lock_guard<std::mutex> lock(g_dayLock);
    if (nowMs >= g_day.startMs && nowMs < g_day.endMs) return g_day;
  }
  const LocalDay day = WorkOutDay(nowMs);
  std::lock_guard<std::mutex> lock(g_dayLock);
  g_day = day;
  return day;
}

std::string FileName(const std::string& stem, int64_t seconds, const std::string& suffix) {
  return stem + "-" + std::to_string(seconds) + suffix + ".mp4";
}

}  // namespace

void SetPlanRecordClock(int64_t (*clock)()) { g_recordClock.store(clock); }

PlanRecorder::PlanRecorder(PlanRecordSettings settings, ClockFn clock)
    : settings_(std::move(settings)), clock_(clock != nullptr ? clock : g_recordClock.load()) {
  if (clock_ == nullptr) clock_ = &WallClockMs;
}

PlanRecorder::~PlanRecorder() { Close(); }

void PlanRecorder::SetHeader(const BYTE* header, size_t size) {
  std::memset(&header_, 0, sizeof header_);
  std::memcpy(&header_, header, std::min(size, sizeof header_));
  haveHeader_ = size > 0;
}

PlanRecorder::Result PlanRecorder::Input(LONG type, const BYTE* data, size_t size, bool keyFrame, int64_t stampMs) {
  if (type == IPC_STREAM_DATA_HEADER) {
    CloseFile();
    SetHeader(data, size);
    return Result::Recording;
  }
  if (type == IPC_STREAM_DATA_AUDIO) {
    if (file_ && file_->WriteAudio(data, size, stampMs) != 0) return Fail();
    return Result::Recording;
  }
  if (type != IPC_STREAM_DATA_VIDEO || !haveHeader_) return Result::Recording;
  if (file_ && keyFrame) {
    const bool lengthReached = stampMs - fileStartStamp_ >= int64_t(settings_.fileSeconds) * 1000;
    if (lengthReached || clock_() >= nextMidnightMs_) CloseFile();
  }
  if (!file_) {
    if (!keyFrame) return Result::Recording;
    if (firstStamp_ < 0) firstStamp_ = stampMs;
    if (settings_.totalSeconds > 0 && stampMs - firstStamp_ >= settings_.totalSeconds * 1000) return Result::Finished;
    if (!OpenFile(stampMs)) return Fail();
  }
  if (file_->WriteVideo(data, size, keyFrame, stampMs) != 0) return Fail();
  return Result::Recording;
}

void PlanRecorder::SetDay(int64_t nowMs) {
  const LocalDay day = DayOf(nowMs);
  dayFolder_ = win::ToNativePath(std::string_view(settings_.folder));
  if (!dayFolder_.empty() && dayFolder_.back() != '/') dayFolder_ += '/';
  dayFolder_ += day.name;
  dayStartMs_ = day.startMs;
  nextMidnightMs_ = day.endMs;
  // A day without a change of the clock's offset (nearly every day): its times are the seconds since its start.
  steadyDay_ = day.steady;
}

bool PlanRecorder::OpenFile(int64_t stampMs) {
  // The day is worked out once a day (see DayOf); local-time calls are left for days whose clock moves.
  const int64_t now = clock_();
  if (now < dayStartMs_ || now >= nextMidnightMs_) SetDay(now);
  int hour = 0, minute = 0, second = 0;
  if (steadyDay_) {
    const int64_t seconds = (now - dayStartMs_) / 1000;
    hour = int(seconds / 3600);
    minute = int(seconds / 60 % 60);
    second = int(seconds % 60);
  } else {
    const std::tm tm = LocalTime(now);
    hour = tm.tm_hour;
    minute = tm.tm_min;
    second = tm.tm_sec;
  }
  char time[32];
  std::snprintf(time, sizeof time, "%02d%02d%02d", hour, minute, second);
  stem_ = dayFolder_ + "/" + time;
  // The file is created only where no file is: two files opened within one second (a reconnect) keep apart by a
  // suffix. The day folder is made when the first file of the day finds it missing.
  bool madeFolder = false;
  for (int k = 0; k < kMaxSuffixes;) {
    suffix_ = k == 0 ? std::string() : "_" + std::to_string(k);
    const std::string path = FileName(stem_, settings_.fileSeconds, suffix_);
    auto file = std::make_unique<Mp4Writer>();
    const int result = file->Open(path, header_, false);
    if (result == IPC_OK) {
      file_ = std::move(file);
      fileStartStamp_ = stampMs;
      return true;
    }
    if (result != IPC_ERR_OPEN_FILE) return false;
    if (file->openError() == ENOENT && !madeFolder) {
      std::error_code ec;
      std::filesystem::create_directories(dayFolder_, ec);
      madeFolder = true;
      continue;
    }
    if (file->openError() != EEXIST) {
      Log(1, "recording file %s cannot be created: %s", path.c_str(), std::strerror(file->openError()));
      return false;
    }
    ++k;
  }
  Log(1, "recording files %s-* fill every name of their second", stem_.c_str());
  return false;
}

void PlanRecorder::CloseFile() {
  if (!file_) return;
  file_->Close();
  const int64_t seconds = (file_->lastStampMs() - file_->firstStampMs() + 500) / 1000;
  const std::string planned = file_->path();
  file_.reset();
  if (seconds == settings_.fileSeconds) return;
  // The real length's name may be taken by another file of the same second: the next free suffix then.
  std::error_code ec;
  for (int k = 0; k < kMaxSuffixes; ++k) {
    const std::string real = FileName(stem_, seconds, k == 0 ? std::string() : "_" + std::to_string(k));
    if (std::filesystem::exists(real, ec)) continue;
    std::filesystem::rename(planned, real, ec);
    if (!ec) return;
    break;
  }
  Log(1, "recording file %s cannot be renamed to its length: %s", planned.c_str(),
      ec ? ec.message().c_str() : "every name is taken");
}

PlanRecorder::Result PlanRecorder::Fail() {
  CloseFile();
  return Result::Failed;
}

void PlanRecorder::Close() { CloseFile(); }

std::string PlanRecorder::OpenPath() const { return file_ ? file_->path() : std::string(); }

}  // namespace camsdk
