#include "core/WriteLog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "core/DebugLog.h"
#include "core/LockPtr.h"
#include "core/PathUtil.h"
#include "platform/win/codepage.h"
#include "platform/win/path.h"
#include "platform/win/thread.h"
#include "platform/win/time.h"

namespace {

thread_local int t_nBatchDepth = 0;  // open WriteLog::Batch scopes of this thread
thread_local std::string t_batchText;  // entries of those scopes, written when the outermost ends

// The date of a day file name "<prefix>_YYYY-MM-DD.log" as days since the epoch; -1 for other names.
long long DayOfName(const std::string& name, const std::string& prefix) {
  int year = 0, month = 0, day = 0;
  char tail[8] = {};
  if (name.size() != prefix.size() + 15 || name.compare(0, prefix.size() + 1, prefix + "_") != 0) return -1;
  if (std::sscanf(name.c_str() + prefix.size() + 1, "%4d-%2d-%2d%5s", &year, &month, &day, tail) != 4 ||
      std::strcmp(tail, ".log") != 0)
    return -1;
  std::tm date{};
  date.tm_year = year - 1900;
  date.tm_mon = month - 1;
  date.tm_mday = day;
  date.tm_hour = 12;
  return static_cast<long long>(timegm(&date) / 86400);
}

void CopyBounded(char* dst, size_t size, const char* src) {
  std::strncpy(dst, src ? src : "", size - 1);
  dst[size - 1] = '\0';
}

std::string UtcTimeText() {
  SYSTEMTIME utc;
  GetSystemTime(&utc);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.wYear, utc.wMonth, utc.wDay, utc.wHour,
                utc.wMinute, utc.wSecond);
  return text;
}

// A text that is not UTF-8 came from this program's ANSI side (a camera's GBK text, a code page 936 name);
// it is read as code page 936, which turns any bytes into valid UTF-8.
std::string AsUtf8(const std::string& text) { return win::IsUtf8(text) ? text : win::AnsiToUtf8(text); }

// The entry with every name and text value valid UTF-8.
Json::Value WithValidTexts(const Json::Value& value) {
  if (value.isString()) return Json::Value(AsUtf8(value.asString()));
  if (value.isArray()) {
    Json::Value copy(Json::arrayValue);
    for (const Json::Value& item : value) copy.append(WithValidTexts(item));
    return copy;
  }
  if (value.isObject()) {
    Json::Value copy(Json::objectValue);
    for (const std::string& name : value.getMemberNames()) copy[AsUtf8(name)] = WithValidTexts(value[name]);
    return copy;
  }
  return value;
}

// JsonCpp's compact form: members in name order, no spaces, a closing line feed. The line is ASCII: every other
// character is written as a \u escape (a pair of them past U+FFFF).
std::string CompactText(const Json::Value& entry) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = false;
  std::string text = Json::writeString(builder, WithValidTexts(entry));
  text += "\n";
  return text;
}

}  // namespace

WriteLog::WriteLog(const char* folder, const char* prefix, int levelThreshold)
    : m_nFd(-1), m_nLevel(levelThreshold), m_nDay(-1), m_pLock(NewLockPtr()) {
  CopyBounded(m_szFolder, sizeof m_szFolder, folder);
  CopyBounded(m_szPrefix, sizeof m_szPrefix, prefix);
}

WriteLog::~WriteLog() {
  {
    CLockPtrGuard guard(m_pLock);
    if (m_nFd >= 0) ::close(m_nFd);
    m_nFd = -1;
  }
  FreeLockPtr(m_pLock);
}

void WriteLog::SetRetention(uint64_t maxBytes, int keepDays) {
  CLockPtrGuard guard(m_pLock);
  m_nMaxBytes = std::max<uint64_t>(maxBytes, 1);
  m_nKeepDays = std::max(keepDays, 1);
  m_bFull = m_nFileBytes >= m_nMaxBytes;
  if (m_nFd >= 0) Prune();
}

void WriteLog::Prune() {
  namespace fs = std::filesystem;
  m_nSincePrune = 0;
  const fs::path folder = win::ToNativePath(m_szFolder);
  const std::string prefix = m_szPrefix;
  const long long today = static_cast<long long>(std::time(nullptr) / 86400);
  struct DayFile {
    long long day;
    fs::path path;
    uint64_t bytes;
  };
  std::vector<DayFile> files;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const long long day = DayOfName(it->path().filename().string(), prefix);
    if (day < 0 || !fs::is_regular_file(it->symlink_status(ec))) continue;
    files.push_back({day, it->path(), static_cast<uint64_t>(fs::file_size(it->path(), ec))});
  }
  // Oldest first; the open file is the newest and stays.
  std::sort(files.begin(), files.end(), [](const DayFile& a, const DayFile& b) { return a.day < b.day; });
  if (!files.empty()) files.pop_back();
  uint64_t total = m_nFileBytes;
  for (const DayFile& file : files) total += file.bytes;
  for (const DayFile& file : files) {
    if (today - file.day < m_nKeepDays && total <= m_nMaxBytes) continue;
    if (fs::remove(file.path, ec)) total -= file.bytes;
  }
}

