// Menus: CMenu and the Win32 menu functions on menus of our own (HMENU handles of this layer). Menus come from
// the resource script (LoadMenu), or are built with CreatePopupMenu/AppendMenu; TrackPopupMenu shows one as a Qt
// popup at a screen point and sends the chosen command to the owner (WM_COMMAND), or returns it with
// TPM_RETURNCMD. Tests answer the popup without showing it (testing.h, AnswerNextMenu).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/wnd.h"

class QFont;
class QImage;
class QPainter;
class QRect;
class QSize;

#define TPM_LEFTBUTTON 0x0000u
#define TPM_RIGHTBUTTON 0x0002u
#define TPM_LEFTALIGN 0x0000u
#define TPM_CENTERALIGN 0x0004u
#define TPM_RIGHTALIGN 0x0008u
#define TPM_TOPALIGN 0x0000u
#define TPM_VCENTERALIGN 0x0010u
#define TPM_BOTTOMALIGN 0x0020u
#define TPM_NONOTIFY 0x0080u
#define TPM_RETURNCMD 0x0100u

HMENU CreateMenu();
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu);  // with its submenus
BOOL IsMenu(HMENU menu);
HMENU LoadMenu(HINSTANCE instance, LPCTSTR name);
BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCTSTR text);
BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCTSTR text);
BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCTSTR text);
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);  // keeps a removed submenu
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);  // destroys a removed submenu
// Returns the previous check state (MF_CHECKED or MF_UNCHECKED), or -1 when there is no such item.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags);
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags);
// Returns the previous state (MF_ENABLED, MF_GRAYED, MF_DISABLED), or -1 when there is no such item.
BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags);
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position);  // -1 for a submenu or no item, 0 for a separator
HMENU GetSubMenu(HMENU menu, int position);
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
int GetMenuString(HMENU menu, UINT item, LPTSTR buffer, int maxCount, UINT flags);
BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition);
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect);
HMENU GetMenu(HWND hwnd);
BOOL SetMenu(HWND hwnd, HMENU menu);

class CMenu : public CObject {
 public:
  CMenu() = default;
  ~CMenu() override;
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;

  HMENU m_hMenu = nullptr;
  operator HMENU() const { return m_hMenu; }
  HMENU GetSafeHmenu() const { return m_hMenu; }
  // A lasting stand-in object for a menu handle (kept until the menu is destroyed).
  static CMenu* FromHandle(HMENU menu);

  BOOL Attach(HMENU menu);
  HMENU Detach();
  BOOL CreateMenu() { return Attach(::CreateMenu()); }
  BOOL CreatePopupMenu() { return Attach(::CreatePopupMenu()); }
  BOOL LoadMenu(UINT id) { return Attach(::LoadMenu(nullptr, MAKEINTRESOURCE(id))); }
  BOOL DestroyMenu();

  BOOL AppendMenu(UINT flags, UINT_PTR id = 0, LPCTSTR text = nullptr) { return ::AppendMenu(m_hMenu, flags, id, text); }
  BOOL InsertMenu(UINT position, UINT flags, UINT_PTR id = 0, LPCTSTR text = nullptr) {
    return ::InsertMenu(m_hMenu, position, flags, id, text);
  }
  BOOL ModifyMenu(UINT position, UINT flags, UINT_PTR id = 0, LPCTSTR text = nullptr) {
    return ::ModifyMenu(m_hMenu, position, flags, id, text);
  }
  BOOL RemoveMenu(UINT position, UINT flags) { return ::RemoveMenu(m_hMenu, position, flags); }
  BOOL DeleteMenu(UINT position, UINT flags) { return ::DeleteMenu(m_hMenu, position, flags); }
  UINT CheckMenuItem(UINT item, UINT flags) { return ::CheckMenuItem(m_hMenu, item, flags); }
  BOOL CheckMenuRadioItem(UINT first, UINT last, UINT check, UINT flags) {
    return ::CheckMenuRadioItem(m_hMenu, first, last, check, flags);
  }
  UINT EnableMenuItem(UINT item, UINT flags) { return static_cast<UINT>(::EnableMenuItem(m_hMenu, item, flags)); }
  UINT GetMenuItemCount() const { return static_cast<UINT>(::GetMenuItemCount(m_hMenu)); }
  UINT GetMenuItemID(int position) const { return ::GetMenuItemID(m_hMenu, position); }
  UINT GetMenuState(UINT item, UINT flags) const { return ::GetMenuState(m_hMenu, item, flags); }
  int GetMenuString(UINT item, CString& text, UINT flags) const;
  CMenu* GetSubMenu(int position) const { return FromHandle(::GetSubMenu(m_hMenu, position)); }
  BOOL SetDefaultItem(UINT item, BOOL byPosition = FALSE) { return ::SetMenuDefaultItem(m_hMenu, item, byPosition); }
  BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT rect = nullptr) {
    return ::TrackPopupMenu(m_hMenu, flags, x, y, 0, owner ? owner->GetSafeHwnd() : nullptr, rect);
  }
};

namespace ui {
// One item of a popup as a menu that draws its own items sees it.
struct MenuItemLook {
  std::wstring text;  // as given, with its "&" markers and a "\t" before a shortcut text
  bool separator = false;
  bool popup = false;  // opens a submenu
  bool grayed = false;
  bool checked = false;
  bool isDefault = false;
  bool selected = false;  // under the mouse or the keyboard
};

// Sizes and paints the items of a menu's popups in place of the standard look (the owner-drawn menu kit). Set on
// a menu, it also draws the submenus appended to it later, and those it already holds.
class MenuPainter {
 public:
  virtual ~MenuPainter() = default;
  virtual QSize ItemSize(const MenuItemLook& item, const QFont& font) const = 0;
  virtual void PaintItem(QPainter& painter, const QRect& rect, const MenuItemLook& item, const QFont& font) const = 0;
  // The popup's background and frame, under the items.
  virtual void PaintPanel(QPainter& painter, const QRect& rect) const = 0;
};
void SetMenuPainter(HMENU menu, std::shared_ptr<MenuPainter> painter);
std::shared_ptr<MenuPainter> GetMenuPainter(HMENU menu);

// Lets tests choose from the next popups instead of showing them: the hook gets the menu and returns the chosen
// command (0 to cancel). One hook answers one popup; hooks run in the order set.
void AnswerNextPopup(std::function<UINT(HMENU)> answer);
int PendingPopupAnswers();
// The popup as it would show, one level (its submenus closed), for pictures of a menu; the item of the command
// `highlighted` (0: none) shows as under the mouse.
QImage RenderPopup(HMENU menu, UINT highlighted = 0);
}  // namespace ui
