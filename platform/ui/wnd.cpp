/*
 * Carries a window message to the handler that takes it, and wraps the window functions as methods
 * of an object bound to a handle. WindowProc tries OnWndMsg, which searches the class's message
 * map and then those of its bases; what stays unhandled goes to DefWindowProc. Notifications sent
 * to a parent are first offered back to the control through ReflectLastMsg, which, like Default,
 * works on the message the thread is handling now. Object and window are tied on both sides, by
 * m_hWnd here and by wnd and permanent in the window's state, so creating, subclassing, detaching
 * and destroying must keep the two in step.
 */
#include "platform/ui/wnd.h"

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <unordered_map>

#include "platform/ui/app.h"
#include "platform/ui/dialog.h"
#include "platform/ui/msgbox.h"
#include "platform/ui/window_state.h"

// -----------------------------------------------------------------------------------------------------------------
// Runtime classes and message maps.

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  // Classes are compared by the address of their record, so a class must have exactly one. The
  // walk starts at the class itself, which therefore counts as derived from itself; a null base
  // gives FALSE.
  for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass) {
    if (c == base) return TRUE;
  }
  return FALSE;
}

const CRuntimeClass* CObject::GetThisClass() {
  // A function-local static is built on first use, so a derived class's record can ask for its
  // base's record whatever order the translation units are initialised in.
  static const CRuntimeClass runtimeClass = {"CObject", static_cast<int>(sizeof(CObject)), 0xFFFF, nullptr, nullptr};
  return &runtimeClass;
}
const CRuntimeClass* CObject::GetRuntimeClass() const { return GetThisClass(); }
// GetRuntimeClass is virtual, so the test runs on the object's dynamic class and not on the type
// of the pointer it is called through.
BOOL CObject::IsKindOf(const CRuntimeClass* runtimeClass) const { return GetRuntimeClass()->IsDerivedFrom(runtimeClass); }

const CRuntimeClass* CCmdTarget::GetThisClass() {
  static const CRuntimeClass runtimeClass = {"CCmdTarget", static_cast<int>(sizeof(CCmdTarget)), 0xFFFF, nullptr,
                                             CObject::GetThisClass()};
  return &runtimeClass;
}
const CRuntimeClass* CCmdTarget::GetRuntimeClass() const { return GetThisClass(); }

// The root of the map chain: a single entry with a null handler, which ends the table, and a null
// base function, which ends the walk in ScanMessageMaps.
const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
  static const AFX_MSGMAP map = {nullptr, &entries[0]};
  return &map;
}
const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

namespace {

// Messages whose map entries are told apart by a notification code as well as by the message
// number. For the rest the number alone decides, and FindMessageEntry leaves code and id out of
// the cache key.
bool IsCodedMessage(UINT message) {
  return message == WM_COMMAND || message == WM_NOTIFY || message == AFX_REFLECT(WM_COMMAND) ||
         message == AFX_REFLECT(WM_NOTIFY);
}

bool Matches(const AFX_MSGMAP_ENTRY& entry, UINT message, UINT code, UINT id, bool matchIdRange) {
  if (entry.nMessage != message) return false;
  if (!IsCodedMessage(message)) return true;
  // Only the low 16 bits count, because OnCmdMsg receives the code packed into one word. A
  // notification code of -2 is 0xFFFFFFFE in the entry and arrives as 0xFFFE; masked, the two are
  // equal.
  if ((entry.nCode & 0xFFFF) != (code & 0xFFFF)) return false;
  // Both ends of the id range belong to it: an entry for 100 to 105 takes 105 but not 106.
  // Reflected messages are looked up without the id, since the control is handling its own
  // notification.
  return !matchIdRange || (id >= entry.nID && id <= entry.nLastID);
}

}  // namespace

