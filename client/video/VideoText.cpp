/*
 * Resolves each text when it is asked for, falling back to the caller's default without a main
 * window, and builds message boxes on that lookup.
 */
#include "client/video/VideoText.h"

#include "core/Lang.h"
#include "BaseClass/MainDlgServices.h"
#include "platform/ui/msgbox.h"

CString VideoText(const char* key, const wchar_t* defaultText) {
  if (g_pMainDlg == nullptr) return CString(defaultText);
  return g_pMainDlg->GetLang().GetText(key, defaultText);
}

int VideoMessage(HWND owner, const char* key, const wchar_t* defaultText, UINT type) {
  return ::MessageBox(owner, VideoText(key, defaultText), L"Telvane", type);
}
