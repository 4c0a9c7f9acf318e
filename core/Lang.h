// CLang: the language table of the client. Every text the client shows is asked for by key together with its
// built-in Chinese default; the answer comes from the one language document of the process ("lang.xml" of the
// skin folder), in the object's language, falling back to "zh-cn" and then to the default.
//
// CLang is a mixin: each dialog carries one, owned by the dialog, and g_Lang serves code without a dialog.
// Everything that touches windows (control texts, the dialog font, message boxes) goes through the
// CLangWindowHost that the window layer installs; without one, CLang translates and chooses the font name only.
#pragma once

#include <tinyxml.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/TextFill.h"
#include "platform/win/cstring.h"
#include "platform/win/sync.h"
#include "platform/win/types.h"

class CWnd;

// Results of CLang::LoadLangXml.
constexpr int kLangXmlLoaded = 0;
constexpr int kLangXmlNotALanguageFile = 20002;  // no root, or no "Resources/CCFGShowDlg_dlgtitleinfo"
constexpr int kLangXmlUnreadable = 45535;        // cannot be read or parsed
constexpr int kLangXmlNoPath = 45536;

// The window-facing services CLang needs. The dialog layer implements them on the UI layer and installs the
// host once with CLang::SetWindowHost before any dialog exists.
class CLangWindowHost {
 public:
  // A font of that face (at most 31 characters) and positive cell height, other properties default; null
  // when none can be made.
  virtual HFONT CreateDialogFont(const wchar_t* face, int height) = 0;
  virtual void DeleteDialogFont(HFONT font) = 0;
  // True when the object has a window that still exists.
  virtual bool IsLiveWindow(CWnd* window) = 0;
  // WM_SETFONT with redraw set.
  virtual void SetWindowFont(CWnd* window, HFONT font) = 0;
  // Sets the text of the window's child control; false when the control does not exist.
  virtual bool SetControlText(CWnd* window, int controlId, const wchar_t* text) = 0;
  // A message box with an OK button over the window, or over the desktop when the window is null.
  virtual int ShowMessageBox(CWnd* window, const wchar_t* text, const wchar_t* caption) = 0;
  // The program's built-in resource of that type and name; false when the program has none.
  virtual bool FindResourceData(const char* type, const wchar_t* name, std::string* data) = 0;

 protected:
  ~CLangWindowHost() = default;
};

class CLang {
 public:
  // Sets the language unchanged first, then Init maps the short codes and loads the font.
  CLang(const wchar_t* lang, CWnd* owner);
  // Not virtual: a CLang is never deleted through its own type.
  ~CLang();
  CLang(const CLang&) = delete;
  CLang& operator=(const CLang&) = delete;

  void Init(const wchar_t* lang, CWnd* owner);
  // 0 when the document has an element for the language, -1 otherwise. Always ends with LoadText.
  virtual int SetLanguage(const wchar_t* lang);
  // Dialogs override it to set all their texts; the base does nothing.
  virtual int LoadText();
  // An OK message box over the owner when it is a live window, else over the desktop. Returns 0.
  virtual int ShowMessage(const wchar_t* text, const wchar_t* caption);
  // Texts of both keys (empty defaults); an empty caption becomes the program's title.
  virtual int ShowMessageByKey(const char* textKey, const char* captionKey);

  // The text of the key in the language (empty: the object's own, then "zh-cn"), or the default.
  CString GetText(const char* key, const wchar_t* defaultText, const wchar_t* lang = nullptr);
  // Sets the owner's control to GetText(key, default, lang); -1 without an owner, else 0.
  int SetItemText(int controlId, const char* key, const wchar_t* defaultText, const wchar_t* lang = nullptr);
  // The language's "Resources" element, the "zh-cn" element in its place, or null.
  TiXmlElement* FindLangNode(const wchar_t* lang);
  CString Utf8ToText(const char* utf8);
  void Release();

  // Replaces the language document with the file (a UTF-8 path: a program folder may hold any letter).
  static int LoadLangXml(const char* path);
  static void SetWindowHost(CLangWindowHost* host);
  static CLangWindowHost* GetWindowHost();

  const CString& GetLanguage() const { return m_lang; }
  const CString& GetFontName() const { return m_strFontName; }
  int GetFontHeight() const { return m_nFontHeight; }
  HFONT GetFont() const { return m_pFont; }
  CWnd* GetOwner() const { return m_pOwner; }

 private:
  static constexpr int kTextBufChars = 5152;
  static constexpr int kMaxTextChars = 5120;

  void ChooseFont(const TiXmlElement* langNode);
  void FreeFont();

  CString m_lang;
  CWnd* m_pOwner = nullptr;
  TiXmlElement* m_pLangNode = nullptr;
  uint64_t m_nLangNodeGeneration = 0;  // the document generation m_pLangNode belongs to
  CRITICAL_SECTION* m_pLock = nullptr;
  wchar_t* m_pTextBuf = nullptr;
  CString m_strFontName;
  HFONT m_pFont = nullptr;
  int m_nFontHeight = 12;
};

// Writes the key's text (the dialog's language) into the item's text buffer, bounded by its cchTextMax. The
// list pages use it with their header and column items while they set up their columns.
void LangColumnText(CLang& lang, wchar_t* textBuffer, int textMax, const char* key, const wchar_t* defaultText);
template <class Item>
void LangColumnText(CLang& lang, Item& item, const char* key, const wchar_t* defaultText) {
  LangColumnText(lang, item.pszText, item.cchTextMax, key, defaultText);
}

// The language document, its lock (absent: no locking) and the number of initialised CLang objects; defined
// with the other program-wide objects (Globals.cpp).
extern TiXmlDocument g_LangDoc;
extern CRITICAL_SECTION* g_csLang;
extern int32_t g_nLangRef;
extern CLang g_Lang;

// Creates g_csLang when constructed and deletes it when destroyed; one program-wide instance stands right
// after g_csLang, so the lock exists for g_Lang's whole life.
struct CLangLockOwner {
  CLangLockOwner();
  ~CLangLockOwner();
  CLangLockOwner(const CLangLockOwner&) = delete;
  CLangLockOwner& operator=(const CLangLockOwner&) = delete;
};
