#include "platform/camsdk/PlanRecorder.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "platform/camsdk/SdkLog.h"
#include "platform/win/path.h"

namespace camsdk {
namespace {

int64_t WallClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::tm LocalTime(int64_t ms) {
  const time_t seconds = time_t(ms / 1000);
  std::tm tm{};
  localtime_r(&seconds, &tm);
  return tm;
}

std::string FileName(const std::string& stem, int64_t seconds, const std::string& suffix) {
  return stem + "-" + std::to_string(seconds) + suffix + ".mp4";
}

}  // namespace

PlanRecorder::PlanRecorder(PlanRecordSettings settings, ClockFn clock)
    : settings_(std::move(settings)), clock_(clock ? clock : &WallClockMs) {}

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

bool PlanRecorder::OpenFile(int64_t stampMs) {
  const int64_t now = clock_();
  const std::tm tm = LocalTime(now);
  char day[32], time[32];
  std::snprintf(day, sizeof day, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  std::snprintf(time, sizeof time, "%02d%02d%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  std::string folder = win::ToNativePath(std::string_view(settings_.folder));
  if (!folder.empty() && folder.back() != '/') folder += '/';
  folder += day;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  stem_ = folder + "/" + time;
  suffix_.clear();
  // Two files opened within one second (a reconnect) keep apart.
  for (int k = 1; std::filesystem::exists(FileName(stem_, settings_.fileSeconds, suffix_), ec) && k < 100; ++k)
    suffix_ = "_" + std::to_string(k);
  auto file = std::make_unique<Mp4Writer>();
  if (file->Open(FileName(stem_, settings_.fileSeconds, suffix_), header_) != 0) return false;
  file_ = std::move(file);
  fileStartStamp_ = stampMs;
  std::tm midnight = tm;
  midnight.tm_mday += 1;
  midnight.tm_hour = midnight.tm_min = midnight.tm_sec = 0;
  midnight.tm_isdst = -1;
  nextMidnightMs_ = int64_t(std::mktime(&midnight)) * 1000;
  return true;
}

void PlanRecorder::CloseFile() {
  if (!file_) return;
  file_->Close();
  const int64_t seconds = (file_->lastStampMs() - file_->firstStampMs() + 500) / 1000;
  const std::string planned = file_->path();
  file_.reset();
  if (seconds == settings_.fileSeconds) return;
  const std::string real = FileName(stem_, seconds, suffix_);
  std::error_code ec;
  if (!std::filesystem::exists(real, ec)) std::filesystem::rename(planned, real, ec);
  if (ec) Log(1, "recording file %s cannot be renamed to its length: %s", planned.c_str(), ec.message().c_str());
}

PlanRecorder::Result PlanRecorder::Fail() {
  CloseFile();
  return Result::Failed;
}

void PlanRecorder::Close() { CloseFile(); }

std::string PlanRecorder::OpenPath() const { return file_ ? file_->path() : std::string(); }

}  // namespace camsdk
