// Checks of addresses and numbers typed by the user (camera time and text pages).
#pragma once

#include "platform/win/cstring.h"

// At most 64 characters, all digits, at least one, and the value within [minimum, maximum].
bool IsNumberInRange(const CString& text, long long minimum, long long maximum);

// Four dotted parts of 0..255 ("00" refused, "01" accepted), parsed by the system, and not 0.0.0.0.
bool IsValidIpAddress(const wchar_t* text);

// Lower-case letters, digits, "-" and "."; 1..63 characters; a last part of 2 or 3 letters.
bool IsValidDomainName(const CString& text);