namespace {

// The first entry a look-up finds, remembered per thread: message maps are fixed tables, and a busy window asks
// for the same few messages over and over.
struct EntryKey {
  const AFX_MSGMAP* map;
  UINT message;
  UINT code;
  UINT id;
  bool matchIdRange;
  bool operator==(const EntryKey&) const = default;
};
struct EntryKeyHash {
  size_t operator()(const EntryKey& key) const noexcept {
    size_t hash = std::hash<const void*>()(key.map);
    for (const size_t part : {size_t{key.message}, size_t{key.code}, size_t{key.id}, size_t{key.matchIdRange}}) {
      // The multiplication binds tighter than the exclusive or, so earlier fields are spread out
      // before the next one is mixed in, and the order of the fields matters.
      hash = hash * 1000003u ^ part;
    }
    return hash;
  }
};
// Being per thread, it needs no lock. Entries are not removed, and a null value records that no
// handler exists. A map whose table changed after its first look-up would keep giving the old
// answer.
thread_local std::unordered_map<EntryKey, const AFX_MSGMAP_ENTRY*, EntryKeyHash> t_firstEntries;
// In front of it, a small table indexed by the key's hash, each slot holding the last key that fell there: a
// look-up that hits costs one hash and one compare, no node search.
struct RecentEntry {
  // A null map marks a slot that has not been filled; FindMessageEntry uses the cache only for
  // maps that are not null.
  EntryKey key{nullptr, 0, 0, 0, false};
  const AFX_MSGMAP_ENTRY* entry = nullptr;
};
constexpr size_t kRecentEntries = 256;
thread_local RecentEntry t_recentEntries[kRecentEntries];

// Walks the derived class's table first and then each base's, so a derived handler comes before
// the one it replaces. With a null after it returns the first match; otherwise it skips entries up
// to and including after and returns the next match, which may lie in a base's map. If after is
// not in the chain, the result is null.
const AFX_MSGMAP_ENTRY* ScanMessageMaps(const AFX_MSGMAP* map, UINT message, UINT code, UINT id, bool matchIdRange,
                                        const AFX_MSGMAP_ENTRY* after) {
  bool started = after == nullptr;
  for (; map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry->pfn; ++entry) {
      if (!started) {
        // The entry equal to after is itself skipped by the continue below; matching resumes with
        // the one behind it.
        started = entry == after;
        continue;
      }
      if (Matches(*entry, message, code, id, matchIdRange)) return entry;
    }
  }
  return nullptr;
}

}  // namespace

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(const AFX_MSGMAP* map, UINT message, UINT code, UINT id,
                                                     bool matchIdRange, const AFX_MSGMAP_ENTRY* after) {
  // Only first look-ups are cached. Going on after an entry that declined the message scans the
  // tables again.
  if (after == nullptr && map != nullptr) {
    // Code and id are zeroed where Matches ignores them. All the control colour messages, which
    // OnWndMsg looks up as WM_CTLCOLOR with codes 0 to 6, thus share one cached answer for a map.
    const EntryKey key{map, message, IsCodedMessage(message) ? code & 0xFFFF : 0,
                       IsCodedMessage(message) && matchIdRange ? id : 0, IsCodedMessage(message) && matchIdRange};
    const size_t hash = EntryKeyHash()(key);
    // The modulus of 256 keeps just the low 8 bits, so the next bits are folded in first; keys
    // that differ only there then tend to fall into different slots.
    RecentEntry& recent = t_recentEntries[(hash ^ (hash >> 8)) % kRecentEntries];
    if (recent.key.map != nullptr && recent.key == key) return recent.entry;
    const AFX_MSGMAP_ENTRY* entry = nullptr;
    if (const auto found = t_firstEntries.find(key); found != t_firstEntries.end()) {
      entry = found->second;
    } else {
      entry = ScanMessageMaps(map, message, code, id, matchIdRange, nullptr);
      // A null result is stored too, so a message the class does not handle is scanned for once
      // per thread and key and not each time it arrives.
      t_firstEntries.emplace(key, entry);
    }
    // Whatever key held this slot is overwritten. It stays in t_firstEntries, so a collision costs
    // a map look-up and not a new scan.
    recent.key = key;
    recent.entry = entry;
    return entry;
  }
  return ScanMessageMaps(map, message, code, id, matchIdRange, after);
}


// Offers the message to the matching entries in turn, from the derived class to its bases. An
// entry may decline by returning false, and the next match is then tried. FALSE means that none
// took it, and result is then left untouched.
BOOL CCmdTarget::DispatchToMap(UINT message, UINT code, UINT id, bool matchIdRange, const AFX_MSGARGS& args,
                               LRESULT* result) {
  const AFX_MSGMAP* map = GetMessageMap();
  for (const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(map, message, code, id, matchIdRange); entry;
       entry = FindMessageEntry(map, message, code, id, matchIdRange, entry)) {
    LRESULT value = 0;
    if (entry->pfn(this, args, &value)) {
      if (result) *result = value;
      return TRUE;
    }
  }
  return FALSE;
}

// Routes a command or notification through this object's map by id and code. nCode packs two
// words: the message in the high one and the notification code in the low one. MAKELONG(0,
// WM_COMMAND) is 0x01110000, which splits into message 0x0111 and code 0.
BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) {
  UINT message = HIWORD(static_cast<DWORD>(nCode));
  const UINT code = LOWORD(static_cast<DWORD>(nCode));
  // A caller may pass a bare code with no message in the high word; that means a command.
  if (message == 0) message = WM_COMMAND;
  LRESULT ignored = 0;
  auto* notify = static_cast<AFX_NOTIFY*>(pExtra);
  // A notification's handler answers through the result pointer that OnNotify put into pExtra. A
  // command has no answer, so its handler gets a local to write to.
  LRESULT* result = message == WM_NOTIFY && notify ? notify->pResult : &ignored;
  AFX_MSGARGS args{message, 0, 0, nID, code, message == WM_NOTIFY && notify ? notify->pNMHDR : nullptr, result};
  LRESULT value = 0;
  if (!DispatchToMap(message, code, nID, true, args, &value)) return FALSE;
  return TRUE;
}

// Gives the same number for the same name throughout the process. The first name gets 0xC000, the
// second 0xC001, and so on, so the numbers depend on the order of the calls. A null or empty name
// gives 0.
UINT RegisterWindowMessage(LPCTSTR name) {
  static std::mutex lock;
  static std::map<std::wstring, UINT> numbers;
  if (!name || !*name) return 0;
  std::lock_guard guard(lock);
  // emplace leaves an existing entry alone, so the number computed here is used only for a new
  // name; a known name returns the one it already has.
  auto [it, added] = numbers.emplace(name, static_cast<UINT>(0xC000 + numbers.size()));
  return it->second;
}

// -----------------------------------------------------------------------------------------------------------------
// CWnd.

