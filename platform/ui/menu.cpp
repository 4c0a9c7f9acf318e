// Menus as trees of entries kept by this layer; a popup is shown as a QMenu built from its entries at the time
// it is tracked.
#include "platform/ui/menu.h"

#include <QAction>
#include <QActionGroup>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/app.h"
#include "platform/ui/resource.h"
#include "platform/ui/window_state.h"

namespace {

// One line of a menu. The flags decide which other fields count: with MF_POPUP the submenu handle
// is set and the id stays 0, with MF_OWNERDRAW the data is set and the text stays empty.
struct Entry {
  UINT flags = 0;  // MF_SEPARATOR, MF_POPUP, MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_OWNERDRAW, MF_DEFAULT...
  UINT id = 0;
  HMENU popup = nullptr;
  std::wstring text;
  ULONG_PTR data = 0;  // the item data of an owner-drawn entry (its text pointer argument)
};

// Held through a unique_ptr, so its address stays fixed for as long as the menu lives; that
// address is the HMENU itself.
struct MenuData {
  std::vector<Entry> entries;
  std::shared_ptr<ui::MenuPainter> painter;  // null: the standard look
};

// State shared by all menus. The lock guards the maps and the queue, not the entries inside a
// MenuData. It is not recursive, so code that holds it must not call Find, IsMenu or anything else
// that locks.
struct Menus {
  std::mutex lock;
  std::map<HMENU, std::unique_ptr<MenuData>> menus;
  std::map<HMENU, std::unique_ptr<CMenu>> standIns;  // CMenu::FromHandle objects
  std::deque<std::function<UINT(HMENU)>> answers;
};

Menus& All() {
  // Never deleted, so a static CMenu destroyed at program exit can still reach the lock and the
  // maps.
  static auto* menus = new Menus;
  return *menus;
}

// The handle is only a key to look up and is not dereferenced, so null or a handle that is not in
// the map gives null. The lock is released on return; the pointer lasts until the menu is
// destroyed.
MenuData* Find(HMENU menu) {
  auto& all = All();
  std::lock_guard guard(all.lock);
  auto found = all.menus.find(menu);
  return found == all.menus.end() ? nullptr : found->second.get();
}

HMENU NewMenu() {
  auto data = std::make_unique<MenuData>();
  // The handle must be read before the move below empties `data`.
  auto handle = reinterpret_cast<HMENU>(data.get());
  auto& all = All();
  std::lock_guard guard(all.lock);
  all.menus[handle] = std::move(data);
  return handle;
}

// The bits of an entry's flags that GetMenuState reports besides its kind (separator, popup,
// owner-drawn).
constexpr UINT kStateBits = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_DEFAULT | MF_MENUBREAK | MF_MENUBARBREAK;

// The entry an item names: a position with MF_BYPOSITION, else the first entry with that command id, searched
// through submenus as the platform does. Gives the menu that holds it.
Entry* Locate(HMENU menu, UINT item, UINT flags, HMENU* holder = nullptr, size_t* index = nullptr) {
  MenuData* data = Find(menu);
  if (!data) return nullptr;
  if (flags & MF_BYPOSITION) {
    // Positions are unsigned, so -1 arrives as a huge number and ends here as well.
    if (item >= data->entries.size()) return nullptr;
    if (holder) *holder = menu;
    if (index) *index = item;
    // Points into the vector, so the result is stale after any insert or erase in that menu.
    // Callers that insert or erase work with the holder and index instead.
    return &data->entries[item];
  }
  // Depth first: a match inside a submenu wins over a match that comes later on this level. A
  // popup entry itself is not matched by command id, only by position.
  for (size_t i = 0; i < data->entries.size(); ++i) {
    Entry& entry = data->entries[i];
    if (!(entry.flags & MF_POPUP) && !(entry.flags & MF_SEPARATOR) && entry.id == item) {
      if (holder) *holder = menu;
      if (index) *index = i;
      return &entry;
    }
    if (entry.flags & MF_POPUP) {
      if (Entry* inner = Locate(entry.popup, item, flags, holder, index)) return inner;
    }
  }
  return nullptr;
}

Entry MakeEntry(UINT flags, UINT_PTR idOrPopup, LPCTSTR text) {
  Entry entry;
  // MF_BYPOSITION says how the caller named the place, not what the entry is, so it is not stored.
  entry.flags = flags & ~static_cast<UINT>(MF_BYPOSITION);
  if (flags & MF_POPUP) entry.popup = reinterpret_cast<HMENU>(idOrPopup);
  else entry.id = static_cast<UINT>(idOrPopup);
  // For an owner-drawn entry the text argument is the owner's own value, which need not be a
  // string; it is kept as a number and not read.
  if (flags & MF_OWNERDRAW) entry.data = reinterpret_cast<ULONG_PTR>(text);
  else if (text && !(flags & (MF_SEPARATOR | MF_BITMAP))) entry.text = text;
  return entry;
}

// Builds a menu from the flat list of a resource template, starting at `pos` with the given depth.
size_t BuildFromTemplate(HMENU menu, const ui::MenuTemplate& t, size_t pos, int depth) {
  // Returns the first position it did not use. With depths 0, 1, 1, 0 and a popup at 0, the inner
  // call starts at position 1 with depth 1, takes 1 and 2, stops at 3 because its depth is 0, and
  // returns 3, where the outer loop goes on.
  while (pos < static_cast<size_t>(t.itemCount) && t.items[pos].depth == depth) {
    const ui::MenuItemTemplate& item = t.items[pos];
    if (item.flags & MF_POPUP) {
      HMENU popup = CreatePopupMenu();
      pos = BuildFromTemplate(popup, t, pos + 1, depth + 1);
      AppendMenu(menu, item.flags, reinterpret_cast<UINT_PTR>(popup), item.text);
    } else {
      AppendMenu(menu, item.flags, item.id, item.text);
      ++pos;
    }
  }
  return pos;
}

// ------------------------------------------------------------------------------------------------------------
// Showing a popup.

// The look of a menu with a painter: Qt's menu keeps its behaviour (mouse, keys, submenus) and asks this style
// for each item's size and picture, which the painter gives.
class PainterStyle : public QProxyStyle {
 public:
  explicit PainterStyle(std::shared_ptr<ui::MenuPainter> painter) : m_painter(std::move(painter)) {}

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    if (element == CE_MenuItem) {
      // An option of another type gives null here, and drawing falls through to the base style.
      if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
        m_painter->PaintItem(*painter, item->rect, Look(*item), item->font);
        return;
      }
    }
    if (element == CE_MenuEmptyArea) return;  // the panel is painted already
    QProxyStyle::drawControl(element, option, painter, widget);
  }
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    // The painter gets the whole panel rectangle at the panel stage; the frame stage draws
    // nothing, so the base style's frame does not land on top of it.
    if (element == PE_PanelMenu || element == PE_FrameMenu) {
      if (element == PE_PanelMenu) m_painter->PaintPanel(*painter, option->rect);
      return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
  }
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override {
    if (type == CT_MenuItem) {
      if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
        // Replaces the size Qt worked out from the text; layout and drawing both go through Look,
        // so the painter sees an item described the same way in both.
        return m_painter->ItemSize(Look(*item), item->font);
      }
    }
    return QProxyStyle::sizeFromContents(type, option, size, widget);
  }
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    // Fixed so that the layout does not depend on the desktop's style. Qt adds panel width and
    // margins, so the first item starts 1 + 2 = 3 pixels from the top and 1 + 0 = 1 pixel from the
    // left.
    switch (metric) {
      case PM_MenuPanelWidth: return 1;
      case PM_MenuHMargin: return 0;
      case PM_MenuVMargin: return 2;
      case PM_MenuDesktopFrameWidth: return 0;
      default: return QProxyStyle::pixelMetric(metric, option, widget);
    }
  }

 private:
  static ui::MenuItemLook Look(const QStyleOptionMenuItem& item) {
    ui::MenuItemLook look;
    look.text = item.text.toStdWString();
    look.separator = item.menuItemType == QStyleOptionMenuItem::Separator;
    look.popup = item.menuItemType == QStyleOptionMenuItem::SubMenu;
    look.grayed = !(item.state & QStyle::State_Enabled);
    look.checked = item.checkType != QStyleOptionMenuItem::NotCheckable && item.checked;
    // AddEntries marks an MF_DEFAULT entry by a bold font, so the font is what carries the default
    // state to this point.
    look.isDefault = item.menuItemType == QStyleOptionMenuItem::DefaultItem || item.font.bold();
    look.selected = (item.state & QStyle::State_Selected) != 0;
    return look;
  }

  // Shared with the MenuData, so a painter replaced while the popup is open stays alive until the
  // popup closes.
  std::shared_ptr<ui::MenuPainter> m_painter;
};

