// The framework's object root and message maps: CObject with its runtime class (DECLARE_DYNAMIC, RUNTIME_CLASS,
// IsKindOf), CCmdTarget, and the message-map macros (BEGIN_MESSAGE_MAP ... ON_WM_PAINT() ... END_MESSAGE_MAP()).
//
// A message map is a static table per class; each entry names a message (or a command or notification code with
// a control id range) and a small function that unpacks the message's parameters and calls the handler with the
// framework's signature. Lookup walks the class's table and then its base classes' tables.
#pragma once

#include "platform/ui/geometry.h"
#include "platform/ui/winuser.h"
#include "platform/win/types.h"

// The names alone are enough for this header. The macros below expand in the files that use them,
// and there CWnd and CDC must be complete, because AFX_WND_ and AFX_DC_ call their static
// FromHandle.
class CObject;
class CCmdTarget;
class CWnd;
class CDC;
class CScrollBar;

// An iteration position of the framework's collections and selections (an opaque cursor).
struct __POSITION {};
// The struct has no members, so a POSITION is only a typed token: nothing can be read through it.
typedef __POSITION* POSITION;

// One constant record per class, held by the static in that class's GetThisClass(). A class is
// identified by the address of its record, not by its name, so records must not be copied and
// compared.
struct CRuntimeClass {
  const char* m_lpszClassName;
  int m_nObjectSize;
  UINT m_wSchema;
  // Null for classes set up with IMPLEMENT_DYNAMIC; IMPLEMENT_DYNCREATE stores the class's own
  // CreateObject here.
  CObject* (*m_pfnCreateObject)();
  // Taken from the base's GetThisClass() while this record is being built, so the base records
  // exist first and the chain does not depend on the order of static initialization between files.
  const CRuntimeClass* m_pBaseClass;

  // Returns null when the class has no factory, so callers must check. The object comes from plain
  // new and belongs to the caller, who can delete it through CObject* thanks to the virtual
  // destructor.
  CObject* CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }
  BOOL IsDerivedFrom(const CRuntimeClass* base) const;
};

// Works for a class that declares its own GetThisClass(). One that leaves out DECLARE_DYNAMIC
// inherits the function and silently yields its base's record.
#define RUNTIME_CLASS(class_name) (class_name::GetThisClass())

// Leaves the class in public access, so members written after the macro are public until another
// specifier follows. It only declares; one of the IMPLEMENT macros must define both functions in
// exactly one source file.
#define DECLARE_DYNAMIC(class_name)                          \
 public:                                                     \
  static const CRuntimeClass* GetThisClass();                \
  const CRuntimeClass* GetRuntimeClass() const override;

// Pairs with IMPLEMENT_DYNCREATE, which supplies the extra CreateObject. It relies on
// DECLARE_DYNAMIC having switched to public access.
#define DECLARE_DYNCREATE(class_name) \
  DECLARE_DYNAMIC(class_name)         \
  static CObject* CreateObject();

// The record is a function-local static: it is built on the first call, once even with several
// threads, and keeps its address for the rest of the run. The class name is stored as text through
// the # operator, so it appears as written in the macro call, and sizeof needs the complete class.
#define IMPLEMENT_RUNTIMECLASS_(class_name, base_class_name, create)                                       \
  const CRuntimeClass* class_name::GetThisClass() {                                                        \
    static const CRuntimeClass runtimeClass = {#class_name, static_cast<int>(sizeof(class_name)), 0xFFFF, \
                                               create, RUNTIME_CLASS(base_class_name)};                    \
    return &runtimeClass;                                                                                  \
  }                                                                                                        \
  const CRuntimeClass* class_name::GetRuntimeClass() const { return class_name::GetThisClass(); }

// The null factory makes CRuntimeClass::CreateObject return null for this class, which suits
// abstract classes and those without a default constructor.
#define IMPLEMENT_DYNAMIC(class_name, base_class_name) IMPLEMENT_RUNTIMECLASS_(class_name, base_class_name, nullptr)
// Needs a class that can be built with new and no arguments. CreateObject is a static member, so
// its address fits the plain function pointer in the record.
#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                   \
  CObject* class_name::CreateObject() { return new class_name; }          \
  IMPLEMENT_RUNTIMECLASS_(class_name, base_class_name, &class_name::CreateObject)

