// Values put into a translated text. A text from the language table is never a printf format: a translation may
// hold any "%" sequence, and one that does not match its arguments would read memory that is no argument. Its
// conversions are places instead, filled here in order with values the caller has already made text.
#pragma once

#include <vector>

#include "platform/win/cstring.h"

// The text with each conversion ("%d", "%s", "%ls", "%04d", "%.1f", ...) replaced by the next value, padded to the
// conversion's width ("0" pads with zeros, "-" aligns left); "%%" gives "%". Conversions beyond the values, and a
// "%" that starts no conversion, stay as they are written.
CString FillText(const CString& text, const std::vector<CString>& values);

// A whole number as text, for FillText.
CString NumberText(long long value);