// The style of a menu's popup: null for the standard look.
std::unique_ptr<QStyle> StyleOf(HMENU menu) {
  std::shared_ptr<ui::MenuPainter> painter = ui::GetMenuPainter(menu);
  if (!painter) return nullptr;
  return std::make_unique<PainterStyle>(std::move(painter));
}

void AddEntries(QMenu* qmenu, HMENU menu, HWND owner, QStyle* style) {
  MenuData* data = Find(menu);
  if (!data) return;
  // QWidget::setStyle neither takes ownership nor passes the style on to child widgets; hence the
  // caller keeps it alive and each submenu sets it again in the recursion.
  if (style) qmenu->setStyle(style);
  for (const Entry& entry : data->entries) {
    if (entry.flags & MF_SEPARATOR) {
      qmenu->addSeparator();
      continue;
    }
    // An owner-drawn entry has no text of its own here; it shows its command id.
    QString text = QString::fromStdWString(entry.text);
    if (entry.flags & MF_OWNERDRAW) text = QStringLiteral("#%1").arg(entry.id);
    if (entry.flags & MF_POPUP) {
      QMenu* sub = qmenu->addMenu(text);
      sub->setEnabled(!(entry.flags & (MF_GRAYED | MF_DISABLED)));
      AddEntries(sub, entry.popup, owner, style);
      continue;
    }
    QAction* action = qmenu->addAction(text);
    // The command id travels in the action's data; ShowPopup reads it back from the action that
    // was chosen.
    action->setData(entry.id);
    action->setEnabled(!(entry.flags & (MF_GRAYED | MF_DISABLED)));
    if (entry.flags & MF_CHECKED) {
      action->setCheckable(true);
      action->setChecked(true);
    }
    if (entry.flags & MF_DEFAULT) {
      QFont font = action->font();
      font.setBold(true);
      action->setFont(font);
    }
  }
}