// Yields null for a null object or one of another class. The object expression is evaluated up to
// three times, so pass a plain variable rather than a call or an increment.
#define DYNAMIC_DOWNCAST(class_name, object) \
  (((object) != nullptr && (object)->IsKindOf(RUNTIME_CLASS(class_name))) ? static_cast<class_name*>(object) : nullptr)
// Does no check at run time: the caller must already know the object's class. Unlike
// DYNAMIC_DOWNCAST it evaluates its argument once, and a null pointer stays null.
#define STATIC_DOWNCAST(class_name, object) (static_cast<class_name*>(object))

class CObject {
 public:
  // Virtual so that deleting through a CObject* runs the derived destructor; objects made by
  // CRuntimeClass::CreateObject are handed out as that type.
  virtual ~CObject() = default;
  static const CRuntimeClass* GetThisClass();
  // Gives the record of the object's actual class, whereas the static GetThisClass() gives that of
  // the class it is named on. A class without DECLARE_DYNAMIC reports its nearest base that has
  // it.
  virtual const CRuntimeClass* GetRuntimeClass() const;
  BOOL IsKindOf(const CRuntimeClass* runtimeClass) const;

 protected:
  // Protected, so a bare CObject cannot be created, only classes derived from it.
  CObject() = default;
};

// ---------------------------------------------------------------------------------------------------------------
// Message maps.

// What an entry's function receives: the message and, for commands and notifications, the decoded parts.
struct AFX_MSGARGS {
  // The message and its two raw parameters are kept beside the decoded fields, so one thunk
  // signature serves every kind of entry.
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  UINT nID;       // commands and notifications: the control id
  UINT nCode;     // commands and notifications: the notification code
  NMHDR* pNMHDR;  // notifications
  // The result slot that ON_NOTIFY handlers receive. The other entries write through the thunk's
  // separate result argument instead.
  LRESULT* pResult;
};

// Calls the handler; returns FALSE only for the _EX forms whose handler declines, so routing goes on.
using AFX_PMSGTHUNK = BOOL (*)(CCmdTarget* target, const AFX_MSGARGS& args, LRESULT* result);

// One row of a map. Rows come from AFX_ENTRY_, whose lambda captures nothing and so converts to
// the plain function pointer in pfn.
struct AFX_MSGMAP_ENTRY {
  UINT nMessage;  // a window message, WM_COMMAND or WM_NOTIFY (with their codes), or a reflected message
  UINT nCode;
  // First and last control id. The single-id macros put the same id in both, the RANGE macros put
  // the two ends, and window messages leave both at 0.
  UINT nID;
  UINT nLastID;
  AFX_PMSGTHUNK pfn;  // null ends the table
};

// Links a class's rows to its base's map. The link is a function rather than a pointer, so a base
// map is built only when a search asks for it, whatever order the source files are initialized in.
struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;
};

// Entries carry these in nMessage for the reflected forms, as the framework does.
#define AFX_REFLECT(msg) (WM_REFLECT_BASE + (msg))

// The extra record of a WM_NOTIFY routed through OnCmdMsg.
struct AFX_NOTIFY {
  // Both pointers belong to the sender of the notification and are valid only while it is being
  // routed.
  LRESULT* pResult;
  NMHDR* pNMHDR;
};
#define CN_COMMAND 0
// All bits set keeps this value apart from CN_COMMAND and from the 16-bit codes a WM_COMMAND can
// carry. Passed as the int nCode of OnCmdMsg it reads as -1.
#define CN_UPDATE_COMMAND_UI ((UINT)(-1))

// Base of everything that can own a message map. The thunks receive a CCmdTarget* and cast it down
// to the class that owns the row, so a map must only be run on an object of that class or one
// derived from it.
class CCmdTarget : public CObject {
 public:
  static const CRuntimeClass* GetThisClass();
  const CRuntimeClass* GetRuntimeClass() const override;

