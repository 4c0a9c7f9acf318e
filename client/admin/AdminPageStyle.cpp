/*
 * Gives the administration pages' command buttons their skin and caption style and puts device
 * lists in name order.
 */
#include "client/admin/AdminPageStyle.h"

#include <algorithm>
#include <cwchar>

#include "core/Globals.h"
#include "core/Lang.h"
#include "BaseClass/PngButton.h"
#include "client/ProjectRecords.h"
#include "platform/ui/listctrl.h"

namespace {

constexpr COLORREF kPressedColor = RGB(5, 231, 236);

int ButtonFontSize(CLang& lang) {
  // Text that starts with no number parses to 0, so it fails the range check below and gets 12
  // like any other size out of range.
  const int size = static_cast<int>(std::wcstol(lang.GetText("DLGBNT_TEXT_FONT_SIZE", L"12").GetString(), nullptr, 10));
  return size >= 9 && size <= 32 ? size : 12;
}

}  // namespace

void LoadAdminButtons(std::initializer_list<CPngButton*> buttons) {
  for (CPngButton* button : buttons) button->LoadImage(g_strSkinDir + L"defdlgbnt.png", 4);
}

void StyleAdminButtons(CLang& lang, std::initializer_list<CPngButton*> buttons) {
  const int size = ButtonFontSize(lang);
  for (CPngButton* button : buttons) {
    CString caption;
    // The caption is the button's current window text, so after a language change the new texts
    // must be set first.
    button->GetWindowText(caption);
    button->SetTextStyle(0, DT_CENTER | DT_VCENTER | DT_SINGLELINE, caption, size, kPressedColor);
  }
}

void SortDevicesByName(std::vector<_DEVICE_INFO*>& devices) {
  std::stable_sort(devices.begin(), devices.end(),
                   [](const _DEVICE_INFO* a, const _DEVICE_INFO* b) { return DeviceNameLess(a, b); });
}