namespace ui {
namespace {
// Per thread, so windows created at the same time on different threads cannot pick up each other's
// object.
thread_local CWnd* t_creating = nullptr;
}
void SetCreatingWindowObject(CWnd* wnd) { t_creating = wnd; }
// Clears the pointer as it hands it over, so one object is bound to one window: a window created
// while the first is still being set up does not take the same object.
CWnd* TakeCreatingWindowObject() {
  CWnd* wnd = t_creating;
  t_creating = nullptr;
  return wnd;
}
}  // namespace ui

IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
  ON_WM_DRAWITEM()
  ON_WM_MEASUREITEM()
  ON_WM_DELETEITEM()
  ON_WM_CTLCOLOR()
  ON_WM_HSCROLL()
  ON_WM_VSCROLL()
END_MESSAGE_MAP()

CWnd::CWnd() = default;

// Unties the window from the object and destroys the window if the object created it. A window
// that was attached or subclassed belongs to someone else and stays.
CWnd::~CWnd() {
  if (!m_hWnd) return;
  HWND hwnd = m_hWnd;
  if (ui::WindowState* state = ui::FindWindowState(hwnd)) {
    // The derived parts are gone: the window's last messages go to its class, not to this object.
    if (state->wnd == this) state->wnd = nullptr;
    // Both pointers and m_hWnd are cleared before DestroyWindow, which sends messages: none of
    // them may find its way back to the half-destroyed object.
    if (state->permanent == this) state->permanent = nullptr;
    m_hWnd = nullptr;
    if (!m_subclassed) ::DestroyWindow(hwnd);
  }
  m_hWnd = nullptr;
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
  if (ui::WindowState* handled = ui::HandledWindowState(hwnd)) return handled->gone ? nullptr : handled->permanent;
  ui::WindowPtr state = ui::FindWindowAnyThread(hwnd);
  return state && !state->gone ? state->permanent : nullptr;
}

CWnd* CWnd::FromHandle(HWND hwnd) {
  if (!hwnd) return nullptr;
  ui::WindowPtr state = ui::FindWindowAnyThread(hwnd);
  if (!state || state->gone) return nullptr;
  if (state->permanent) return state->permanent;
  if (!state->temporary) {
    state->temporary = std::make_unique<CWnd>();
    state->temporary->m_hWnd = hwnd;
    state->temporary->m_subclassed = true;  // a stand-in never destroys the window
  }
  return state->temporary.get();
}

// Ties the object to a window for look-up only: permanent is set but wnd is not, so messages do
// not pass through this object. An object already bound to the window remains the one
// FromHandlePermanent finds. Fails if this object already has a window or the handle is not one of
// the calling thread's.
BOOL CWnd::Attach(HWND hwnd) {
  ui::WindowState* state = ui::FindWindowState(hwnd);
  if (!state || m_hWnd) return FALSE;
  if (!state->permanent) state->permanent = this;
  m_hWnd = hwnd;
  m_subclassed = true;
  return TRUE;
}

// Gives the window up without destroying it and returns the handle. A pointer in the state is
// cleared only if it names this object, since Attach may have left another object in place.
HWND CWnd::Detach() {
  HWND hwnd = m_hWnd;
  if (ui::WindowState* state = ui::FindWindowState(hwnd)) {
    if (state->permanent == this) state->permanent = nullptr;
    if (state->wnd == this) state->wnd = nullptr;
  }
  m_hWnd = nullptr;
  return hwnd;
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
  // An object holds one window at a time, and nothing is changed here if the binding fails.
  if (m_hWnd || !ui::BindWindowObject(hwnd, this)) return FALSE;
  m_hWnd = hwnd;
  m_subclassed = true;
  // Called after m_hWnd is set, so that an override can already use the window.
  PreSubclassWindow();
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  HWND item = parent ? ::GetDlgItem(parent->m_hWnd, static_cast<int>(id)) : nullptr;
  return item ? SubclassWindow(item) : FALSE;
}

HWND CWnd::UnsubclassWindow() { return Detach(); }

// Hook for changing the creation parameters: CreateEx creates the window from cs after this call,
// so changes made here take effect. FALSE cancels the creation.
BOOL CWnd::PreCreateWindow(CREATESTRUCT& cs) { return TRUE; }

BOOL CWnd::Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                  CCreateContext* context) {
  return CreateEx(0, className, windowName, style | WS_CHILD, rect, parent, id, context);
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect,
                    CWnd* parent, UINT id, LPVOID param) {
  return CreateEx(exStyle, className, windowName, style, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), param);
}

// Creates the window and binds this object to it while it is being created, so that the creation
// messages already reach the object's handlers. This is why the object is put aside for
// CreateWindowEx and not bound afterwards.
BOOL CWnd::CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU idOrMenu, LPVOID param) {
  if (m_hWnd) return FALSE;
  // The fields follow the order of CREATESTRUCT, which has height before width and y before x.
  CREATESTRUCT cs{param, nullptr, idOrMenu, parent, height, width, y, x, static_cast<LONG>(style), windowName,
                  className, exStyle};
  if (!PreCreateWindow(cs)) {
    // Objects that delete themselves in PostNcDestroy get their chance although no window came to
    // be. The object may be gone after this call, so nothing of it is touched before returning.
    PostNcDestroy();
    return FALSE;
  }
  ui::SetCreatingWindowObject(this);
  HWND hwnd = ::CreateWindowEx(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x, cs.y,
                               cs.cx, cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
  // If creation failed before the object was taken, the pointer would still be set, and the next
  // window created on this thread would be bound to this object.
  ui::TakeCreatingWindowObject();
  // The object created this window, so its destructor destroys it. The flag may still be set from
  // a window it subclassed earlier.
  m_subclassed = false;
  // As for a subclassed window, the object sees its new window once before anything else is done with it.
  if (hwnd != nullptr) PreSubclassWindow();
  return hwnd != nullptr;
}

BOOL CWnd::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  return ::DestroyWindow(m_hWnd);
}

