// The time a capture or an alarm is stored with. A camera's clock can be far off (a flat clock battery, a clock
// never set, one that says 2099): the records would then be filed where nobody looks for them. A time more than
// a day from the moment the program received the record, or no time at all, is replaced by the receive time; the
// camera's text still shows where the record is displayed.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win/cstring.h"

// How far a camera's time may be from the receive time and still be kept.
constexpr int64_t kMaxCameraClockSkewSec = 24 * 60 * 60;

enum class CaptureTimeCheck { kKept, kMissing, kFarOff };

// Checks "YYYY-MM-DD HH:MM:SS" (local time) against receivedAt (seconds since 1970); when it is missing, not such a
// time, or far off, replaces it with receivedAt in that form. receivedAt 0 (not known) keeps any text.
CaptureTimeCheck CheckCaptureTime(std::string& time, int64_t receivedAt);
CaptureTimeCheck CheckCaptureTime(CString& time, int64_t receivedAt);
// Seconds since 1970 now.
int64_t ReceiveTimeNow();