bool WriteLog::Append(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(m_nFd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  m_nFileBytes += text.size();
  return true;
}

void WriteLog::EndTornEntry(const std::string& native, bool alone) {
  const int reader = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
  if (reader < 0) return;
  // The tail up to the last line end; an entry longer than this is only ended, not cut.
  constexpr uint64_t kLongestCut = 64 * 1024;
  const uint64_t tail = std::min(m_nFileBytes, kLongestCut);
  std::string text(tail, '\n');
  const ssize_t n = ::pread(reader, text.data(), tail, static_cast<off_t>(m_nFileBytes - tail));
  ::close(reader);
  if (n != static_cast<ssize_t>(tail) || text.back() == '\n') return;
  const size_t end = text.rfind('\n');
  if (alone && (end != std::string::npos || tail == m_nFileBytes)) {
    const uint64_t whole = m_nFileBytes - tail + (end == std::string::npos ? 0 : end + 1);
    if (::ftruncate(m_nFd, static_cast<off_t>(whole)) == 0) {
      m_nFileBytes = whole;
      return;
    }
  }
  Append("\n");
}

bool WriteLog::OpenDayFile(int year, int month, int day) {
  char name[600];
  std::snprintf(name, sizeof name, "%s/%s_%04d-%02d-%02d.log", m_szFolder, m_szPrefix, year, month, day);
  const std::string native = win::ToNativePath(name);
  constexpr int kFlags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC;
  m_nFd = ::open(native.c_str(), kFlags, 0644);
  if (m_nFd < 0) {
    // The folder is made on demand, so that entries are not lost when nobody created it.
    CreateMultiDirA(m_szFolder);
    m_nFd = ::open(native.c_str(), kFlags, 0644);
  }
  if (m_nFd < 0) return false;
  struct stat info {};
  m_nFileBytes = ::fstat(m_nFd, &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
  m_bFull = m_nFileBytes >= m_nMaxBytes;
  // Every writer of the file holds it shared while open; the first open of a run asks for it alone first, and
  // only then may cut what an earlier run killed in the middle of an entry left.
  if (!m_bStarted && m_nFileBytes > 0) EndTornEntry(native, ::flock(m_nFd, LOCK_EX | LOCK_NB) == 0);
  ::flock(m_nFd, LOCK_SH);
  m_bStarted = true;
  Prune();
  return true;
}

int WriteLog::Write(Json::Value& entry, int level) {
  if (level > m_nLevel) return 0;
  entry["from"] = "Telvane";
  entry["tid"] = static_cast<Json::UInt>(GetCurrentThreadId());
  entry["v"] = 1;
  entry["lev"] = level;
  entry["tm"] = UtcTimeText();
  std::string text = CompactText(entry);
  text += "\n";
  DebugSendEventLine(text.data(), text.size());
  if (t_nBatchDepth > 0) {
    t_batchText += text;
    return 0;
  }
  return WriteText(text);
}

int WriteLog::WriteText(const std::string& text) {
  SYSTEMTIME local;
  GetLocalTime(&local);
  CLockPtrGuard guard(m_pLock);
  if (local.wDay != m_nDay) {
    m_nDay = local.wDay;
    if (m_nFd >= 0) ::close(m_nFd);
    m_nFd = -1;
  }
  if (m_nFd < 0 && !OpenDayFile(local.wYear, local.wMonth, local.wDay)) return -1;
  if (++m_nSincePrune >= kPruneEveryEntries) Prune();
  if (m_bFull) return 0;
  if (m_nFileBytes + text.size() >= m_nMaxBytes) {
    m_bFull = true;
    Append("{\"ac\":\"log\",\"from\":\"Telvane\",\"msg\":\"the day file reached the log folder's size; "
           "no more entries today\"}\n\n");
    return 0;
  }
  Append(text);
  return 0;
}

WriteLog::Batch::Batch(WriteLog& log) : m_log(log) { ++t_nBatchDepth; }

WriteLog::Batch::~Batch() {
  if (--t_nBatchDepth > 0 || t_batchText.empty()) return;
  std::string text;
  text.swap(t_batchText);
  m_log.WriteText(text);
}

void WriteLog::Flush() {}
