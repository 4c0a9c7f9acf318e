// The longest texts a dialog's edits take: a page lists its edits once, with their limits, and applies them when
// its window exists.
#pragma once

#include <initializer_list>

#include "platform/ui/wnd.h"
#include "platform/ui/winuser.h"

// One edit (or combo box with an edit) and the most characters it takes.
struct EDIT_TEXT_LIMIT {
  int id;
  int chars;
  bool combo = false;
};

// Limits each listed control of the dialog; controls the dialog does not have are skipped.
inline void LimitEditTexts(CWnd& dialog, std::initializer_list<EDIT_TEXT_LIMIT> limits) {
  for (const EDIT_TEXT_LIMIT& limit : limits) {
    if (dialog.GetDlgItem(limit.id) == nullptr) continue;
    dialog.SendDlgItemMessage(limit.id, limit.combo ? CB_LIMITTEXT : EM_LIMITTEXT, static_cast<WPARAM>(limit.chars));
  }
}