// Where the object's handling of a message starts. A FALSE from OnWndMsg means that no handler
// took it, and the class's default procedure then supplies the result.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  return result;
}

// Finds the handler for a message. WM_COMMAND and WM_NOTIFY go through OnCommand and OnNotify,
// which route by control; the rest, reflected messages included, goes straight to the message map.
// On FALSE, result is not written.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  LRESULT value = 0;
  if (message == WM_COMMAND) {
    if (!OnCommand(wParam, lParam)) return FALSE;
    if (result) *result = 1;
    return TRUE;
  }
  if (message == WM_NOTIFY) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    // A notification without a header or a sending window goes to default handling; OnNotify
    // relies on this check and reads the header without testing it.
    if (!header || !header->hwndFrom || !OnNotify(wParam, lParam, &value)) return FALSE;
    if (result) *result = value;
    return TRUE;
  }
  UINT lookup = message;
  UINT code = 0;
  NMHDR* header = nullptr;
  // The seven colour messages share one map entry, and their offset tells the handler the kind of
  // control: WM_CTLCOLORSTATIC, 0x0138, less WM_CTLCOLORMSGBOX, 0x0132, gives code 6.
  if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
    lookup = WM_CTLCOLOR;
    code = message - WM_CTLCOLORMSGBOX;
  } else if (message >= AFX_REFLECT(WM_CTLCOLORMSGBOX) && message <= AFX_REFLECT(WM_CTLCOLORSTATIC)) {
    lookup = AFX_REFLECT(WM_CTLCOLOR);
    code = message - AFX_REFLECT(WM_CTLCOLORMSGBOX);
  } else if (message == AFX_REFLECT(WM_COMMAND)) {
    code = HIWORD(wParam);
  } else if (message == AFX_REFLECT(WM_NOTIFY)) {
    header = reinterpret_cast<NMHDR*>(lParam);
    code = header ? header->code : 0;
  }
  // A reflected notification's handler answers through pResult, the others through their return slot.
  LRESULT notifyResult = 0;
  AFX_MSGARGS args{message, wParam, lParam, 0, code, header, &notifyResult};
  // The id is passed as 0 and not compared. The code decides only for reflected commands and
  // notifications; for colour messages it merely travels to the handler in args.
  if (!DispatchToMap(lookup, code, 0, false, args, &value)) return FALSE;
  if (message == AFX_REFLECT(WM_NOTIFY)) value = notifyResult;
  if (result) *result = value;
  return TRUE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::DefWindowProc(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PreTranslateMessage(MSG* msg) { return FALSE; }

// Offers a control's notification to the control first and to this window's own map only if the
// control declines. A command from a menu has no control handle and goes straight to the map.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  const UINT code = HIWORD(wParam);
  HWND control = reinterpret_cast<HWND>(lParam);
  if (control && ReflectLastMsg(control)) return TRUE;  // the control handled its own notification
  // Packs code and message into the one integer that OnCmdMsg takes apart again.
  return OnCmdMsg(id, static_cast<int>(MAKELONG(code, WM_COMMAND)), nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* header = reinterpret_cast<NMHDR*>(lParam);
  if (ReflectLastMsg(header->hwndFrom, result)) return TRUE;
  AFX_NOTIFY notify{result, header};
  // MAKELONG keeps the low 16 bits of the notification code, which is why Matches compares no more
  // than those.
  return OnCmdMsg(static_cast<UINT>(header->idFrom), static_cast<int>(MAKELONG(header->code, WM_NOTIFY)), &notify,
                  nullptr);
}

// Called on the control for a message its parent received. An override can answer here before the
// control's message map is searched.
BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  return ReflectChildNotify(message, wParam, lParam, result);
}

// Turns a parent's message into its reflected number and runs it through this control's own map.
// Messages not named here are not reflected, and FALSE lets the parent handle them itself.
BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_DELETEITEM:
    case WM_COMPAREITEM:
    case WM_PARENTNOTIFY:
      return OnWndMsg(AFX_REFLECT(message), wParam, lParam, result);
    default:
      if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
        return OnWndMsg(AFX_REFLECT(message), wParam, lParam, result);
      }
      return FALSE;
  }
}

// Hands the message being handled now to the child it concerns. It takes the parameters from that
// message and not from the caller, so it has to be called while the parent's message is in
// progress. A child without a bound object has no handlers to ask and gives FALSE.
BOOL CWnd::ReflectLastMsg(HWND child, LRESULT* result) {
  CWnd* wnd = FromHandlePermanent(child);
  const MSG* msg = ui::CurrentMessage();
  if (!wnd || !msg) return FALSE;
  LRESULT ignored = 0;
  return wnd->OnChildNotify(msg->message, msg->wParam, msg->lParam, result ? result : &ignored);
}

// Runs the class's default procedure with the parameters of the current message as they arrived;
// values a handler changed in its own arguments do not count. Outside message handling it returns
// 0.
LRESULT CWnd::Default() {
  const MSG* msg = ui::CurrentMessage();
  return msg ? DefWindowProc(msg->message, msg->wParam, msg->lParam) : 0;
}