// Blocks in exec until the user picks an entry or closes the popup; x and y are screen
// coordinates. 0 means nothing was chosen, so an entry with id 0 cannot be told from a dismissed
// menu.
UINT ShowPopup(HMENU menu, HWND owner, int x, int y) {
  ui::EnsureApplication();
  const std::unique_ptr<QStyle> style = StyleOf(menu);  // outlives the popup and its submenus
  QMenu popup;
  AddEntries(&popup, menu, owner, style.get());
  QAction* chosen = popup.exec(QPoint(x, y));
  return chosen ? chosen->data().toUInt() : 0;
}

// Takes the oldest queued answer in place of showing the popup, one answer per call. Either way
// the result goes through the same check below.
UINT Choose(HMENU menu, HWND owner, int x, int y) {
  std::function<UINT(HMENU)> answer;
  {
    auto& all = All();
    std::lock_guard guard(all.lock);
    if (!all.answers.empty()) {
      // The answer is moved out under the lock but called after it is released, since it may call
      // menu functions that take the lock themselves.
      answer = std::move(all.answers.front());
      all.answers.pop_front();
    }
  }
  const UINT chosen = answer ? answer(menu) : ShowPopup(menu, owner, x, y);
  // Only an enabled command of this menu can be chosen.
  if (!chosen) return 0;
  // An answer can return any number, and the menu may have changed in the meantime, so the id is
  // looked up again. An unknown or disabled command counts as no choice.
  Entry* entry = Locate(menu, chosen, MF_BYCOMMAND);
  if (!entry || (entry->flags & (MF_GRAYED | MF_DISABLED))) return 0;
  return chosen;
}

}  // namespace

namespace ui {

// Answers are used in the order they were queued, whichever menu is shown. An empty function also
// uses up its turn, but then the real popup appears.
void AnswerNextPopup(std::function<UINT(HMENU)> answer) {
  auto& all = All();
  std::lock_guard guard(all.lock);
  all.answers.push_back(std::move(answer));
}

// Goes down through the submenus and replaces painters they already have, unlike InheritPainter,
// which leaves those alone. Null brings back the standard look.
void SetMenuPainter(HMENU menu, std::shared_ptr<MenuPainter> painter) {
  MenuData* data = Find(menu);
  if (!data) return;
  data->painter = painter;
  for (const Entry& entry : data->entries) {
    if (entry.flags & MF_POPUP) SetMenuPainter(entry.popup, painter);
  }
}

// Null both for an unknown menu and for one with the standard look.
std::shared_ptr<MenuPainter> GetMenuPainter(HMENU menu) {
  MenuData* data = Find(menu);
  return data ? data->painter : nullptr;
}

int PendingPopupAnswers() {
  auto& all = All();
  std::lock_guard guard(all.lock);
  return static_cast<int>(all.answers.size());
}

// Draws the popup into an image without showing it. An unknown menu gives a null image. Only a
// command on the top level can be highlighted, and 0 highlights nothing.
QImage RenderPopup(HMENU menu, UINT highlighted) {
  if (!Find(menu)) return QImage();
  ui::EnsureApplication();
  const std::unique_ptr<QStyle> style = StyleOf(menu);
  QMenu popup;
  AddEntries(&popup, menu, nullptr, style.get());
  if (highlighted != 0) {
    for (QAction* action : popup.actions()) {
      if (!action->isSeparator() && !action->menu() && action->data().toUInt() == highlighted) popup.setActiveAction(action);
    }
  }
  // The popup is never shown, so its style and size have to be settled here before grab.
  popup.ensurePolished();
  popup.resize(popup.sizeHint());
  return popup.grab().toImage();
}

}  // namespace ui