  // Routes a command (nCode = MAKELONG(code, WM_COMMAND)) or a notification (MAKELONG(code, WM_NOTIFY), pExtra
  // an AFX_NOTIFY) through the message map. TRUE when a handler took it.
  virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo);

 protected:
  // The static form names one class's map, and END_MESSAGE_MAP uses it as the link to the base. It
  // is protected, which still lets derived classes take its address.
  static const AFX_MSGMAP* GetThisMessageMap();
  // The virtual form picks the map of the object's actual class, where a search has to start for
  // derived handlers to win over base ones.
  virtual const AFX_MSGMAP* GetMessageMap() const;
  // The first entry for the message (nCode and nID ignored when zero in the entry), searching base maps too.
  // `from` restarts the search after an entry whose _EX handler declined.
  static const AFX_MSGMAP_ENTRY* FindMessageEntry(const AFX_MSGMAP* map, UINT message, UINT code, UINT id,
                                                  bool matchIdRange, const AFX_MSGMAP_ENTRY* after = nullptr);
  // Runs the first handler of the map that takes the message; TRUE when one did.
  BOOL DispatchToMap(UINT message, UINT code, UINT id, bool matchIdRange, const AFX_MSGARGS& args,
                     LRESULT* result);
};

// Leaves the class in protected access, so it is best placed last or followed by an access
// specifier. The two functions it declares are defined by BEGIN_MESSAGE_MAP and END_MESSAGE_MAP
// together.
#define DECLARE_MESSAGE_MAP()                        \
 protected:                                          \
  static const AFX_MSGMAP* GetThisMessageMap();      \
  const AFX_MSGMAP* GetMessageMap() const override;

// Opens GetThisMessageMap() and its row array, and both stay open until END_MESSAGE_MAP. As the
// rows are written inside a member function, their lambdas may call protected and private
// handlers. ThisClass is what they cast to; it goes unused in an empty map, hence the attribute.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                  \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                             \
    [[maybe_unused]] typedef theClass ThisClass;                                \
    typedef baseClass TheBaseClass;                                             \
    static const AFX_MSGMAP_ENTRY _messageEntries[] = {
// The row with the null function is the end mark: the map stores no row count, so a search without
// it would run off the array. The base map's address is taken but not called here.
#define END_MESSAGE_MAP()                                                            \
  {0, 0, 0, 0, nullptr}};                                                            \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
  return &messageMap;                                                                \
  }

// Helpers for the entry functions.
#define AFX_ENTRY_(message, code, id, last, body) \
  {(message), (code), (id), (last),               \
   [](CCmdTarget* _t, const AFX_MSGARGS& _a, LRESULT* _r) -> BOOL { auto* _p = static_cast<ThisClass*>(_t); (void)_p; (void)_a; (void)_r; body }},
// The halves go through short to keep their sign, since coordinates are negative left of or above
// the origin, as during mouse capture. For lp = 0xFFF6000A the low half gives x = 10 and the high
// half 0xFFF6 gives y = -10, not 65526.
#define AFX_POINT_(lp) CPoint(static_cast<int>(static_cast<short>(LOWORD(lp))), static_cast<int>(static_cast<short>(HIWORD(lp))))
// Handlers get a CWnd* looked up from the raw handle. The macro is also used for handles the
// sender may leave null, such as the window losing focus, so handlers should be ready for a null
// or unknown window.
#define AFX_WND_(h) CWnd::FromHandle(reinterpret_cast<HWND>(h))
#define AFX_DC_(h) CDC::FromHandle(reinterpret_cast<HDC>(h))

