/*
 * Turns the dialog's choice into the overlay markup. BuildOsdBody() settles the positions first,
 * then maps the title to half width, and tests it before anything is written to the body.
 */
#include "client/cameratools/OsdBody.h"

#include "core/TextConvert.h"
#include "platform/win/codepage.h"

const char* const kOsdTimeFormats[8] = {
    "yyyy-mm-dd hh:mm:ss", "yyyy/mm/dd hh:mm:ss", "yy-mm-dd hh:mm:ss",   "yy/mm/dd hh:mm:ss",
    "hh:mm:ss dd/mm/yyyy", "hh:mm:ss dd-mm-yyyy", "hh:mm:ss mm/dd/yyyy", "hh:mm:ss mm-dd-yyyy",
};

namespace {

// Splits a list entry into column and row, 0 or 1 each: 3 (bottom right) becomes 1, 1. Hidden is
// 2, 2, and an unknown entry falls back to top left.
void Coordinates(int position, int* x, int* y) {
  switch (position) {
    case 1: *x = 1, *y = 0; break;
    case 2: *x = 0, *y = 1; break;
    case 3: *x = 1, *y = 1; break;
    case kOsdHidden: *x = 2, *y = 2; break;
    default: *x = 0, *y = 0; break;
  }
}

}  // namespace

CString ToHalfWidth(const CString& text) {
  std::wstring out(static_cast<const wchar_t*>(text));
  for (wchar_t& ch : out) {
    // U+FF21 becomes 0x41, "A": both ranges run in the same order.
    if (ch >= 0xFF01 && ch <= 0xFF5E) ch = static_cast<wchar_t>(ch - 0xFF01 + 0x21);
    if (ch == 0x3000) ch = L' ';
  }
  // A title cut here still has 512 characters, well over the byte limit, so it is refused later
  // and not sent shortened.
  if (out.size() > 512) out.resize(512);
  return CString(out.c_str());
}

OsdCheck BuildOsdBody(OsdChoice* choice, std::string* body) {
  int timeX = 0, timeY = 0, titleX = 0, titleY = 0;
  Coordinates(choice->timePos, &timeX, &timeY);
  Coordinates(choice->titlePos, &titleX, &titleY);
  // Top left and top right share row 0 and conflict; top left and bottom left do not.
  const bool sameRow = choice->timePos == choice->titlePos || timeY == titleY;
  if (choice->timePos != kOsdHidden && choice->titlePos != kOsdHidden && sameRow) {
    if (choice->enable != 0) return OsdCheck::kPositionConflict;
    choice->timePos = 0;
    choice->titlePos = 3;
    timeX = 0, timeY = 0, titleX = 1, titleY = 1;
  }
  const char* format = choice->format >= 0 && choice->format < 8 ? kOsdTimeFormats[choice->format] : "";
  choice->title = ToHalfWidth(choice->title);
  std::string gbk;
  if (!WideToAnsiExact(choice->title, &gbk)) return OsdCheck::kTitleNotSendable;
  const std::string hex = win::WideToAnsi(static_cast<const wchar_t*>(GbkToHex(choice->title)));
  // Two hex digits a byte, so 180 bytes are 360 digits.
  if (hex.size() > static_cast<size_t>(kOsdTitleMaxBytes) * 2) return OsdCheck::kTitleTooLong;
  *body = "<Overlay Enable=\"" + std::to_string(choice->enable) + "\" Transparency=\"" + std::to_string(choice->extra) +
          "\"><TimeOverlay PosX=\"" + std::to_string(timeX) + "\" PosY=\"" + std::to_string(timeY) + "\" Format=\"" +
          format + "\" /><TitleOverlay PosX=\"" + std::to_string(titleX) + "\" PosY=\"" + std::to_string(titleY) +
          "\" Title=\"" + hex + "\" /></Overlay>";
  if (body->size() > 5119) body->resize(5119);
  return OsdCheck::kOk;
}