HMENU CreateMenu() { return NewMenu(); }
HMENU CreatePopupMenu() { return NewMenu(); }
BOOL IsMenu(HMENU menu) { return Find(menu) != nullptr; }

// Destroys submenus first, then the menu itself. Pointers got from CMenu::FromHandle for any of
// these menus are invalid afterwards.
BOOL DestroyMenu(HMENU menu) {
  MenuData* data = Find(menu);
  if (!data) return FALSE;
  for (const Entry& entry : data->entries) {
    if (entry.flags & MF_POPUP) DestroyMenu(entry.popup);
  }
  // Both objects are moved out of the maps under the lock and die only when the function returns,
  // with the lock released. The submenu calls above also run before it is taken, because each of
  // them locks.
  std::unique_ptr<MenuData> gone;
  std::unique_ptr<CMenu> standIn;
  {
    auto& all = All();
    std::lock_guard guard(all.lock);
    gone = std::move(all.menus[menu]);
    all.menus.erase(menu);
    auto found = all.standIns.find(menu);
    if (found != all.standIns.end()) standIn = std::move(found->second), all.standIns.erase(found);
  }
  if (standIn) standIn->m_hMenu = nullptr;
  return TRUE;
}

HMENU LoadMenu(HINSTANCE, LPCTSTR name) {
  // Only numeric resource ids are supported; a string name gives null.
  if (!IS_INTRESOURCE(name)) return nullptr;
  const ui::MenuTemplate* t = ui::FindMenuTemplate(static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name)));
  if (!t) return nullptr;
  HMENU menu = CreateMenu();
  BuildFromTemplate(menu, *t, 0, 0);
  return menu;
}

// A submenu without a painter of its own draws as the menu that holds it.
static void InheritPainter(HMENU holder, UINT flags, UINT_PTR idOrPopup) {
  if (!(flags & MF_POPUP)) return;
  MenuData* data = Find(holder);
  const HMENU popup = reinterpret_cast<HMENU>(idOrPopup);
  // Runs SetMenuPainter on the submenu, so the painter reaches the levels below it too, even when
  // the submenu was filled before it was attached.
  if (data && data->painter && !ui::GetMenuPainter(popup)) ui::SetMenuPainter(popup, data->painter);
}

BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCTSTR text) {
  MenuData* data = Find(menu);
  if (!data) return FALSE;
  data->entries.push_back(MakeEntry(flags, idOrPopup, text));
  InheritPainter(menu, flags, idOrPopup);
  return TRUE;
}

BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCTSTR text) {
  if (flags & MF_BYPOSITION) {
    MenuData* data = Find(menu);
    if (!data) return FALSE;
    // Any position past the end is cut back: position 10 in a menu of 3 entries becomes 3, the
    // end.
    const size_t at = std::min<size_t>(position, data->entries.size());  // -1 appends
    data->entries.insert(data->entries.begin() + static_cast<long>(at), MakeEntry(flags, idOrPopup, text));
    InheritPainter(menu, flags, idOrPopup);
    return TRUE;
  }
  HMENU holder = nullptr;
  size_t index = 0;
  // Here the position is a command id, and the new entry goes in front of that command, in
  // whichever submenu holds it. If the id is not found, nothing is inserted.
  if (!Locate(menu, position, flags, &holder, &index)) return FALSE;
  MenuData* data = Find(holder);
  data->entries.insert(data->entries.begin() + static_cast<long>(index), MakeEntry(flags, idOrPopup, text));
  InheritPainter(holder, flags, idOrPopup);
  return TRUE;
}