const MSG* CWnd::GetCurrentMessage() { return ui::CurrentMessage(); }

// Lets the target window and then its parents look at a message before it is dispatched, ending
// with stop, which is asked too. The first object to return TRUE consumes the message; windows
// without an object are passed over.
BOOL CWnd::WalkPreTranslateTree(HWND stop, MSG* msg) {
  for (HWND hwnd = msg->hwnd; hwnd; hwnd = ::GetParent(hwnd)) {
    CWnd* wnd = FromHandlePermanent(hwnd);
    if (wnd && wnd->PreTranslateMessage(msg)) return TRUE;
    if (hwnd == stop) break;
  }
  return FALSE;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
  return ::SendMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
  return ::PostMessage(m_hWnd, message, wParam, lParam);
}

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL deep) {
  // ChildWindows returns a list of its own, so a handler may create or destroy children without
  // upsetting the loop.
  for (HWND child : ui::ChildWindows(m_hWnd)) {
    ::SendMessage(child, message, wParam, lParam);
    if (deep) {
      if (CWnd* wnd = FromHandle(child)) wnd->SendMessageToDescendants(message, wParam, lParam, TRUE);
    }
  }
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, void(CALLBACK* timerProc)(HWND, UINT, UINT_PTR, DWORD)) {
  return ::SetTimer(m_hWnd, id, elapse, timerProc);
}

BOOL CWnd::KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }

void CWnd::SetWindowText(LPCTSTR text) { ::SetWindowText(m_hWnd, text); }
int CWnd::GetWindowText(LPTSTR buffer, int maxCount) const { return ::GetWindowText(m_hWnd, buffer, maxCount); }
void CWnd::GetWindowText(CString& text) const {
  // The length leaves out the terminating null, hence the extra character in the buffer.
  // ReleaseBuffer then sets the string's length from the text really copied.
  int length = ::GetWindowTextLength(m_hWnd);
  ::GetWindowText(m_hWnd, text.GetBuffer(length + 1), length + 1);
  text.ReleaseBuffer();
}
int CWnd::GetWindowTextLength() const { return ::GetWindowTextLength(m_hWnd); }

void CWnd::SetFont(CFont* font, BOOL redraw) {
  ::SendMessage(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font ? font->m_hObject : nullptr), redraw);
}

CFont* CWnd::GetFont() const {
  HFONT font = reinterpret_cast<HFONT>(::SendMessage(m_hWnd, WM_GETFONT, 0, 0));
  return font ? CFont::FromHandle(font) : nullptr;
}

int CWnd::GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
int CWnd::SetDlgCtrlID(int id) { return static_cast<int>(::SetWindowLongPtr(m_hWnd, GWL_ID, id)); }
DWORD CWnd::GetStyle() const { return static_cast<DWORD>(::GetWindowLongPtr(m_hWnd, GWL_STYLE)); }
DWORD CWnd::GetExStyle() const { return static_cast<DWORD>(::GetWindowLongPtr(m_hWnd, GWL_EXSTYLE)); }

// Removes bits first and adds second, so a bit named in both ends up set. Removing WS_TABSTOP
// (0x00010000) from 0x50010000 and adding WS_DISABLED (0x08000000) gives 0x58000000. FALSE means
// that the style was already as asked, and nothing is sent.
BOOL CWnd::ModifyStyle(HWND hwnd, DWORD remove, DWORD add, UINT flags) {
  DWORD style = static_cast<DWORD>(::GetWindowLongPtr(hwnd, GWL_STYLE));
  DWORD updated = (style & ~remove) | add;
  if (style == updated) return FALSE;
  ::SetWindowLongPtr(hwnd, GWL_STYLE, static_cast<LONG_PTR>(updated));
  // Moves and resizes nothing; it only passes on the caller's extra flags, such as
  // SWP_FRAMECHANGED to have the frame worked out again.
  if (flags) ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
  return TRUE;
}

BOOL CWnd::ModifyStyleEx(HWND hwnd, DWORD remove, DWORD add, UINT flags) {
  DWORD style = static_cast<DWORD>(::GetWindowLongPtr(hwnd, GWL_EXSTYLE));
  DWORD updated = (style & ~remove) | add;
  if (style == updated) return FALSE;
  ::SetWindowLongPtr(hwnd, GWL_EXSTYLE, static_cast<LONG_PTR>(updated));
  if (flags) ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
  return TRUE;
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags) { return ModifyStyle(m_hWnd, remove, add, flags); }
BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT flags) { return ModifyStyleEx(m_hWnd, remove, add, flags); }

CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
CWnd* CWnd::SetParent(CWnd* parent) { return FromHandle(::SetParent(m_hWnd, parent ? parent->m_hWnd : nullptr)); }
CWnd* CWnd::GetOwner() const { return FromHandle(::GetParent(m_hWnd)); }
// Changes the owner of a top-level window only. A child has a parent instead, so the call leaves
// it as it is.
void CWnd::SetOwner(CWnd* owner) {
  if (ui::WindowState* state = ui::FindWindowState(m_hWnd); state && !state->IsChild()) {
    state->owner = owner ? owner->m_hWnd : nullptr;
  }
}
CWnd* CWnd::GetTopLevelParent() const { return FromHandle(::GetAncestor(m_hWnd, GA_ROOT)); }
CWnd* CWnd::GetWindow(UINT command) const { return FromHandle(::GetWindow(m_hWnd, command)); }
CWnd* CWnd::GetNextWindow(UINT command) const { return FromHandle(::GetWindow(m_hWnd, command)); }
CWnd* CWnd::GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
void CWnd::GetDlgItem(int id, HWND* out) const {
  if (out) *out = ::GetDlgItem(m_hWnd, id);
}
BOOL CWnd::IsChild(const CWnd* wnd) const { return wnd && ::IsChild(m_hWnd, wnd->m_hWnd); }
CWnd* CWnd::ChildWindowFromPoint(POINT point) const { return FromHandle(::ChildWindowFromPoint(m_hWnd, point)); }

