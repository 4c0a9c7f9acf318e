// The on-screen overlay body of command 525 (time stamp and title burnt into the picture), built without a window
// from the choices of the OSD dialog, with its position rule and its title limit.
#pragma once

#include <string>

#include "platform/win/cstring.h"

// Position entries of the time and title lists: 0 top left, 1 top right, 2 bottom left, 3 bottom right, 4 hidden.
constexpr int kOsdHidden = 4;
// The eight time formats, by list entry.
extern const char* const kOsdTimeFormats[8];
// The title may take this many bytes in code page 936.
constexpr int kOsdTitleMaxBytes = 180;

struct OsdChoice {
  int enable = 1;  // 0 off, 1 on
  int extra = 0;   // additional information, 0..3 (travels as "Transparency")
  int timePos = 0;
  int format = 0;  // entry of kOsdTimeFormats; outside 0..7 sends an empty format
  int titlePos = 3;
  CString title = L"IPCAM";
};

enum class OsdCheck {
  kOk,
  kPositionConflict,  // time and title on one row with the overlay on
  kTitleTooLong,
  kTitleNotSendable,  // the title holds a character code page 936 lacks (the camera would show "?")
};

// Full-width forms (U+FF01..U+FF5E, the ideographic space) mapped to their half-width ASCII.
CString ToHalfWidth(const CString& text);

// Builds the body into *body (at most 5,119 bytes). The title is mapped to half width first (choice->title holds
// the mapped text afterwards). With the overlay off, conflicting positions become time top left and title bottom
// right (written back into the choice).
OsdCheck BuildOsdBody(OsdChoice* choice, std::string* body);
