#include "core/WriteLog.h"

#include <cstring>
#include <string>

#include "core/DebugLog.h"
#include "core/LockPtr.h"
#include "core/PathUtil.h"
#include "platform/win/codepage.h"
#include "platform/win/path.h"
#include "platform/win/thread.h"
#include "platform/win/time.h"

namespace {

thread_local int t_nBatchDepth = 0;  // open WriteLog::Batch scopes of this thread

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
    : m_pFile(nullptr), m_nLevel(levelThreshold), m_nDay(-1), m_pLock(NewLockPtr()) {
  CopyBounded(m_szFolder, sizeof m_szFolder, folder);
  CopyBounded(m_szPrefix, sizeof m_szPrefix, prefix);
}

WriteLog::~WriteLog() {
  {
    CLockPtrGuard guard(m_pLock);
    if (m_pFile != nullptr) std::fclose(m_pFile);
    m_pFile = nullptr;
  }
  FreeLockPtr(m_pLock);
}

bool WriteLog::OpenDayFile(int year, int month, int day) {
  char name[600];
  std::snprintf(name, sizeof name, "%s/%s_%04d-%02d-%02d.log", m_szFolder, m_szPrefix, year, month, day);
  const std::string native = win::ToNativePath(name);
  m_pFile = std::fopen(native.c_str(), "ab+");
  if (m_pFile == nullptr) {
    // The folder is made on demand, so that entries are not lost when nobody created it.
    CreateMultiDirA(m_szFolder);
    m_pFile = std::fopen(native.c_str(), "ab+");
  }
  return m_pFile != nullptr;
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

  SYSTEMTIME local;
  GetLocalTime(&local);
  {
    CLockPtrGuard guard(m_pLock);
    if (local.wDay != m_nDay) {
      m_nDay = local.wDay;
      if (m_pFile != nullptr) std::fclose(m_pFile);
      m_pFile = nullptr;
    }
    if (m_pFile == nullptr && !OpenDayFile(local.wYear, local.wMonth, local.wDay)) return -1;
    std::fwrite(text.data(), 1, text.size(), m_pFile);
    // Failures are what a crash must not swallow; a batch pushes its own when it ends.
    if (level <= 1 && t_nBatchDepth == 0) std::fflush(m_pFile);
  }
  DebugSendEventLine(text.data(), text.size());
  return 0;
}

WriteLog::Batch::Batch(WriteLog& log) : m_log(log) { ++t_nBatchDepth; }

WriteLog::Batch::~Batch() {
  --t_nBatchDepth;
  m_log.Flush();
}

void WriteLog::Flush() {
  CLockPtrGuard guard(m_pLock);
  if (m_pFile != nullptr) std::fflush(m_pFile);
}
