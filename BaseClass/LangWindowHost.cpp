/*
 * Carries out the window work CLang asks for with plain Win32-style calls, and looks up embedded
 * resources for it. InstallLangWindowHost registers the single host object with CLang; the host
 * has no state of its own.
 */
#include "BaseClass/LangWindowHost.h"

#include <cstring>
#include <mutex>

#include "core/Lang.h"
#include "platform/ui/msgbox.h"
#include "platform/ui/resource.h"
#include "platform/ui/wnd.h"

namespace {

class CUiLangWindowHost final : public CLangWindowHost {
 public:
  HFONT CreateDialogFont(const wchar_t* face, int height) override {
    wchar_t name[LF_FACESIZE] = {};
    // At most LF_FACESIZE - 1 characters are copied into a zeroed array, so a long face name is
    // cut but still terminated.
    if (face != nullptr) std::wcsncpy(name, face, LF_FACESIZE - 1);
    return ::CreateFont(height, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, name);
  }
  void DeleteDialogFont(HFONT font) override {
    if (font != nullptr) ::DeleteObject(font);
  }
  bool IsLiveWindow(CWnd* window) override { return window != nullptr && ::IsWindow(window->GetSafeHwnd()); }
  void SetWindowFont(CWnd* window, HFONT font) override {
    // WM_SETFONT does not hand over the font: it must outlive its use by the window and still be
    // deleted through DeleteDialogFont.
    window->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  }
  bool SetControlText(CWnd* window, int controlId, const wchar_t* text) override {
    if (!IsLiveWindow(window)) return false;
    HWND control = ::GetDlgItem(window->GetSafeHwnd(), controlId);
    if (control == nullptr) return false;
    ::SetWindowText(control, text);
    return true;
  }
  int ShowMessageBox(CWnd* window, const wchar_t* text, const wchar_t* caption) override {
    return ::MessageBox(window != nullptr ? window->GetSafeHwnd() : nullptr, text, caption, MB_OK);
  }
  bool FindResourceData(const char* type, const wchar_t* name, std::string* data) override {
    std::wstring wideType;
    // Widens character by character, which is right for ASCII type names; a null type becomes an
    // empty string.
    for (const char* p = type; p != nullptr && *p != '\0'; ++p) wideType.push_back(static_cast<wchar_t>(*p));
    const ui::FileResource* resource = ui::FindFileResource(wideType.c_str(), 0, name);
    if (resource == nullptr) return false;
    data->assign(reinterpret_cast<const char*>(resource->data), resource->size);
    return true;
  }
};

}  // namespace

void InstallLangWindowHost() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    // Static, because CLang is given its address and the host must outlast this call.
    static CUiLangWindowHost host;
    CLang::SetWindowHost(&host);
  });
}