// Window messages.
#define ON_WM_CREATE() AFX_ENTRY_(WM_CREATE, 0, 0, 0, *_r = _p->OnCreate(reinterpret_cast<LPCREATESTRUCT>(_a.lParam)); return TRUE;)
// The thunk's TRUE only says the message was handled. A handler returning void leaves *_r alone,
// so the message's result stays whatever the dispatcher put there.
#define ON_WM_DESTROY() AFX_ENTRY_(WM_DESTROY, 0, 0, 0, _p->OnDestroy(); return TRUE;)
#define ON_WM_NCDESTROY() AFX_ENTRY_(WM_NCDESTROY, 0, 0, 0, _p->OnNcDestroy(); return TRUE;)
#define ON_WM_CLOSE() AFX_ENTRY_(WM_CLOSE, 0, 0, 0, _p->OnClose(); return TRUE;)
#define ON_WM_PAINT() AFX_ENTRY_(WM_PAINT, 0, 0, 0, _p->OnPaint(); return TRUE;)
// Two results travel here: the thunk returns TRUE for handled, while *_r carries the handler's
// answer to the system, nonzero when the background has been erased.
#define ON_WM_ERASEBKGND() AFX_ENTRY_(WM_ERASEBKGND, 0, 0, 0, *_r = _p->OnEraseBkgnd(AFX_DC_(_a.wParam)); return TRUE;)
#define ON_WM_TIMER() AFX_ENTRY_(WM_TIMER, 0, 0, 0, _p->OnTimer(static_cast<UINT_PTR>(_a.wParam)); return TRUE;)
// wParam tells the kind of resize, such as minimized or maximized; lParam packs the new client
// width in its low half and the height in its high half.
#define ON_WM_SIZE() AFX_ENTRY_(WM_SIZE, 0, 0, 0, _p->OnSize(static_cast<UINT>(_a.wParam), static_cast<short>(LOWORD(_a.lParam)), static_cast<short>(HIWORD(_a.lParam))); return TRUE;)
#define ON_WM_MOVE() AFX_ENTRY_(WM_MOVE, 0, 0, 0, _p->OnMove(static_cast<short>(LOWORD(_a.lParam)), static_cast<short>(HIWORD(_a.lParam))); return TRUE;)
#define ON_WM_SHOWWINDOW() AFX_ENTRY_(WM_SHOWWINDOW, 0, 0, 0, _p->OnShowWindow(static_cast<BOOL>(_a.wParam), static_cast<UINT>(_a.lParam)); return TRUE;)
#define ON_WM_ENABLE() AFX_ENTRY_(WM_ENABLE, 0, 0, 0, _p->OnEnable(static_cast<BOOL>(_a.wParam)); return TRUE;)
// wParam is split: the low half is the activation state, the high half is nonzero when the window
// is minimized. The window passed is the other one involved in the change.
#define ON_WM_ACTIVATE() AFX_ENTRY_(WM_ACTIVATE, 0, 0, 0, _p->OnActivate(LOWORD(_a.wParam), AFX_WND_(_a.lParam), HIWORD(_a.wParam)); return TRUE;)
// The argument is the window losing the focus; in ON_WM_KILLFOCUS it is the one gaining it.
#define ON_WM_SETFOCUS() AFX_ENTRY_(WM_SETFOCUS, 0, 0, 0, _p->OnSetFocus(AFX_WND_(_a.wParam)); return TRUE;)
#define ON_WM_KILLFOCUS() AFX_ENTRY_(WM_KILLFOCUS, 0, 0, 0, _p->OnKillFocus(AFX_WND_(_a.wParam)); return TRUE;)
// The handler gets the sender's own structure and answers by changing it in place, so no result is
// set.
#define ON_WM_GETMINMAXINFO() AFX_ENTRY_(WM_GETMINMAXINFO, 0, 0, 0, _p->OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(_a.lParam)); return TRUE;)
// Changes made through the pointer take effect because the move or resize has not happened yet. In
// ON_WM_WINDOWPOSCHANGED the same structure only reports what was done.
#define ON_WM_WINDOWPOSCHANGING() AFX_ENTRY_(WM_WINDOWPOSCHANGING, 0, 0, 0, _p->OnWindowPosChanging(reinterpret_cast<WINDOWPOS*>(_a.lParam)); return TRUE;)
#define ON_WM_WINDOWPOSCHANGED() AFX_ENTRY_(WM_WINDOWPOSCHANGED, 0, 0, 0, _p->OnWindowPosChanged(reinterpret_cast<WINDOWPOS*>(_a.lParam)); return TRUE;)
#define ON_WM_SYSCOMMAND() AFX_ENTRY_(WM_SYSCOMMAND, 0, 0, 0, _p->OnSysCommand(static_cast<UINT>(_a.wParam), _a.lParam); return TRUE;)
#define ON_WM_QUERYDRAGICON() AFX_ENTRY_(WM_QUERYDRAGICON, 0, 0, 0, *_r = reinterpret_cast<LRESULT>(_p->OnQueryDragIcon()); return TRUE;)
#define ON_WM_GETDLGCODE() AFX_ENTRY_(WM_GETDLGCODE, 0, 0, 0, *_r = _p->OnGetDlgCode(); return TRUE;)
// The point is in screen coordinates here and in the other non-client messages, while the client
// mouse messages below use client coordinates.
#define ON_WM_NCHITTEST() AFX_ENTRY_(WM_NCHITTEST, 0, 0, 0, *_r = _p->OnNcHitTest(AFX_POINT_(_a.lParam)); return TRUE;)
#define ON_WM_NCLBUTTONDOWN() AFX_ENTRY_(WM_NCLBUTTONDOWN, 0, 0, 0, _p->OnNcLButtonDown(static_cast<UINT>(_a.wParam), AFX_POINT_(_a.lParam)); return TRUE;)
#define ON_WM_NCLBUTTONDBLCLK() AFX_ENTRY_(WM_NCLBUTTONDBLCLK, 0, 0, 0, _p->OnNcLButtonDblClk(static_cast<UINT>(_a.wParam), AFX_POINT_(_a.lParam)); return TRUE;)
// The low half of lParam is the hit-test code and the high half the mouse message that caused
// this. A nonzero answer in *_r stops further cursor processing.
#define ON_WM_SETCURSOR() AFX_ENTRY_(WM_SETCURSOR, 0, 0, 0, *_r = _p->OnSetCursor(AFX_WND_(_a.wParam), LOWORD(_a.lParam), HIWORD(_a.lParam)); return TRUE;)
#define ON_WM_CAPTURECHANGED() AFX_ENTRY_(WM_CAPTURECHANGED, 0, 0, 0, _p->OnCaptureChanged(AFX_WND_(_a.lParam)); return TRUE;)
// The point is in screen coordinates. A menu asked for from the keyboard arrives with lParam -1,
// which AFX_POINT_ turns into (-1, -1); handlers must choose a position themselves then.
#define ON_WM_CONTEXTMENU() AFX_ENTRY_(WM_CONTEXTMENU, 0, 0, 0, _p->OnContextMenu(AFX_WND_(_a.wParam), AFX_POINT_(_a.lParam)); return TRUE;)
// Shared by the mouse messages that carry key flags in wParam and a point in lParam. The handler
// name is pasted after _p->, so each class must declare it with the signature (UINT, CPoint).
#define ON_WM_MOUSE_(msg, fn) AFX_ENTRY_(msg, 0, 0, 0, _p->fn(static_cast<UINT>(_a.wParam), AFX_POINT_(_a.lParam)); return TRUE;)
#define ON_WM_MOUSEMOVE() ON_WM_MOUSE_(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_LBUTTONDOWN() ON_WM_MOUSE_(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() ON_WM_MOUSE_(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() ON_WM_MOUSE_(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() ON_WM_MOUSE_(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() ON_WM_MOUSE_(WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_RBUTTONDBLCLK() ON_WM_MOUSE_(WM_RBUTTONDBLCLK, OnRButtonDblClk)
#define ON_WM_MBUTTONDOWN() ON_WM_MOUSE_(WM_MBUTTONDOWN, OnMButtonDown)
#define ON_WM_MBUTTONUP() ON_WM_MOUSE_(WM_MBUTTONUP, OnMButtonUp)
#define ON_WM_MBUTTONDBLCLK() ON_WM_MOUSE_(WM_MBUTTONDBLCLK, OnMButtonDblClk)
#define ON_WM_MOUSEHOVER() ON_WM_MOUSE_(WM_MOUSEHOVER, OnMouseHover)
#define ON_WM_MOUSELEAVE() AFX_ENTRY_(WM_MOUSELEAVE, 0, 0, 0, _p->OnMouseLeave(); return TRUE;)
// The wheel distance is the signed high half of wParam: 0xFF880008 gives flags 8 and a distance of
// -120, one notch towards the user. Without the short cast it would be 65416. The point is in
// screen coordinates.
#define ON_WM_MOUSEWHEEL() AFX_ENTRY_(WM_MOUSEWHEEL, 0, 0, 0, *_r = _p->OnMouseWheel(LOWORD(_a.wParam), static_cast<short>(HIWORD(_a.wParam)), AFX_POINT_(_a.lParam)); return TRUE;)
// lParam is split into the repeat count (low half) and the key flags (high half). wParam is a
// virtual key for the key messages and a character for ON_WM_CHAR.
#define ON_WM_KEY_(msg, fn) AFX_ENTRY_(msg, 0, 0, 0, _p->fn(static_cast<UINT>(_a.wParam), LOWORD(_a.lParam), HIWORD(_a.lParam)); return TRUE;)
#define ON_WM_KEYDOWN() ON_WM_KEY_(WM_KEYDOWN, OnKeyDown)
#define ON_WM_KEYUP() ON_WM_KEY_(WM_KEYUP, OnKeyUp)
#define ON_WM_CHAR() ON_WM_KEY_(WM_CHAR, OnChar)
#define ON_WM_SYSKEYDOWN() ON_WM_KEY_(WM_SYSKEYDOWN, OnSysKeyDown)
// lParam is the scroll bar control, or null when the window's own scroll bar was used. The
// position has only 16 bits in the message, so longer ranges need the position asked from the
// scroll bar.
#define ON_WM_HSCROLL() AFX_ENTRY_(WM_HSCROLL, 0, 0, 0, _p->OnHScroll(LOWORD(_a.wParam), static_cast<short>(HIWORD(_a.wParam)), reinterpret_cast<CScrollBar*>(AFX_WND_(_a.lParam))); return TRUE;)
#define ON_WM_VSCROLL() AFX_ENTRY_(WM_VSCROLL, 0, 0, 0, _p->OnVScroll(LOWORD(_a.wParam), static_cast<short>(HIWORD(_a.wParam)), reinterpret_cast<CScrollBar*>(AFX_WND_(_a.lParam))); return TRUE;)
// WM_CTLCOLORBTN ... WM_CTLCOLORSTATIC all arrive as WM_CTLCOLOR with the control type.
#define ON_WM_CTLCOLOR() AFX_ENTRY_(WM_CTLCOLOR, 0, 0, 0, *_r = reinterpret_cast<LRESULT>(_p->OnCtlColor(AFX_DC_(_a.wParam), AFX_WND_(_a.lParam), _a.nCode)); return TRUE;)
// Here wParam is the id of the control that needs drawing. *_r is set to TRUE after the handler to
// tell the sender that the item was drawn.
#define ON_WM_DRAWITEM() AFX_ENTRY_(WM_DRAWITEM, 0, 0, 0, _p->OnDrawItem(static_cast<int>(_a.wParam), reinterpret_cast<LPDRAWITEMSTRUCT>(_a.lParam)); *_r = TRUE; return TRUE;)
// The handler answers by writing the item's size into the structure, which the sender reads once
// the call returns.
#define ON_WM_MEASUREITEM() AFX_ENTRY_(WM_MEASUREITEM, 0, 0, 0, _p->OnMeasureItem(static_cast<int>(_a.wParam), reinterpret_cast<LPMEASUREITEMSTRUCT>(_a.lParam)); *_r = TRUE; return TRUE;)
#define ON_WM_DELETEITEM() AFX_ENTRY_(WM_DELETEITEM, 0, 0, 0, _p->OnDeleteItem(static_cast<int>(_a.wParam), reinterpret_cast<LPDELETEITEMSTRUCT>(_a.lParam)); *_r = TRUE; return TRUE;)

