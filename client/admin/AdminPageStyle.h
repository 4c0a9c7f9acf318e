// What the administration pages share in their looks: the skinned command buttons with their caption style,
// list columns that are inserted once and renamed on a language change, and the device-name order of the
// device lists. Window thread only.
#pragma once

#include <initializer_list>
#include <vector>

#include "platform/win/cstring.h"

class CLang;
class CListCtrl;
class CPngButton;
struct _DEVICE_INFO;

// Loads "defdlgbnt.png" (four states) from the skin folder into each button.
void LoadAdminButtons(std::initializer_list<CPngButton*> buttons);
// Each button draws its own window text centred on one line in white, pressed in RGB(5, 231, 236), at the size of
// "DLGBNT_TEXT_FONT_SIZE" (9 … 32, else 12).
void StyleAdminButtons(CLang& lang, std::initializer_list<CPngButton*> buttons);

// Devices by name, UTF-16 code units compared, shorter first on a common prefix; stable.
void SortDevicesByName(std::vector<_DEVICE_INFO*>& devices);
