// The library's gated log. A line is written to the debugger output only when its level is at least the global
// level and its mask shares a bit with the global mask. Lines never carry passwords, nonces or authentication
// texts.
#pragma once

#include <cstdint>

namespace quillon {

// Mask bits; lines combine them (10 TNP engine, 24/26 video, 32/42 audio).
enum QNLogMask {
  kLogFacade = 1,
  kLogProtocol = 2,
  kLogEngine = 8,
  kLogVideo = 16,
  kLogAudio = 32,
};

void setGlobalLogLevel(int level);
void setGlobalLogMask(int mask);
int globalLogLevel();
int globalLogMask();
bool logEnabled(int level, int mask);

// Formats at most 511 characters, prefixes the local time and writes one line.
void logMessage(int level, int mask, const char* format, ...) __attribute__((format(printf, 3, 4)));

// "quillon::QuillonImpl::connectCamera" from the compiler's full signature of the function.
const char* qualifiedFunctionName(const char* prettyFunction, char* buffer, int bufferSize);

// Sleeps with the timer resolution raised to 1 ms for the duration.
void sleepMs(uint32_t milliseconds);
uint32_t tickCountMs();

}  // namespace quillon

// Every line of the library starts with the function's qualified name and the source line.
#define QN_LOG(level, mask, format, ...)                                                              \
  do {                                                                                                \
    if (::quillon::logEnabled((level), (mask))) {                                                     \
      char qnFunctionName_[160];                                                                      \
      ::quillon::logMessage((level), (mask), "%s [Line %d] " format,                                  \
                            ::quillon::qualifiedFunctionName(__PRETTY_FUNCTION__, qnFunctionName_,    \
                                                             sizeof qnFunctionName_),                 \
                            __LINE__, ##__VA_ARGS__);                                                 \
    }                                                                                                 \
  } while (0)
