// What the staff picker hands back: the people chosen in the staff dialog, for the pages that ask for staff
// (the meeting and visitor pages of sign-in, the staff pages of attendance).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/win/cstring.h"
#include "platform/win/types.h"

class CWnd;

// One picked staff member.
struct PickedStaff {
  std::string userId;  // UserID text (UTF-8)
  CString userName;
};
// Runs the staff picker over parent in the caller's language; single: exactly one person. Returns IDOK with the
// picks.
typedef std::function<INT_PTR(CWnd* parent, const wchar_t* language, bool single, std::vector<PickedStaff>& picked)>
    StaffPicker;