// Any message, with the raw parameters: LRESULT fn(WPARAM, LPARAM).
#define ON_MESSAGE(message, memberFxn) AFX_ENTRY_(static_cast<UINT>(message), 0, 0, 0, *_r = _p->memberFxn(_a.wParam, _a.lParam); return TRUE;)
// A message number held in a variable (RegisterWindowMessage).
#define ON_REGISTERED_MESSAGE(nMessageVariable, memberFxn) ON_MESSAGE(nMessageVariable, memberFxn)

// Commands (WM_COMMAND by control id and notification code).
#define ON_COMMAND(id, memberFxn) AFX_ENTRY_(WM_COMMAND, 0, static_cast<UINT>(id), static_cast<UINT>(id), _p->memberFxn(); return TRUE;)
// The handler's own BOOL becomes the thunk's result, so returning FALSE lets the search go on to
// later rows and base maps.
#define ON_COMMAND_EX(id, memberFxn) AFX_ENTRY_(WM_COMMAND, 0, static_cast<UINT>(id), static_cast<UINT>(id), return _p->memberFxn(_a.nID);)
// One handler serves all ids from id to idLast and is told which one it was. The ids must be
// consecutive in meaning too, as anything between the two ends is matched.
#define ON_COMMAND_RANGE(id, idLast, memberFxn) AFX_ENTRY_(WM_COMMAND, 0, static_cast<UINT>(id), static_cast<UINT>(idLast), _p->memberFxn(_a.nID); return TRUE;)
// Matches on the notification code as well as the id, so one control can have several rows, each
// with its own handler.
#define ON_CONTROL(code, id, memberFxn) AFX_ENTRY_(WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), _p->memberFxn(); return TRUE;)
#define ON_CONTROL_RANGE(code, id, idLast, memberFxn) AFX_ENTRY_(WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(idLast), _p->memberFxn(_a.nID); return TRUE;)
// This and the named forms after it only fill in the code of ON_CONTROL. Their handlers take no
// arguments and must ask the control for its state.
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_BN_DOUBLECLICKED(id, memberFxn) ON_CONTROL(BN_DOUBLECLICKED, id, memberFxn)
#define ON_BN_SETFOCUS(id, memberFxn) ON_CONTROL(BN_SETFOCUS, id, memberFxn)
#define ON_BN_KILLFOCUS(id, memberFxn) ON_CONTROL(BN_KILLFOCUS, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_UPDATE(id, memberFxn) ON_CONTROL(EN_UPDATE, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(EN_SETFOCUS, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#define ON_EN_MAXTEXT(id, memberFxn) ON_CONTROL(EN_MAXTEXT, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_CBN_DBLCLK(id, memberFxn) ON_CONTROL(CBN_DBLCLK, id, memberFxn)
#define ON_CBN_SETFOCUS(id, memberFxn) ON_CONTROL(CBN_SETFOCUS, id, memberFxn)
#define ON_CBN_KILLFOCUS(id, memberFxn) ON_CONTROL(CBN_KILLFOCUS, id, memberFxn)
#define ON_CBN_EDITCHANGE(id, memberFxn) ON_CONTROL(CBN_EDITCHANGE, id, memberFxn)
#define ON_CBN_EDITUPDATE(id, memberFxn) ON_CONTROL(CBN_EDITUPDATE, id, memberFxn)
#define ON_CBN_DROPDOWN(id, memberFxn) ON_CONTROL(CBN_DROPDOWN, id, memberFxn)
#define ON_CBN_CLOSEUP(id, memberFxn) ON_CONTROL(CBN_CLOSEUP, id, memberFxn)
#define ON_CBN_SELENDOK(id, memberFxn) ON_CONTROL(CBN_SELENDOK, id, memberFxn)
#define ON_CBN_SELENDCANCEL(id, memberFxn) ON_CONTROL(CBN_SELENDCANCEL, id, memberFxn)
// Code numbers overlap between control types: CBN_SELCHANGE, LBN_SELCHANGE and STN_DBLCLK are all
// 1. The id is what keeps such rows apart.
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(LBN_DBLCLK, id, memberFxn)
#define ON_STN_CLICKED(id, memberFxn) ON_CONTROL(STN_CLICKED, id, memberFxn)
#define ON_STN_DBLCLK(id, memberFxn) ON_CONTROL(STN_DBLCLK, id, memberFxn)