void CWnd::SetDlgItemText(int id, LPCTSTR text) { ::SetDlgItemText(m_hWnd, id, text); }
int CWnd::GetDlgItemText(int id, LPTSTR buffer, int maxCount) const {
  return static_cast<int>(::GetDlgItemText(m_hWnd, id, buffer, maxCount));
}
int CWnd::GetDlgItemText(int id, CString& text) const {
  // Emptied first, so that a missing control leaves an empty string and not the caller's old text.
  text.Empty();
  HWND item = ::GetDlgItem(m_hWnd, id);
  if (!item) return 0;
  if (CWnd* wnd = FromHandle(item)) wnd->GetWindowText(text);
  return text.GetLength();
}
void CWnd::SetDlgItemInt(int id, UINT value, BOOL isSigned) { ::SetDlgItemInt(m_hWnd, id, value, isSigned); }
UINT CWnd::GetDlgItemInt(int id, BOOL* translated, BOOL isSigned) const {
  return ::GetDlgItemInt(m_hWnd, id, translated, isSigned);
}
void CWnd::CheckDlgButton(int id, UINT check) { ::CheckDlgButton(m_hWnd, id, check); }
UINT CWnd::IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }
void CWnd::CheckRadioButton(int firstId, int lastId, int checkId) { ::CheckRadioButton(m_hWnd, firstId, lastId, checkId); }
LRESULT CWnd::SendDlgItemMessage(int id, UINT message, WPARAM wParam, LPARAM lParam) const {
  return ::SendDlgItemMessage(m_hWnd, id, message, wParam, lParam);
}

// Steps through the direct children that are visible, enabled and marked WS_TABSTOP, in creation
// order, and wraps around at the ends. A null control, or one that is not such a stop, gives the
// first stop, or the last when going backwards; without stops the result is null.
CWnd* CWnd::GetNextDlgTabItem(CWnd* control, BOOL previous) const {
  auto children = ui::ChildWindows(m_hWnd);
  std::vector<HWND> stops;
  for (HWND child : children) {
    DWORD style = static_cast<DWORD>(::GetWindowLongPtr(child, GWL_STYLE));
    if ((style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED)) stops.push_back(child);
  }
  if (stops.empty()) return nullptr;
  auto at = control ? std::find(stops.begin(), stops.end(), control->m_hWnd) : stops.end();
  if (at == stops.end()) return FromHandle(previous ? stops.back() : stops.front());
  size_t index = static_cast<size_t>(at - stops.begin());
  // The size is added before 1 is taken off, because the index is unsigned. With three stops,
  // going back from 0 gives (0 + 3 - 1) % 3 = 2, and going on from 2 gives 3 % 3 = 0.
  index = previous ? (index + stops.size() - 1) % stops.size() : (index + 1) % stops.size();
  return FromHandle(stops[index]);
}

CWnd* CWnd::GetNextDlgGroupItem(CWnd* control, BOOL previous) const { return GetNextDlgTabItem(control, previous); }

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
  ::MoveWindow(m_hWnd, x, y, width, height, repaint);
}
void CWnd::MoveWindow(LPCRECT rect, BOOL repaint) {
  ::MoveWindow(m_hWnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
}
BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags) {
  HWND after = insertAfter == nullptr ? nullptr : insertAfter->m_hWnd;
  // The framework's wndTop, wndBottom, wndTopMost, wndNoTopMost are pointers holding those handle values.
  if (insertAfter && reinterpret_cast<ULONG_PTR>(insertAfter) <= 2) after = reinterpret_cast<HWND>(const_cast<CWnd*>(insertAfter));
  return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, flags);
}
void CWnd::GetWindowRect(LPRECT rect) const { ::GetWindowRect(m_hWnd, rect); }
void CWnd::GetClientRect(LPRECT rect) const { ::GetClientRect(m_hWnd, rect); }
void CWnd::ClientToScreen(LPPOINT point) const { ::ClientToScreen(m_hWnd, point); }
// A RECT is laid out as two points, left-top and right-bottom, so it is mapped as an array of two.
// A null window on the other side stands for the screen.
void CWnd::ClientToScreen(LPRECT rect) const { ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<LPPOINT>(rect), 2); }
void CWnd::ScreenToClient(LPPOINT point) const { ::ScreenToClient(m_hWnd, point); }
void CWnd::ScreenToClient(LPRECT rect) const { ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<LPPOINT>(rect), 2); }
void CWnd::MapWindowPoints(CWnd* to, LPPOINT points, UINT count) const {
  ::MapWindowPoints(m_hWnd, to ? to->m_hWnd : nullptr, points, count);
}
void CWnd::MapWindowPoints(CWnd* to, LPRECT rect) const {
  ::MapWindowPoints(m_hWnd, to ? to->m_hWnd : nullptr, reinterpret_cast<LPPOINT>(rect), 2);
}