// Replaces the entry as a whole: a check mark, gray state or default mark survives only if the new
// flags contain it.
BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCTSTR text) {
  HMENU holder = nullptr;
  Entry* entry = Locate(menu, position, flags, &holder);
  if (!entry) return FALSE;
  *entry = MakeEntry(flags, idOrPopup, text);
  InheritPainter(holder, flags, idOrPopup);
  return TRUE;
}

static BOOL TakeOut(HMENU menu, UINT position, UINT flags, bool destroy) {
  HMENU holder = nullptr;
  size_t index = 0;
  Entry* entry = Locate(menu, position, flags, &holder, &index);
  if (!entry) return FALSE;
  // Read before the erase, which leaves `entry` pointing at a different element or past the end.
  HMENU popup = (entry->flags & MF_POPUP) ? entry->popup : nullptr;
  MenuData* data = Find(holder);
  data->entries.erase(data->entries.begin() + static_cast<long>(index));
  if (destroy && popup) DestroyMenu(popup);
  return TRUE;
}

// A submenu taken out this way stays alive, and its handle is then the caller's to destroy;
// DeleteMenu destroys it along with the entry.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) { return TakeOut(menu, position, flags, false); }
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) { return TakeOut(menu, position, flags, true); }

// The flags carry both how the item is named and its new check state. Returns the old MF_CHECKED
// bit, or -1 when there is no such item.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) {
  Entry* entry = Locate(menu, item, flags);
  if (!entry) return static_cast<DWORD>(-1);
  const DWORD old = entry->flags & MF_CHECKED;
  entry->flags = (entry->flags & ~static_cast<UINT>(MF_CHECKED)) | (flags & MF_CHECKED);
  return old;
}

