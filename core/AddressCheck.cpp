/*
 * Accepts or refuses typed text and gives no reason for a refusal. The address check splits its
 * text at the dots, passes each part to the number check, which takes plain digits only, and then
 * asks inet_addr about the whole text. The domain check stands alone and works on a lower-cased
 * copy.
 */
#include "core/AddressCheck.h"

#include <arpa/inet.h>

#include <cwctype>
#include <string>
#include <vector>

#include "platform/win/codepage.h"

bool IsNumberInRange(const CString& text, long long minimum, long long maximum) {
  const int len = text.GetLength();
  if (len < 1 || len > 64) return false;
  long long value = 0;
  bool overflow = false;
  for (int i = 0; i < len; ++i) {
    const wchar_t c = text[i];
    if (c < L'0' || c > L'9') return false;
    // With a maximum of 255 the limit is 264 / 10 + 1 = 27: "300" stops adding up at 30, while
    // "270" is still computed and fails the last comparison. So 64 digits cannot make value grow
    // without bound.
    if (value > (maximum + 9) / 10 + 1) overflow = true;  // already far above the range; keep checking digits
    if (!overflow) value = value * 10 + (c - L'0');
  }
  return !overflow && value >= minimum && value <= maximum;
}

bool IsValidIpAddress(const wchar_t* text) {
  if (text == nullptr) return false;
  const std::wstring address(text);
  if (address.size() >= 100) return false;

  std::vector<std::wstring> parts;
  size_t start = 0;
  for (;;) {
    const size_t dot = address.find(L'.', start);
    // Empty parts are kept: "1..2.3" gives four parts, and IsNumberInRange refuses the empty one.
    parts.push_back(address.substr(start, dot == std::wstring::npos ? std::wstring::npos : dot - start));
    if (dot == std::wstring::npos) break;
    start = dot + 1;
  }
  if (parts.size() != 4) return false;
  bool allZero = true;
  for (const std::wstring& part : parts) {
    const CString value(part.c_str());
    if (!IsNumberInRange(value, 0, 255)) return false;
    // stoi cannot throw here, since the part is known to be digits worth at most 255.
    if (std::stoi(part) == 0) {
      if (part != L"0") return false;
    } else {
      allZero = false;
    }
  }
  // The classic parser: it also reads "01" (as octal) and reports 255.255.255.255 as no address.
  if (inet_addr(win::WideToUtf8(address).c_str()) == INADDR_NONE) return false;
  return !allZero;
}

bool IsValidDomainName(const CString& text) {
  CString name(text);
  name.MakeLower();
  const int len = name.GetLength();
  if (len < 1 || len > 63) return false;
  if (name[0] == L'-' || name[len - 1] == L'-' || name[len - 1] == L'.') return false;
  const int lastDot = name.ReverseFind(L'.');
  if (lastDot < 0) return false;
  const int tld = len - lastDot - 1;
  if (tld < 2 || tld > 3) return false;
  for (int i = lastDot + 1; i < len; ++i) {
    if (name[i] >= L'0' && name[i] <= L'9') return false;
  }
  for (int i = 0; i < len; ++i) {
    const wchar_t c = name[i];
    const bool ok = (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'-' || c == L'.';
    if (!ok) return false;
  }
  return true;
}