// The area a child centres in, in its parent's client coordinates: the parent's client area, or the window
// rectangle of another window it centres over.
static void CenterAreaInParent(HWND parent, HWND around, RECT* area) {
  if (around == parent || around == nullptr) {
    ::GetClientRect(parent, area);
    return;
  }
  ::GetWindowRect(around, area);
  // Window rectangles are in screen coordinates while a child is placed in its parent's client
  // coordinates, so both corners have to be converted.
  POINT corners[2] = {{area->left, area->top}, {area->right, area->bottom}};
  ::ScreenToClient(parent, &corners[0]);
  ::ScreenToClient(parent, &corners[1]);
  *area = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

// A child centres in its parent's client area (or over the alternate window), whether or not the parent shows
// yet: dialogs centre their pages before they show themselves. A top-level window centres over its owner while
// the owner shows, else on the screen's work area.
void CWnd::CenterWindow(CWnd* alternateOwner) {
  RECT self;
  ::GetWindowRect(m_hWnd, &self);
  HWND parent = ::GetParent(m_hWnd);
  // For a top-level window the parent found above is its owner, so one variable serves both cases.
  HWND around = alternateOwner ? alternateOwner->m_hWnd : parent;
  RECT area;
  if ((GetStyle() & WS_CHILD) && parent) {
    CenterAreaInParent(parent, around, &area);
  } else if (around && ::IsWindowVisible(around)) {
    ::GetWindowRect(around, &area);
  } else {
    ::SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0);
  }
  // Half of the space left over goes before the window: a window 300 wide in an area from 0 to 800
  // starts at 250. If it is 1000 wide the difference is negative, and it starts at -100, sticking
  // out equally on both sides.
  const int x = area.left + ((area.right - area.left) - (self.right - self.left)) / 2;
  const int y = area.top + ((area.bottom - area.top) - (self.bottom - self.top)) / 2;
  ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int CWnd::SetWindowRgn(HRGN region, BOOL redraw) { return ::SetWindowRgn(m_hWnd, region, redraw); }
int CWnd::GetWindowRgn(HRGN region) const { return ::GetWindowRgn(m_hWnd, region); }
BOOL CWnd::BringWindowToTop() { return ::BringWindowToTop(m_hWnd); }

BOOL CWnd::ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }
BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
BOOL CWnd::EnableWindow(BOOL enable) { return ::EnableWindow(m_hWnd, enable); }
BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
BOOL CWnd::IsZoomed() const { return ::IsZoomed(m_hWnd); }
CWnd* CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
CWnd* CWnd::GetFocus() { return FromHandle(::GetFocus()); }
CWnd* CWnd::SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
CWnd* CWnd::GetCapture() { return FromHandle(::GetCapture()); }
CWnd* CWnd::SetActiveWindow() { return FromHandle(::SetActiveWindow(m_hWnd)); }
CWnd* CWnd::GetActiveWindow() { return FromHandle(::GetActiveWindow()); }
BOOL CWnd::SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
CWnd* CWnd::GetForegroundWindow() { return FromHandle(::GetForegroundWindow()); }
// The desktop has no object. Null fits the other calls here: SetParent and MapWindowPoints pass a
// null window on as a null handle.
CWnd* CWnd::GetDesktopWindow() { return nullptr; }
void CWnd::SetRedraw(BOOL redraw) { ::SendMessage(m_hWnd, WM_SETREDRAW, redraw, 0); }

void CWnd::Invalidate(BOOL erase) { ::InvalidateRect(m_hWnd, nullptr, erase); }
void CWnd::InvalidateRect(LPCRECT rect, BOOL erase) { ::InvalidateRect(m_hWnd, rect, erase); }
void CWnd::InvalidateRgn(CRgn* region, BOOL erase) {
  ::InvalidateRgn(m_hWnd, region ? static_cast<HRGN>(*region) : nullptr, erase);
}
void CWnd::ValidateRect(LPCRECT rect) { ::ValidateRect(m_hWnd, rect); }
void CWnd::UpdateWindow() { ::UpdateWindow(m_hWnd); }
BOOL CWnd::RedrawWindow(LPCRECT rect, CRgn* region, UINT flags) {
  return ::RedrawWindow(m_hWnd, rect, region ? static_cast<HRGN>(*region) : nullptr, flags);
}
BOOL CWnd::GetUpdateRect(LPRECT rect, BOOL erase) { return ::GetUpdateRect(m_hWnd, rect, erase); }
// The device context has to go back through ReleaseDC once the drawing is done.
CDC* CWnd::GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }
CDC* CWnd::GetWindowDC() { return CDC::FromHandle(::GetWindowDC(m_hWnd)); }
int CWnd::ReleaseDC(CDC* dc) { return dc ? ::ReleaseDC(m_hWnd, dc->m_hDC) : 0; }