// The range includes both ends, and gaps in it are skipped. For 10 to 12 with check 11, items 10
// and 12 are cleared, 11 is set and the result is TRUE. With check 20 all three are cleared and
// the result is FALSE.
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags) {
  BOOL found = FALSE;
  for (UINT item = first; item <= last; ++item) {
    Entry* entry = Locate(menu, item, flags);
    if (!entry) continue;
    const bool on = item == check;
    entry->flags = on ? (entry->flags | MF_CHECKED) : (entry->flags & ~static_cast<UINT>(MF_CHECKED));
    found = found || on;
  }
  return found;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  Entry* entry = Locate(menu, item, flags);
  // The result has three cases: -1 for no such item, 0 for one that was enabled, otherwise its old
  // gray and disabled bits. Compare with -1 rather than testing for true.
  if (!entry) return -1;
  const BOOL old = static_cast<BOOL>(entry->flags & (MF_GRAYED | MF_DISABLED));
  entry->flags = (entry->flags & ~static_cast<UINT>(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return old;
}

int GetMenuItemCount(HMENU menu) {
  MenuData* data = Find(menu);
  return data ? static_cast<int>(data->entries.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
  MenuData* data = Find(menu);
  if (!data || position < 0 || position >= static_cast<int>(data->entries.size())) return static_cast<UINT>(-1);
  const Entry& entry = data->entries[static_cast<size_t>(position)];
  // A submenu has no command id and gives -1, the same as a bad position; a separator gives 0.
  if (entry.flags & MF_POPUP) return static_cast<UINT>(-1);
  return (entry.flags & MF_SEPARATOR) ? 0 : entry.id;
}

HMENU GetSubMenu(HMENU menu, int position) {
  MenuData* data = Find(menu);
  if (!data || position < 0 || position >= static_cast<int>(data->entries.size())) return nullptr;
  const Entry& entry = data->entries[static_cast<size_t>(position)];
  return (entry.flags & MF_POPUP) ? entry.popup : nullptr;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  Entry* entry = Locate(menu, item, flags);
  if (!entry) return static_cast<UINT>(-1);
  UINT state = entry->flags & (kStateBits | MF_SEPARATOR | MF_POPUP | MF_OWNERDRAW);
  // For a submenu the entry count goes above the low byte: 3 entries add 0x300 to the flags.
  if (entry->flags & MF_POPUP) state |= static_cast<UINT>(GetMenuItemCount(entry->popup)) << 8;
  return state;
}

int GetMenuString(HMENU menu, UINT item, LPTSTR buffer, int maxCount, UINT flags) {
  Entry* entry = Locate(menu, item, flags);
  if (!entry) return 0;
  // Without a buffer this returns the full length, not counting the terminator;
  // CMenu::GetMenuString uses that to size its buffer.
  if (!buffer || maxCount <= 0) return static_cast<int>(entry->text.size());
  // One place is kept for the terminator. "Open file" with maxCount 5 copies min(9, 4) = 4
  // characters, ends "Open" with a zero and returns 4.
  const size_t n = std::min(entry->text.size(), static_cast<size_t>(maxCount - 1));
  std::copy_n(entry->text.c_str(), n, buffer);
  buffer[n] = 0;
  return static_cast<int>(n);
}

BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition) {
  MenuData* data = Find(menu);
  if (!data) return FALSE;
  for (Entry& entry : data->entries) entry.flags &= ~static_cast<UINT>(MF_DEFAULT);
  // -1 means no default entry. It must be handled before Locate, which would search for it as an
  // id or position.
  if (item == static_cast<UINT>(-1)) return TRUE;
  Entry* entry = Locate(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
  if (!entry) return FALSE;
  entry->flags |= MF_DEFAULT;
  return TRUE;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  if (!Find(menu) || (owner && !IsWindow(owner))) return FALSE;
  if (owner && !(flags & TPM_NONOTIFY)) {
    // Sent, not posted, so the owner can enable, check or add entries before the popup is built
    // from them.
    SendMessage(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
    if (!Find(menu)) return FALSE;  // the owner destroyed the menu
  }
  const UINT chosen = Choose(menu, owner, x, y);
  // With TPM_RETURNCMD the result is the command id, or 0 for none, and no WM_COMMAND follows.
  // Without it the result is TRUE even when the menu was dismissed.
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
  // Posted, so the command is handled after this call has returned. The id travels in the low
  // word; the zero high word marks a menu command.
  if (chosen && owner) PostMessage(owner, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
  return TRUE;
}

HMENU GetMenu(HWND hwnd) {
  ui::WindowState* state = ui::FindWindowState(hwnd);
  return state && !state->IsChild() ? state->menu : nullptr;
}

// Only top-level windows take a menu bar. Null removes it, and the former menu is not destroyed,
// so it stays with its owner.
BOOL SetMenu(HWND hwnd, HMENU menu) {
  ui::WindowState* state = ui::FindWindowState(hwnd);
  if (!state || state->IsChild() || (menu && !IsMenu(menu))) return FALSE;
  state->menu = menu;
  return TRUE;
}

// ------------------------------------------------------------------------------------------------------------
// CMenu.

CMenu::~CMenu() { DestroyMenu(); }

CMenu* CMenu::FromHandle(HMENU menu) {
  // IsMenu takes the lock itself, so it has to run before the guard below.
  if (!menu || !IsMenu(menu)) return nullptr;
  auto& all = All();
  std::lock_guard guard(all.lock);
  auto& standIn = all.standIns[menu];
  if (!standIn) {
    standIn = std::make_unique<CMenu>();
    standIn->m_hMenu = menu;
  }
  return standIn.get();
}

// From here on this object owns the menu and its destructor destroys it, unless Detach gives the
// handle back first.
BOOL CMenu::Attach(HMENU menu) {
  if (!menu) return FALSE;
  m_hMenu = menu;
  return TRUE;
}

HMENU CMenu::Detach() { return std::exchange(m_hMenu, nullptr); }

BOOL CMenu::DestroyMenu() {
  if (!m_hMenu) return FALSE;
  // A stand-in does not own its menu.
  {
    auto& all = All();
    std::lock_guard guard(all.lock);
    auto found = all.standIns.find(m_hMenu);
    if (found != all.standIns.end() && found->second.get() == this) {
      m_hMenu = nullptr;
      return FALSE;
    }
  }
  // The lock is free again by now, which ::DestroyMenu needs. The handle is cleared first, so the
  // destructor or a second call stops at the null test.
  return ::DestroyMenu(std::exchange(m_hMenu, nullptr));
}

int CMenu::GetMenuString(UINT item, CString& text, UINT flags) const {
  const int length = ::GetMenuString(m_hMenu, item, nullptr, 0, flags);
  // One extra place for the terminator. A missing item gives length 0, a buffer of one zero
  // character, an empty text and the result 0.
  std::wstring buffer(static_cast<size_t>(length) + 1, L'\0');
  const int copied = ::GetMenuString(m_hMenu, item, buffer.data(), length + 1, flags);
  text = buffer.c_str();
  return copied;
}

CMenu* CWnd::GetMenu() const { return CMenu::FromHandle(::GetMenu(m_hWnd)); }
BOOL CWnd::SetMenu(CMenu* menu) { return ::SetMenu(m_hWnd, menu ? menu->m_hMenu : nullptr); }
