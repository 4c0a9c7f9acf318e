// The PTZ panel's presets as plain code: the text reports of the cameras kept per login handle (the preset
// store), the items a preset list text gives, the selection a rebuilt list keeps, and the preset number typed in
// the preset box.
//
// Ownership: the PTZ panel owns its store. Locking: the store has its own lock; the SDK's status thread writes
// through Store and the UI thread reads through Text, each under it. Nothing else is shared.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win/types.h"

class CPtzPresetStore {
 public:
  // Replaces the text kept for the login handle (the SDK's status thread).
  void Store(LONGLONG loginHandle, const std::string& text);
  // A copy of the text kept for the login handle; an empty entry is made when there is none.
  std::string Text(LONGLONG loginHandle);
  size_t Size();
  void Clear();

 private:
  std::mutex m_lock;
  std::map<LONGLONG, std::string> m_texts;
};

// The items of a preset list text (ANSI): pieces between "^", empty pieces dropped; the first piece and pieces
// that start with "O", "S", "o", "s" or "#" are no items. Items keep the text's order.
std::vector<std::wstring> PresetItems(const std::string& text);
// The item selected after a rebuild to `count` items: the remembered index when it still exists, the last item
// when it is past the end, the first when nothing was selected; -1 without items.
int PresetSelection(int remembered, int count);
// The preset number of the box's text: its leading decimal number (leading blanks and a sign allowed), 0 when it
// does not start with one.
LONG PresetNumber(const std::wstring& text);