// The underlying call returns a scroll position, and 0 is a valid one, so the result cannot show
// failure. TRUE is returned whenever info is given.
BOOL CWnd::SetScrollInfo(int bar, LPSCROLLINFO info, BOOL redraw) { return ::SetScrollInfo(m_hWnd, bar, info, redraw) != 0 || info; }
BOOL CWnd::GetScrollInfo(int bar, LPSCROLLINFO info, UINT mask) const {
  if (!info) return FALSE;
  info->fMask = mask;
  return ::GetScrollInfo(m_hWnd, bar, info);
}
int CWnd::SetScrollPos(int bar, int pos, BOOL redraw) { return ::SetScrollPos(m_hWnd, bar, pos, redraw); }
int CWnd::GetScrollPos(int bar) const { return ::GetScrollPos(m_hWnd, bar); }
void CWnd::SetScrollRange(int bar, int minPos, int maxPos, BOOL redraw) { ::SetScrollRange(m_hWnd, bar, minPos, maxPos, redraw); }
void CWnd::GetScrollRange(int bar, LPINT minPos, LPINT maxPos) const { ::GetScrollRange(m_hWnd, bar, minPos, maxPos); }
// The highest position the thumb can reach, which is less than the maximum when a page size is
// set. Range 0 to 99 with page 10 gives 99 - 9 = 90; page 0 gives 99. A page larger than the range
// would go below the minimum, so the result is held at nMin.
int CWnd::GetScrollLimit(int bar) const {
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
  if (!::GetScrollInfo(m_hWnd, bar, &info)) return 0;
  return std::max(info.nMin, info.nMax - std::max(static_cast<int>(info.nPage) - 1, 0));
}
void CWnd::ShowScrollBar(UINT bar, BOOL show) { ::ShowScrollBar(m_hWnd, static_cast<int>(bar), show); }
BOOL CWnd::EnableScrollBar(int bar, UINT arrows) { return ::EnableScrollBar(m_hWnd, static_cast<UINT>(bar), arrows); }

int CWnd::MessageBox(LPCTSTR text, LPCTSTR caption, UINT type) { return ::MessageBox(m_hWnd, text, caption, type); }

// Runs the class's DoDataExchange in one direction: TRUE reads the controls into the members,
// FALSE fills the controls from them. The result is FALSE if the exchange marked itself as failed.
BOOL CWnd::UpdateData(BOOL saveAndValidate) {
  CDataExchange dx(this, saveAndValidate);
  DoDataExchange(&dx);
  return !dx.m_bFailed;
}

// Default handlers.
int CWnd::OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
// These handlers ignore their arguments, because Default takes the parameters from the current
// message. An override that calls its base with other values still gets the default action for the
// original ones.
void CWnd::OnDestroy() { Default(); }
void CWnd::OnNcDestroy() { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnEnable(BOOL) { Default(); }
void CWnd::OnActivate(UINT, CWnd*, BOOL) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
void CWnd::OnWindowPosChanging(WINDOWPOS*) { Default(); }
void CWnd::OnWindowPosChanged(WINDOWPOS*) { Default(); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
HCURSOR CWnd::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(Default()); }
UINT CWnd::OnGetDlgCode() { return static_cast<UINT>(Default()); }
LRESULT CWnd::OnNcHitTest(CPoint) { return Default(); }
void CWnd::OnNcLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnNcLButtonDblClk(UINT, CPoint) { Default(); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
void CWnd::OnCaptureChanged(CWnd*) { Default(); }
void CWnd::OnContextMenu(CWnd*, CPoint) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnMButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnMButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnMButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnMouseHover(UINT, CPoint) { Default(); }
void CWnd::OnMouseLeave() { Default(); }
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return static_cast<BOOL>(Default()); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysKeyDown(UINT, UINT, UINT) { Default(); }

// The control gets the message first and the default action follows only if it declines. The
// window's own scroll bars send no control, so bar is null for them.
void CWnd::OnHScroll(UINT, UINT, CScrollBar* bar) {
  // The cast changes the type and not the address, so it relies on the CWnd part lying at the
  // start of the scroll bar object.
  CWnd* control = reinterpret_cast<CWnd*>(bar);
  if (control && ReflectLastMsg(control->m_hWnd)) return;
  Default();
}

void CWnd::OnVScroll(UINT, UINT, CScrollBar* bar) {
  CWnd* control = reinterpret_cast<CWnd*>(bar);
  if (control && ReflectLastMsg(control->m_hWnd)) return;
  Default();
}

// Lets a control choose its own background brush; the brush its handler returns becomes the answer
// to the parent's message.
HBRUSH CWnd::OnCtlColor(CDC*, CWnd* wnd, UINT) {
  LRESULT result = 0;
  // A dialog is also asked for its own colour, with itself as the window. That message must not be
  // reflected, as it does not come from a child.
  if (wnd && wnd->m_hWnd != m_hWnd && ReflectLastMsg(wnd->m_hWnd, &result)) return reinterpret_cast<HBRUSH>(result);
  return reinterpret_cast<HBRUSH>(Default());
}

void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT dis) {
  // For a menu item hwndItem holds a menu handle and not a window, so there is no control to
  // reflect to.
  if (dis && dis->CtlType != ODT_MENU && ReflectLastMsg(dis->hwndItem)) return;
  Default();
}

void CWnd::OnMeasureItem(int id, LPMEASUREITEMSTRUCT mis) {
  if (mis && mis->CtlType != ODT_MENU) {
    // The measure structure carries no window handle, so the control is looked up by its id.
    if (HWND item = ::GetDlgItem(m_hWnd, id); item && ReflectLastMsg(item)) return;
  }
  Default();
}

void CWnd::OnDeleteItem(int, LPDELETEITEMSTRUCT dis) {
  if (dis && ReflectLastMsg(dis->hwndItem)) return;
  Default();
}

// Refuses only a null pointer; the size and the access asked for have no influence on the answer.
BOOL AfxIsValidAddress(const void* p, size_t, BOOL) { return p != nullptr; }