// Notifications (WM_NOTIFY by control id and code): void fn(NMHDR*, LRESULT*).
#define ON_NOTIFY(code, id, memberFxn) AFX_ENTRY_(WM_NOTIFY, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), _p->memberFxn(_a.pNMHDR, _a.pResult); return TRUE;)
// Passes the id first, unlike ON_NOTIFY, because several controls share the handler.
#define ON_NOTIFY_RANGE(code, id, idLast, memberFxn) AFX_ENTRY_(WM_NOTIFY, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(idLast), _p->memberFxn(_a.nID, _a.pNMHDR, _a.pResult); return TRUE;)
// Gets the id even for a single control. Returning FALSE passes the notification on, and anything
// already written to the result slot stays there.
#define ON_NOTIFY_EX(code, id, memberFxn) AFX_ENTRY_(WM_NOTIFY, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), return _p->memberFxn(_a.nID, _a.pNMHDR, _a.pResult);)
#define ON_NOTIFY_EX_RANGE(code, id, idLast, memberFxn) AFX_ENTRY_(WM_NOTIFY, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(idLast), return _p->memberFxn(_a.nID, _a.pNMHDR, _a.pResult);)

// Reflected to the control that sent them: the control's own map handles its notifications.
#define ON_CONTROL_REFLECT(code, memberFxn) AFX_ENTRY_(AFX_REFLECT(WM_COMMAND), static_cast<UINT>(code), 0, 0, _p->memberFxn(); return TRUE;)
// Returning FALSE declines, so that routing can go on and the parent may still see the
// notification. Both ids are 0, since the control is looking at its own message.
#define ON_CONTROL_REFLECT_EX(code, memberFxn) AFX_ENTRY_(AFX_REFLECT(WM_COMMAND), static_cast<UINT>(code), 0, 0, return _p->memberFxn();)
#define ON_NOTIFY_REFLECT(code, memberFxn) AFX_ENTRY_(AFX_REFLECT(WM_NOTIFY), static_cast<UINT>(code), 0, 0, _p->memberFxn(_a.pNMHDR, _a.pResult); return TRUE;)
// As with ON_NOTIFY_EX, the handler decides whether routing stops, but no id is passed because the
// control itself is the sender.
#define ON_NOTIFY_REFLECT_EX(code, memberFxn) AFX_ENTRY_(AFX_REFLECT(WM_NOTIFY), static_cast<UINT>(code), 0, 0, return _p->memberFxn(_a.pNMHDR, _a.pResult);)
// HBRUSH CtlColor(CDC*, UINT): a null brush leaves the message to the parent.
#define ON_WM_CTLCOLOR_REFLECT() AFX_ENTRY_(AFX_REFLECT(WM_CTLCOLOR), 0, 0, 0, HBRUSH _b = _p->CtlColor(AFX_DC_(_a.wParam), _a.nCode); *_r = reinterpret_cast<LRESULT>(_b); return _b != nullptr;)
// Drops the control id that ON_WM_DRAWITEM passes: the object running the handler is the control
// to draw.
#define ON_WM_DRAWITEM_REFLECT() AFX_ENTRY_(AFX_REFLECT(WM_DRAWITEM), 0, 0, 0, _p->DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(_a.lParam)); *_r = TRUE; return TRUE;)
#define ON_WM_MEASUREITEM_REFLECT() AFX_ENTRY_(AFX_REFLECT(WM_MEASUREITEM), 0, 0, 0, _p->MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(_a.lParam)); *_r = TRUE; return TRUE;)
// No scroll bar pointer is passed, as the control receiving the reflected message is the scroll
// bar or slider itself.
#define ON_WM_HSCROLL_REFLECT() AFX_ENTRY_(AFX_REFLECT(WM_HSCROLL), 0, 0, 0, _p->HScroll(LOWORD(_a.wParam), static_cast<short>(HIWORD(_a.wParam))); return TRUE;)
#define ON_WM_VSCROLL_REFLECT() AFX_ENTRY_(AFX_REFLECT(WM_VSCROLL), 0, 0, 0, _p->VScroll(LOWORD(_a.wParam), static_cast<short>(HIWORD(_a.wParam))); return TRUE;)

// Registered window messages: numbers from 0xC000 up, one per distinct name.
UINT RegisterWindowMessage(LPCTSTR name);
// Both spellings share one registry, so a name gets the same number through either.
inline UINT RegisterWindowMessageW(LPCTSTR name) { return RegisterWindowMessage(name); }
