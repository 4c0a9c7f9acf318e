// The "SysListView32" class in report mode, painted through WM_PAINT: a header child at the top (placed by its
// answer to HDM_LAYOUT), then rows of equal height. Item states keep the selection, focus and the check box as
// the platform does (state image index in bits 12-15), so LVM_SETITEMSTATE, LVM_GETITEMSTATE and the LVN_ITEMCHANGED
// records carry the same numbers as there.
#include "platform/ui/listctrl.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/behaviours.h"
#include "platform/ui/gdi_qt.h"
#include "platform/ui/native.h"

namespace ui {
namespace {

// Keeps the columns and items of a list view in two vectors, answers the LVM_ messages from them
// and draws them on WM_PAINT; CListCtrl packs its arguments into those messages. Relayout places
// the header and measures the values that ItemRect, HitTest and CountPerPage read, so it must
// follow a change of size, font, style or picture lists. Redraw updates the scroll bar and
// invalidates the window, or just notes the change while redrawing is off. Clicks, keys and
// LVM_SETITEMSTATE go through SetState, which asks the parent first. The parent may change the
// list during a notice, so SetState, SetText and DeleteItem check the index again afterwards.
constexpr int kCheckWidth = 16;
constexpr int kDefaultSpacing = 75;
constexpr UINT kHeaderId = 0;

// A column's place in m_columns is also its cell number in ItemTexts, so inserting or deleting one
// must shift the cells of the items as well. Widths are pixels, and negative ones are raised to 0
// when set.
struct Column {
  std::wstring text;
  int width = 0;
  int format = LVCFMT_LEFT;
};

// The texts of an item and its sub-items in one string, column 0 first, each ended by a zero: a row costs one
// allocation however many columns it has. Texts come from zero-terminated strings, so none holds a zero.
class ItemTexts {
 public:
  // Each cell ends in exactly one zero, so counting zeros counts cells: "a", zero, "bc", zero
  // holds two. An item without any text has none.
  int Count() const { return static_cast<int>(std::count(m_text.begin(), m_text.end(), L'\0')); }
  // The text of a cell, zero-terminated; empty for a cell the item does not have.
  const wchar_t* At(int cell) const {
    // Start gives the string's size for a missing cell, which the comparison turns into an empty
    // text. For an existing one the cell's own zero ends the returned pointer's text. The pointer
    // is good until the texts change.
    const size_t start = Start(cell);
    return start < m_text.size() ? m_text.c_str() + start : L"";
  }
  void Set(int cell, const wchar_t* text) {
    // The cell must exist before the search for its ending zero. Setting cell 2 to "x" in an item
    // that holds just "a" first adds two empty cells, then puts "x" before the last zero. A null
    // text empties the cell and keeps its zero.
    Extend(cell + 1);
    const size_t start = Start(cell);
    m_text.replace(start, m_text.find(L'\0', start) - start, text ? text : L"");
  }
  // Cells 1..count from an array, the item's own text and any cells after them kept.
  void SetFrom1(const LPCTSTR* texts, int count) {
    Extend(count + 1);
    const size_t first = Start(1);
    const size_t rest = Start(count + 1);
    // The length is what stays in front, what stays behind and the new texts with their zeros.
    // With cells "a", "b", "c" and one new text "xy", first is 2 and rest is 4, so the length is 2
    // + 2 + 3 = 7.
    size_t length = first + (m_text.size() - rest);
    for (int i = 0; i < count; ++i) length += (texts[i] ? std::wcslen(texts[i]) : 0) + 1;
    if (rest == m_text.size()) {
      // Nothing after them (a new row): the texts go in place, in the room the row has.
      m_text.resize(first);
      m_text.reserve(length);
      AppendCells(m_text, texts, count);
      return;
    }
    // Cells follow the replaced ones and have to survive, so the row is put together in a second
    // string of the final size and swapped in.
    std::wstring built;
    built.reserve(length);
    built.append(m_text, 0, first);
    AppendCells(built, texts, count);
    built.append(m_text, rest, std::wstring::npos);
    m_text.swap(built);
  }
  // The first text of a new item, with room for its other cells at a typical width.
  void Begin(const wchar_t* text, size_t columns) {
    // Expects an empty string, since it appends. A text of 5 characters in a list of 3 columns
    // reserves 5 + 1 + 2 * 16 = 38.
    const size_t length = text ? std::wcslen(text) : 0;
    m_text.reserve(length + 1 + (columns > 1 ? (columns - 1) * kTypicalCellChars : 0));
    if (text) m_text.append(text, length);
    m_text.push_back(L'\0');
  }
  // The item's text and its sub-items' texts 1..count, in one allocation of the exact size.
  void Assign(const wchar_t* text, const LPCTSTR* texts, int count) {
    // A null text adds nothing but its zero, so the cells after it keep their numbers.
    size_t length = (text ? std::wcslen(text) : 0) + 1;
    for (int i = 0; i < count; ++i) length += (texts[i] ? std::wcslen(texts[i]) : 0) + 1;
    m_text.clear();
    m_text.reserve(length);
    if (text) m_text.append(text);
    m_text.push_back(L'\0');
    AppendCells(m_text, texts, count);
  }
  void InsertCell(int cell) {
    // An item too short to have this cell needs no change, as missing cells read as empty.
    // Inserting cell 1 into "a", "b" gives "a", empty, "b".
    if (Count() > cell) m_text.insert(Start(cell), 1, L'\0');
  }
  void EraseCell(int cell) {
    if (Count() <= cell) return;
    // The + 1 removes the ending zero along with the text, which is what moves the later cells
    // down by one number.
    const size_t start = Start(cell);
    m_text.erase(start, m_text.find(L'\0', start) - start + 1);
  }

 private:
  // An estimate used for reserving; longer texts simply make the string grow.
  static constexpr size_t kTypicalCellChars = 16;
  static void AppendCells(std::wstring& to, const LPCTSTR* texts, int count) {
    for (int i = 0; i < count; ++i) {
      if (texts[i]) to.append(texts[i]);
      to.push_back(L'\0');
    }
  }
  // Where a cell begins (the string's size past the last cell).
  size_t Start(int cell) const {
    // Skips one zero per cell. A string that is not empty ends in a zero, so while position is
    // inside it the search succeeds.
    size_t position = 0;
    for (int i = 0; i < cell && position < m_text.size(); ++i) position = m_text.find(L'\0', position) + 1;
    return position;
  }
  void Extend(int cells) {
    // Adds empty cells up to the wanted number and leaves an item that already has enough as it
    // is.
    for (int count = Count(); count < cells; ++count) m_text.push_back(L'\0');
  }
  std::wstring m_text;
};

// An image of -1 draws no picture. The state holds the LVIS_ bits together with the state image
// index that stands for the check box, and data is the caller's value, passed back in notices.
struct Item {
  ItemTexts texts;
  int image = -1;
  LPARAM data = 0;
  UINT state = 0;
};

// Moves bits 12 to 15 down: 0x2000 gives 2, the checked box, 0x1000 gives 1, the unchecked one,
// and 0 means no state image.
UINT StateImage(UINT state) { return (state & LVIS_STATEIMAGEMASK) >> 12; }

// The state image list LVS_EX_CHECKBOXES gives a list: picture 0 the unchecked box, 1 the checked one (state
// image indexes 1 and 2). An owner-drawn list leaves its rows to the owner, which draws the boxes from it.
HIMAGELIST MakeCheckImages() {
  // The caller owns the returned list; ListViewBehaviour records that in m_ownsStateImages.
  HIMAGELIST list = ImageList_Create(kCheckWidth, kCheckWidth, ILC_COLOR32, 2, 0);
  if (!list) return nullptr;
  // The order decides the picture numbers: the unchecked box must be added first to become picture
  // 0.
  for (const bool checked : {false, true}) {
    QImage picture(kCheckWidth, kCheckWidth, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    QStyleOptionButton option;
    // Centres a box of 13 pixels in the height of 16: (16 - 13) / 2 = 1 pixel from the top, and 2
    // from the left.
    option.rect = QRect(2, (kCheckWidth - 13) / 2, 13, 13);
    option.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
    QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter);
    // Drawing has to be finished before the picture is turned into a bitmap. The image list keeps
    // its own copy, so that bitmap is deleted after it has been added.
    painter.end();
    HBITMAP bitmap = CreateBitmapFromImage(picture);
    ImageList_Add(list, bitmap, nullptr);
    DeleteObject(bitmap);
  }
  return list;
}

// Rectangles and points are in client pixels. Report and icon view share m_top, which counts rows
// in the first and lines of icons in the second, so a method that uses it has to look at
// m_iconMode or be meant for one view.
class ListViewBehaviour : public Behaviour {
 public:
  void Created(WindowState& state) override {
    // Created with no height: Relayout, called at the end, asks the header for its place and size.
    // The header is a child of this window, so its notices arrive here as WM_NOTIFY.
    m_header = CreateWindowEx(0, L"SysHeader32", L"", WS_CHILD | WS_VISIBLE | HDS_BUTTONS | HDS_HORZ, 0, 0,
                              state.rect.width(), 0, state.hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kHeaderId)),
                              nullptr, nullptr);
    m_bk = GetSysColor(COLOR_WINDOW);
    m_text = GetSysColor(COLOR_WINDOWTEXT);
    m_textBk = GetSysColor(COLOR_WINDOW);
    Relayout(state);
  }

  LRESULT DefProc(WindowState& state, UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      // Columns.
      case LVM_INSERTCOLUMN:
        return InsertColumn(state, static_cast<int>(wParam), reinterpret_cast<const LVCOLUMN*>(lParam));
      case LVM_DELETECOLUMN:
        return DeleteColumn(state, static_cast<int>(wParam));
      case LVM_GETCOLUMN:
        // The index is tested while it is still an unsigned WPARAM, so -1 turns into a huge number
        // and fails. GetColumn, SetColumn and SetColumnWidth rely on this test and index the
        // vector directly.
        return ValidColumn(wParam) && lParam ? GetColumn(static_cast<int>(wParam), *reinterpret_cast<LVCOLUMN*>(lParam)) : FALSE;
      case LVM_SETCOLUMN:
        return ValidColumn(wParam) && lParam ? SetColumn(state, static_cast<int>(wParam), *reinterpret_cast<const LVCOLUMN*>(lParam)) : FALSE;
      case LVM_GETCOLUMNWIDTH:
        return ValidColumn(wParam) ? m_columns[wParam].width : 0;
      case LVM_SETCOLUMNWIDTH:
        // Read as a signed word so that the negative LVSCW_AUTOSIZE values arrive intact.
        return ValidColumn(wParam) ? SetColumnWidth(state, static_cast<int>(wParam), static_cast<short>(LOWORD(lParam))) : FALSE;
      case LVM_GETHEADER:
        return reinterpret_cast<LRESULT>(m_header);

      // Items.
      case LVM_GETITEMCOUNT:
        return static_cast<LRESULT>(m_items.size());
      case LVM_SETITEMCOUNT:
        // Reserves room for the rows that will follow; the number of items stays the same.
        m_items.reserve(wParam);
        return TRUE;
      case LVM_INSERTITEM:
        return lParam ? InsertItem(state, *reinterpret_cast<const LVITEM*>(lParam)) : -1;
      case LVM_INSERTITEMWITHTEXTS: {
        if (!lParam) return -1;
        const auto& insert = *reinterpret_cast<const LVINSERTWITHTEXTS*>(lParam);
        return InsertItem(state, insert.item, insert.texts, insert.count);
      }
      case LVM_DELETEITEM:
        return DeleteItem(state, static_cast<int>(wParam));
      case LVM_DELETEALLITEMS:
        return DeleteAllItems(state);
      case LVM_GETITEM:
        return lParam ? GetItem(*reinterpret_cast<LVITEM*>(lParam)) : FALSE;
      case LVM_SETITEM:
        return lParam ? SetItem(state, *reinterpret_cast<const LVITEM*>(lParam)) : FALSE;
      case LVM_GETITEMTEXT:
        return lParam ? GetItemText(static_cast<int>(wParam), *reinterpret_cast<LVITEM*>(lParam)) : 0;
      case LVM_SETITEMTEXT: {
        if (!lParam) return FALSE;
        const auto& item = *reinterpret_cast<const LVITEM*>(lParam);
        return SetText(state, static_cast<int>(wParam), item.iSubItem, item.pszText);
      }
      case LVM_SETSUBITEMTEXTS:
        return lParam ? SetSubItemTexts(state, static_cast<int>(wParam), *reinterpret_cast<const LVSUBITEMTEXTS*>(lParam)) : FALSE;
      case LVM_GETITEMSTATE:
        return ValidItem(wParam) ? m_items[wParam].state & static_cast<UINT>(lParam) : 0;
      case LVM_GETITEMSTATES: {
        if (!lParam) return 0;
        const auto& request = *reinterpret_cast<const LVITEMSTATES*>(lParam);
        // A null buffer or a negative size copies nothing. The answer is the full item count in
        // either case, so the caller can tell how many entries were really filled.
        const size_t size = request.states ? static_cast<size_t>(std::max(request.size, 0)) : 0;
        for (size_t i = 0; i < std::min(size, m_items.size()); ++i) request.states[i] = m_items[i].state & request.mask;
        return static_cast<LRESULT>(m_items.size());
      }
      case LVM_SETITEMSTATE:
        return lParam ? SetItemStates(state, static_cast<int>(wParam), *reinterpret_cast<const LVITEM*>(lParam)) : FALSE;
      case LVM_GETNEXTITEM:
        return NextItem(static_cast<int>(wParam), LOWORD(lParam));
      case LVM_GETSELECTEDCOUNT:
        return SelectedCount();

      // Look.
      case LVM_GETEXTENDEDLISTVIEWSTYLE:
        return m_extended;
      case LVM_SETEXTENDEDLISTVIEWSTYLE:
        // A mask of 0 means that the whole style is replaced.
        return SetExtendedStyle(state, wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFFu, static_cast<DWORD>(lParam));
      case LVM_GETIMAGELIST:
        return wParam < 3 ? reinterpret_cast<LRESULT>(m_images[wParam]) : 0;
      case LVM_SETIMAGELIST: {
        if (wParam >= 3) return 0;
        HIMAGELIST old = m_images[wParam];
        if (wParam == LVSIL_STATE) m_ownsStateImages = false;  // the caller has the old list now
        m_images[wParam] = reinterpret_cast<HIMAGELIST>(lParam);
        // Small pictures take part in the row height, so a new list needs a new measurement.
        Relayout(state);
        return reinterpret_cast<LRESULT>(old);
      }
      case LVM_GETBKCOLOR: return m_bk;
      case LVM_SETBKCOLOR: m_bk = static_cast<COLORREF>(lParam); Redraw(state); return TRUE;
      case LVM_GETTEXTCOLOR: return m_text;
      case LVM_SETTEXTCOLOR: m_text = static_cast<COLORREF>(lParam); Redraw(state); return TRUE;
      case LVM_GETTEXTBKCOLOR: return m_textBk;
      case LVM_SETTEXTBKCOLOR: m_textBk = static_cast<COLORREF>(lParam); Redraw(state); return TRUE;

      // Geometry and scrolling.
      case LVM_GETITEMRECT:
        // On entry the rectangle's left holds the LVIR_ code. It is passed by value before
        // ItemRect writes the result into the same rectangle.
        return ValidItem(wParam) && lParam ? ItemRect(static_cast<int>(wParam), 0, reinterpret_cast<RECT*>(lParam)->left, reinterpret_cast<RECT*>(lParam)) : FALSE;
      case LVM_GETSUBITEMRECT: {
        auto* rect = reinterpret_cast<RECT*>(lParam);
        // On entry top holds the sub-item and left the LVIR_ code; both are overwritten by the
        // answer.
        return ValidItem(wParam) && rect ? ItemRect(static_cast<int>(wParam), rect->top, rect->left, rect) : FALSE;
      }
      case LVM_HITTEST:
      case LVM_SUBITEMHITTEST:
        return lParam ? HitTest(*reinterpret_cast<LVHITTESTINFO*>(lParam)) : -1;
      case LVM_GETTOPINDEX:
        return m_top;
      case LVM_GETCOUNTPERPAGE:
        return CountPerPage(state);
      case LVM_ENSUREVISIBLE:
        EnsureVisible(state, static_cast<int>(wParam));
        return TRUE;
      case LVM_SCROLL:
        // The distance comes in pixels and is cut to whole rows: with rows of 20, a value of 50
        // scrolls 2 and a value of 19 scrolls none.
        ScrollRows(state, m_itemHeight > 0 ? static_cast<int>(lParam) / m_itemHeight : 0);
        return TRUE;
      case LVM_REDRAWITEMS:
        Redraw(state);
        return TRUE;
      case LVM_SETICONSPACING: {
        const LRESULT old = MAKELONG(m_spaceX, m_spaceY);
        // The words are read as signed, so -1 in either of them brings back the default spacing in
        // that direction. The old spacing is returned with x in the low word.
        const int cx = static_cast<short>(LOWORD(lParam));
        const int cy = static_cast<short>(HIWORD(lParam));
        m_spaceX = cx > 0 ? cx : kDefaultSpacing;
        m_spaceY = cy > 0 ? cy : kDefaultSpacing;
        Relayout(state);
        return old;
      }

      // Window messages.
      case WM_NOTIFY:
        return HeaderNotice(state, *reinterpret_cast<NMHDR*>(lParam));
      case WM_WINDOWPOSCHANGED:
        Relayout(state);
        return PlainDefWindowProc(state, message, wParam, lParam);
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
        Press(state, message == WM_RBUTTONDOWN, static_cast<UINT>(wParam), PointOf(lParam));
        return 0;
      case WM_LBUTTONUP:
      case WM_RBUTTONUP:
        Release(state, message == WM_RBUTTONUP, PointOf(lParam));
        return 0;
      case WM_LBUTTONDBLCLK:
        Press(state, false, static_cast<UINT>(wParam), PointOf(lParam));
        m_pressed = 0;  // the release that ends a double click is no click of its own
        Activate(state, NM_DBLCLK, PointOf(lParam));
        return 0;
      case WM_MOUSEWHEEL:
        // One notch away from the user is +120, which gives -3, three rows up. The division comes
        // first, so whole notches are counted.
        ScrollRows(state, -static_cast<short>(HIWORD(wParam)) / WHEEL_DELTA * 3);
        return 0;
      case WM_VSCROLL:
        VScroll(state, LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
        return 0;
      case WM_KEYDOWN:
        Key(state, static_cast<UINT>(wParam));
        return 0;
      case WM_SETFOCUS:
      case WM_KILLFOCUS: {
        m_focused = message == WM_SETFOCUS;
        NMHDR notice{nullptr, 0, m_focused ? NM_SETFOCUS : NM_KILLFOCUS};
        NotifyParent(state, notice);
        // The selection and the focus mark depend on m_focused, so the rows look different after
        // either message.
        Redraw(state);
        return 0;
      }
      case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
      case WM_ERASEBKGND: {
        RECT client{0, 0, state.rect.width(), state.rect.height()};
        HBRUSH brush = CreateSolidBrush(m_bk);
        FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
        DeleteObject(brush);
        return 1;
      }
      case WM_PAINT:
        Paint(state);
        return 0;
      case WM_SETREDRAW: {
        // While redrawing is off the list only notes that it changed; the bar and the picture follow once it
        // is on again, as the system list does when a page of rows is filled.
        const LRESULT result = PlainDefWindowProc(state, message, wParam, lParam);
        // The default handling comes first because Redraw would merely note the change again while
        // state.redrawOff is still set.
        if (wParam && m_changedWhileOff) {
          m_changedWhileOff = false;
          Redraw(state);
        }
        return result;
      }
      default:
        return PlainDefWindowProc(state, message, wParam, lParam);
    }
  }

  void Destroyed(WindowState&) override {
    // Destroys just the pictures made by MakeCheckImages; lists handed in through LVM_SETIMAGELIST
    // stay with whoever made them.
    if (m_ownsStateImages) ImageList_Destroy(m_images[LVSIL_STATE]);
    m_images[LVSIL_STATE] = nullptr;
    m_ownsStateImages = false;
  }

  void FontChanged(WindowState& state) override {
    // The header gets the same font before Relayout asks it for its height.
    if (m_header) ::SendMessage(m_header, WM_SETFONT, reinterpret_cast<WPARAM>(state.font), FALSE);
    Relayout(state);
  }
  void StyleChanged(WindowState& state, DWORD) override { Relayout(state); }
  void EnableChanged(WindowState& state) override { Redraw(state); }

 private:
  // ---------------------------------------------------------------------------------------------------------
  // Layout.

  bool OwnerDrawn(const WindowState& state) const { return state.style & LVS_OWNERDRAWFIXED; }
  bool Checkboxes() const { return m_extended & LVS_EX_CHECKBOXES; }
  // A popup list has no parent to ask, so its owner receives the messages for owner drawing.
  HWND Parent(const WindowState& state) const { return state.IsChild() ? state.parent : state.owner; }
  static POINT PointOf(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }
  void Redraw(WindowState& state) {
    // With redrawing off, the bar and the picture are left alone and WM_SETREDRAW calls this again
    // later. Filling a page of rows therefore costs one update instead of one per row.
    if (state.redrawOff) {
      m_changedWhileOff = true;
      return;
    }
    UpdateScrollBar(state);
    InvalidateRect(state.hwnd, nullptr, TRUE);
  }

  // The vertical bar shows when the rows do not fit (the window's own WS_VSCROLL bar), as the platform's list
  // view adds it by itself.
  void UpdateScrollBar(WindowState& state) {
    if (state.style & LVS_NOSCROLL) return;
    const int count = m_iconMode ? IconLines() : static_cast<int>(m_items.size());
    const int page = m_iconMode ? VisibleIconLines(state) : CountPerPage(state);
    const bool needed = count > page && page > 0;
    const bool shown = state.style & WS_VSCROLL;
    // A bar that is shown but no longer needed goes on from here, so that its style bit is cleared
    // and the window is told.
    if (!needed && !shown) return;
    state.style = needed ? (state.style | WS_VSCROLL) : (state.style & ~static_cast<DWORD>(WS_VSCROLL));
    // With a range of 0 to count - 1 and this page, the furthest thumb position is count - page,
    // the limit ClampTop uses: 100 rows and a page of 20 stop at 80.
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, std::max(count - 1, 0), static_cast<UINT>(page), m_top, 0};
    SetScrollInfo(state.hwnd, SB_VERT, &info, TRUE);
  }

  // Places the header through its HDM_LAYOUT answer and measures the rows again.
  void Relayout(WindowState& state) {
    // The messages sent below reach the header and the parent, which can lead back here; the flag
    // cuts that circle.
    if (m_inLayout) return;
    m_inLayout = true;
    RECT area{0, 0, state.rect.width(), state.rect.height()};
    if (m_header && IsWindow(m_header)) {
      // The header answers with its place in pos and moves area.top to below itself. If it is
      // hidden it takes no room, so the top goes back to 0 and the rows begin at the edge.
      WINDOWPOS pos{};
      HDLAYOUT layout{&area, &pos};
      ::SendMessage(m_header, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&layout));
      const bool hidden = (state.style & LVS_NOCOLUMNHEADER) || (state.style & LVS_TYPEMASK) != LVS_REPORT;
      if (hidden) area.top = 0;
      SetWindowPos(m_header, nullptr, pos.x, pos.y, pos.cx, pos.cy,
                   SWP_NOZORDER | SWP_NOACTIVATE | (hidden ? SWP_HIDEWINDOW : SWP_SHOWWINDOW));
    }
    // These values come before ClampTop, which works out the page from the rows' top, the view,
    // the width and the row height.
    m_rowsTop = area.top;
    m_iconMode = (state.style & LVS_TYPEMASK) == LVS_ICON;
    m_width = state.rect.width();
    m_itemHeight = MeasureRow(state);
    ClampTop(state);
    m_inLayout = false;
    Redraw(state);
  }

  int MeasureRow(WindowState& state) {
    QFontMetrics metrics(ControlFont(state));
    // The tallest need wins: a font of 15 gives 19, small pictures of 24 raise that to 25, and
    // check boxes ask for at least 16. In an owner-drawn list the parent is offered this height
    // and may replace it.
    int height = metrics.height() + 4;
    int cx = 0, cy = 0;
    if (ImageList_GetIconSize(m_images[LVSIL_SMALL], &cx, &cy)) height = std::max(height, cy + 1);
    if (Checkboxes()) height = std::max(height, kCheckWidth);
    if (OwnerDrawn(state) && Parent(state)) {
      MEASUREITEMSTRUCT measure{ODT_LISTVIEW, static_cast<UINT>(state.id), 0, 0, static_cast<UINT>(height), 0};
      ::SendMessage(Parent(state), WM_MEASUREITEM, static_cast<WPARAM>(state.id), reinterpret_cast<LPARAM>(&measure));
      // A height of 0 would break the division in CountPerPage and HitTest, so the measured one is
      // kept instead.
      if (measure.itemHeight > 0) height = static_cast<int>(measure.itemHeight);
    }
    return height;
  }

  int CountPerPage(const WindowState& state) const {
    if (m_iconMode) return VisibleIconLines(state) * PerLine();
    // Counts rows that fit completely: a height of 400 with the rows starting at 24 and 20 high
    // gives 376 / 20 = 18.
    return m_itemHeight > 0 ? std::max(0, (state.rect.height() - m_rowsTop) / m_itemHeight) : 0;
  }

  void ClampTop(const WindowState& state) {
    if (m_iconMode) {
      m_top = std::clamp(m_top, 0, std::max(0, IconLines() - VisibleIconLines(state)));
      return;
    }
    // Keeps the last page full: 50 rows with a page of 18 let m_top reach 32. When everything
    // fits, the limit is 0.
    const int last = std::max(0, static_cast<int>(m_items.size()) - CountPerPage(state));
    m_top = std::clamp(m_top, 0, last);
  }

  // Negative is up. Callers may ask for more than there is, as SB_BOTTOM does with the item count,
  // because ClampTop cuts the result. Nothing is repainted if the top stays put.
  void ScrollRows(WindowState& state, int rows) {
    const int old = m_top;
    m_top += rows;
    ClampTop(state);
    if (m_top != old) Redraw(state);
  }

  void EnsureVisible(WindowState& state, int index) {
    if (!ValidItem(static_cast<WPARAM>(index))) return;
    if (m_iconMode) {
      // m_top counts lines here, so the item's index is first turned into its line.
      const int line = index / PerLine();
      const int visible = std::max(1, VisibleIconLines(state));
      if (line < m_top) ScrollRows(state, line - m_top);
      else if (line >= m_top + visible) ScrollRows(state, line - (m_top + visible - 1));
      return;
    }
    // Scrolls by the least amount. With top 10 and a page of 18 the rows 10 to 27 are visible;
    // item 30 asks for 30 - 27 = 3, which makes it the last full row. A page of at least 1 keeps
    // this working in a window too low for a row.
    const int page = std::max(1, CountPerPage(state));
    if (index < m_top) ScrollRows(state, index - m_top);
    else if (index >= m_top + page) ScrollRows(state, index - (m_top + page - 1));
  }

  void VScroll(WindowState& state, UINT code, int position) {
    const int page = std::max(1, CountPerPage(state));
    switch (code) {
      case SB_LINEUP: ScrollRows(state, -1); break;
      case SB_LINEDOWN: ScrollRows(state, 1); break;
      case SB_PAGEUP: ScrollRows(state, -page); break;
      case SB_PAGEDOWN: ScrollRows(state, page); break;
      case SB_TOP: ScrollRows(state, -m_top); break;
      case SB_BOTTOM: ScrollRows(state, static_cast<int>(m_items.size())); break;
      case SB_THUMBTRACK:
      // The bar gives an absolute position and ScrollRows wants a distance, hence the subtraction.
      case SB_THUMBPOSITION: ScrollRows(state, position - m_top); break;
      default: break;
    }
  }

  // Adds up the widths before the column. The number of columns itself is allowed and gives the
  // total width, which TotalWidth and DrawGrid use.
  int ColumnLeft(int column) const {
    int left = 0;
    for (int c = 0; c < column; ++c) left += m_columns[static_cast<size_t>(c)].width;
    return left;
  }

  int TotalWidth() const { return ColumnLeft(static_cast<int>(m_columns.size())); }
  // Rows above m_top get a position above the row area. With the rows starting at 24, top 10 and
  // height 20, row 12 begins at 64.
  int RowTop(int index) const { return m_rowsTop + (index - m_top) * m_itemHeight; }

  int SmallIconWidth() const {
    int cx = 0, cy = 0;
    // Without a small picture list the icon takes no width, and labels move left accordingly.
    return ImageList_GetIconSize(m_images[LVSIL_SMALL], &cx, &cy) ? cx : 0;
  }

  // The rectangles of a row: LVIR_BOUNDS (the whole row, or the cell for a sub-item), LVIR_ICON, LVIR_LABEL.
  // Icon view: items stand in lines of cells of the icon spacing, m_top counting lines; the large picture
  // is centred at the top of its cell, the label under it and the check box at the cell's top left.
  int PerLine() const { return std::max(1, m_width / std::max(1, m_spaceX)); }
  // Rounds up, so a partly filled line counts: 10 items at 4 per line make 3 lines.
  int IconLines() const { return (static_cast<int>(m_items.size()) + PerLine() - 1) / PerLine(); }
  int VisibleIconLines(const WindowState& state) const {
    // At least one line, so that page and scroll sums do not meet a zero.
    return std::max(1, (state.rect.height() - m_rowsTop) / std::max(1, m_spaceY));
  }
  RECT IconCell(int index) const {
    const int line = index / PerLine() - m_top;
    const int column = index % PerLine();
    const int top = m_rowsTop + line * m_spaceY;
    return RECT{column * m_spaceX, top, (column + 1) * m_spaceX, top + m_spaceY};
  }
  SIZE LargeIconSize() const {
    int cx = 0, cy = 0;
    if (!ImageList_GetIconSize(m_images[LVSIL_NORMAL], &cx, &cy)) cx = cy = 32;
    return SIZE{cx, cy};
  }
  BOOL IconItemRect(int index, int code, RECT* out) const {
    const RECT cell = IconCell(index);
    const SIZE icon = LargeIconSize();
    // Centres the picture across the cell: 32 pixels in a spacing of 75 start 21 from the left.
    // The label fills what remains below it.
    const RECT picture{cell.left + (m_spaceX - icon.cx) / 2, cell.top + 4, cell.left + (m_spaceX - icon.cx) / 2 + icon.cx,
                       cell.top + 4 + icon.cy};
    if (code == LVIR_ICON) *out = picture;
    else if (code == LVIR_LABEL) *out = RECT{cell.left + 2, picture.bottom + 2, cell.right - 2, cell.bottom - 2};
    else *out = cell;
    return TRUE;
  }

  BOOL ItemRect(int index, int subItem, int code, RECT* out) const {
    // Icon view has no cells, so a sub-item other than 0 is refused.
    if (m_iconMode) return subItem == 0 ? IconItemRect(index, code, out) : FALSE;
    if (subItem < 0 || (subItem > 0 && subItem >= static_cast<int>(m_columns.size()))) return FALSE;
    const int top = RowTop(index);
    const int bottom = top + m_itemHeight;
    // For sub-item 0 the bounds are the whole row, not the first cell. DrawRow and DrawCell cut
    // the right edge to the first column's width themselves.
    if (subItem == 0 && (code == LVIR_BOUNDS || code == LVIR_SELECTBOUNDS)) {
      *out = RECT{0, top, TotalWidth(), bottom};
      return TRUE;
    }
    const int left = m_columns.empty() ? 0 : ColumnLeft(subItem);
    const int right = m_columns.empty() ? 0 : left + m_columns[static_cast<size_t>(subItem)].width;
    if (subItem > 0) {
      *out = RECT{left, top, right, bottom};
      // Sub-items have no picture, so their icon rectangle is empty but still sits at the cell's
      // left edge.
      if (code == LVIR_ICON) out->right = out->left;
      return TRUE;
    }
    // In the first column the check box comes first, then the small picture, then the label. With
    // check boxes, pictures of 16 and a width of 100 the icon spans 16 to 32 and the label 32 to
    // 100. In a narrower column the label's left stops at its right edge.
    const int iconLeft = left + (Checkboxes() ? kCheckWidth : 0);
    const int iconRight = iconLeft + SmallIconWidth();
    *out = code == LVIR_ICON ? RECT{iconLeft, top, iconRight, bottom} : RECT{std::min(iconRight, right), top, right, bottom};
    return TRUE;
  }

  // HitTest and the drawing methods share this rectangle, so a click lands where the box is shown.
  // In report view it is as high as the row, which makes the clickable area larger than the box.
  RECT CheckRect(int index) const {
    if (m_iconMode) {
      const RECT cell = IconCell(index);
      return RECT{cell.left + 2, cell.top + 2, cell.left + 2 + kCheckWidth, cell.top + 2 + kCheckWidth};
    }
    const int top = RowTop(index);
    return RECT{0, top, kCheckWidth, top + m_itemHeight};
  }

  int HitTest(LVHITTESTINFO& info) const {
    // A miss is filled in first, so the early returns leave a complete answer in info.
    info.flags = LVHT_NOWHERE;
    info.iItem = -1;
    info.iSubItem = 0;
    const POINT p = info.pt;
    if (m_iconMode) {
      if (p.y < m_rowsTop || p.x < 0 || p.x / std::max(1, m_spaceX) >= PerLine()) return -1;
      const int index = (m_top + (p.y - m_rowsTop) / std::max(1, m_spaceY)) * PerLine() + p.x / std::max(1, m_spaceX);
      if (!ValidItem(static_cast<WPARAM>(index))) return -1;
      RECT icon;
      IconItemRect(index, LVIR_ICON, &icon);
      const RECT check = CheckRect(index);
      // The check box is tested first because a wide picture can reach under it. The rest of the
      // cell counts as label.
      if (Checkboxes() && PtInRect(&check, p)) info.flags = LVHT_ONITEMSTATEICON;
      else if (PtInRect(&icon, p)) info.flags = LVHT_ONITEMICON;
      else info.flags = LVHT_ONITEMLABEL;
      info.iItem = index;
      return index;
    }
    // Ends before the division when no row height is known, and treats the area right of the last
    // column as no item.
    if (p.y < m_rowsTop || m_itemHeight <= 0 || p.x < 0 || p.x >= TotalWidth()) return -1;
    const int index = m_top + (p.y - m_rowsTop) / m_itemHeight;
    if (!ValidItem(static_cast<WPARAM>(index))) return -1;
    // A column of width 0 matches no point, so a hidden column is not reported.
    for (size_t c = 0; c < m_columns.size(); ++c) {
      if (p.x >= ColumnLeft(static_cast<int>(c)) && p.x < ColumnLeft(static_cast<int>(c)) + m_columns[c].width) {
        info.iSubItem = static_cast<int>(c);
      }
    }
    RECT icon;
    ItemRect(index, 0, LVIR_ICON, &icon);
    const RECT check = CheckRect(index);
    if (Checkboxes() && PtInRect(&check, p)) info.flags = LVHT_ONITEMSTATEICON;
    else if (PtInRect(&icon, p)) info.flags = LVHT_ONITEMICON;
    else info.flags = LVHT_ONITEMLABEL;
    info.iItem = index;
    return index;
  }

  // ---------------------------------------------------------------------------------------------------------
  // Columns.

  bool ValidColumn(WPARAM column) const { return column < m_columns.size(); }

  int InsertColumn(WindowState& state, int index, const LVCOLUMN* info) {
    if (!info || index < 0) return -1;
    // An index past the end appends; the place really used is returned.
    index = std::min(index, static_cast<int>(m_columns.size()));
    Column column;
    if (info->mask & LVCF_TEXT) column.text = info->pszText ? info->pszText : L"";
    if (info->mask & LVCF_WIDTH) column.width = std::max(info->cx, 0);
    if (info->mask & LVCF_FMT) column.format = info->fmt;
    if (index == 0) column.format = LVCFMT_LEFT;  // the item column is always left-aligned
    m_columns.insert(m_columns.begin() + index, column);
    // Shifts the cells of existing items, so their texts stay under the same headings. The new
    // column starts out empty.
    for (Item& item : m_items) item.texts.InsertCell(index);
    // The section borrows the local column's text, which stays alive until the header has handled
    // the message.
    HDITEM section{HDI_TEXT | HDI_WIDTH | HDI_FORMAT, column.width, column.text.data(), nullptr, 0,
                   (column.format & LVCFMT_JUSTIFYMASK) | HDF_STRING, 0, -1, 0};
    if (m_header) ::SendMessage(m_header, HDM_INSERTITEM, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&section));
    Redraw(state);
    return index;
  }

  BOOL DeleteColumn(WindowState& state, int index) {
    if (!ValidColumn(static_cast<WPARAM>(index))) return FALSE;
    m_columns.erase(m_columns.begin() + index);
    // The matching cell leaves each item that has it, otherwise the later texts would show one
    // column too far right.
    for (Item& item : m_items) item.texts.EraseCell(index);
    if (m_header) ::SendMessage(m_header, HDM_DELETEITEM, static_cast<WPARAM>(index), 0);
    Redraw(state);
    return TRUE;
  }

  BOOL GetColumn(int index, LVCOLUMN& info) const {
    const Column& column = m_columns[static_cast<size_t>(index)];
    if (info.mask & LVCF_WIDTH) info.cx = column.width;
    if (info.mask & LVCF_FMT) info.fmt = column.format;
    if (info.mask & LVCF_SUBITEM) info.iSubItem = index;
    if ((info.mask & LVCF_TEXT) && info.pszText && info.cchTextMax > 0) CopyText(column.text, info.pszText, info.cchTextMax);
    return TRUE;
  }

  BOOL SetColumn(WindowState& state, int index, const LVCOLUMN& info) {
    Column& column = m_columns[static_cast<size_t>(index)];
    if (info.mask & LVCF_TEXT) column.text = info.pszText ? info.pszText : L"";
    if (info.mask & LVCF_WIDTH) column.width = std::max(info.cx, 0);
    // The first column stays left-aligned whatever format is asked for, as in InsertColumn.
    if (info.mask & LVCF_FMT) column.format = index == 0 ? LVCFMT_LEFT : info.fmt;
    SyncSection(index);
    Redraw(state);
    return TRUE;
  }

  BOOL SetColumnWidth(WindowState& state, int index, int width) {
    // The widest text in the column decides, and with LVSCW_AUTOSIZE_USEHEADER the heading is
    // measured too. A widest text of 80 gives 92 with the margin of 12; the first column adds the
    // check box and small picture, so with 16 for each it becomes 124.
    if (width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER) {
      QFontMetrics metrics(ControlFont(state));
      int widest = width == LVSCW_AUTOSIZE_USEHEADER ? metrics.horizontalAdvance(QString::fromStdWString(m_columns[static_cast<size_t>(index)].text)) : 0;
      for (const Item& item : m_items) {
        if (item.texts.Count() > index) {
          widest = std::max(widest, metrics.horizontalAdvance(QString::fromWCharArray(item.texts.At(index))));
        }
      }
      width = widest + 12 + (index == 0 ? (Checkboxes() ? kCheckWidth : 0) + SmallIconWidth() : 0);
    }
    m_columns[static_cast<size_t>(index)].width = std::max(width, 0);
    SyncSection(index);
    Redraw(state);
    return TRUE;
  }

  // The header section shows the column's text, width and alignment.
  void SyncSection(int index) {
    if (!m_header) return;
    Column& column = m_columns[static_cast<size_t>(index)];
    HDITEM section{HDI_TEXT | HDI_WIDTH | HDI_FORMAT, column.width, column.text.data(), nullptr, 0,
                   (column.format & LVCFMT_JUSTIFYMASK) | HDF_STRING, 0, -1, 0};
    ::SendMessage(m_header, HDM_SETITEM, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&section));
  }

  LRESULT HeaderNotice(WindowState& state, NMHDR& header) {
    // Other header notices are answered with 0 and not passed on. A click is sent to the list's
    // parent as LVN_COLUMNCLICK, with the column in iSubItem and -1 as the item.
    if (header.hwndFrom != m_header || header.code != HDN_ITEMCLICK) return 0;
    NMLISTVIEW notice{};
    notice.hdr.code = LVN_COLUMNCLICK;
    notice.iItem = -1;
    notice.iSubItem = reinterpret_cast<NMHEADER&>(header).iItem;
    NotifyParent(state, notice.hdr);
    return 0;
  }

  // ---------------------------------------------------------------------------------------------------------
  // Items.

  bool ValidItem(WPARAM index) const { return index < m_items.size(); }

  static void CopyText(std::wstring_view text, LPTSTR buffer, int size) {
    // The size includes the ending zero and must be at least 1, which callers check. "hello" into
    // a size of 4 leaves "hel".
    const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::copy_n(text.data(), n, buffer);
    buffer[n] = 0;
  }

  LRESULT Notify(WindowState& state, UINT code, int index, UINT oldState, UINT newState, UINT changed) {
    NMLISTVIEW notice{};
    notice.hdr.code = code;
    notice.iItem = index;
    notice.uOldState = oldState;
    notice.uNewState = newState;
    notice.uChanged = changed;
    // Gives the parent the item's own value. An index of -1, as sent with LVN_DELETEALLITEMS,
    // carries 0. The parent's answer is returned, and callers read a nonzero one as a refusal
    // where that applies.
    notice.lParam = ValidItem(static_cast<WPARAM>(index)) ? m_items[static_cast<size_t>(index)].data : 0;
    return NotifyParent(state, notice.hdr);
  }

  int InsertItem(WindowState& state, const LVITEM& info, const LPCTSTR* texts = nullptr, int count = 0) {
    // An item is inserted as a whole, so a sub-item is refused, as is a count without an array.
    if (info.iSubItem != 0 || info.iItem < 0 || count < 0 || (count > 0 && !texts)) return -1;
    const int index = std::min(info.iItem, static_cast<int>(m_items.size()));
    Item item;
    // Texts beyond the last column are dropped: with 3 columns, 4 texts store 2, since the first
    // column takes the item's own text.
    if (count > 0) {
      item.texts.Assign(info.mask & LVIF_TEXT ? info.pszText : nullptr, texts,
                        std::min(count, std::max(static_cast<int>(m_columns.size()) - 1, 0)));
    } else if (info.mask & LVIF_TEXT) {
      // Room for every column at once: the row's other cells usually follow straight away.
      item.texts.Begin(info.pszText, m_columns.size());
    }
    if (info.mask & LVIF_IMAGE) item.image = info.iImage;
    if (info.mask & LVIF_PARAM) item.data = info.lParam;
    if (info.mask & LVIF_STATE) item.state = info.state & info.stateMask;
    // With check boxes on, an item that brings no state image starts as unchecked.
    if (Checkboxes() && StateImage(item.state) == 0) item.state |= INDEXTOSTATEIMAGEMASK(1);
    m_items.insert(m_items.begin() + index, std::move(item));
    // Sent after the insertion, so the parent can already read the new item by its index.
    Notify(state, LVN_INSERTITEM, index, 0, 0, 0);
    Redraw(state);
    return index;
  }

  BOOL DeleteItem(WindowState& state, int index) {
    if (!ValidItem(static_cast<WPARAM>(index))) return FALSE;
    // Sent while the item still exists, so the parent can read it and release what its value
    // refers to.
    Notify(state, LVN_DELETEITEM, index, 0, 0, 0);
    // The parent may have removed rows while it handled the notice, so the index is tested again
    // before erasing.
    if (!ValidItem(static_cast<WPARAM>(index))) return FALSE;
    m_items.erase(m_items.begin() + index);
    // Fewer rows can leave the top beyond the last page.
    ClampTop(state);
    Redraw(state);
    return TRUE;
  }

  BOOL DeleteAllItems(WindowState& state) {
    // A parent that answers TRUE to LVN_DELETEALLITEMS does not want one LVN_DELETEITEM per item.
    const bool each = Notify(state, LVN_DELETEALLITEMS, -1, 0, 0, 0) == 0;
    if (each) {
      // The size is read anew in each turn because a handler may change the list. The items remain
      // in place until the notices are done.
      for (int i = 0; i < static_cast<int>(m_items.size()); ++i) Notify(state, LVN_DELETEITEM, i, 0, 0, 0);
    }
    m_items.clear();
    m_top = 0;
    Redraw(state);
    return TRUE;
  }

  BOOL GetItem(LVITEM& info) const {
    if (!ValidItem(static_cast<WPARAM>(info.iItem))) return FALSE;
    const Item& item = m_items[static_cast<size_t>(info.iItem)];
    if ((info.mask & LVIF_TEXT) && info.pszText && info.cchTextMax > 0) CopyText(TextAt(item, info.iSubItem), info.pszText, info.cchTextMax);
    if (info.mask & LVIF_IMAGE) info.iImage = item.image;
    if (info.mask & LVIF_PARAM) info.lParam = item.data;
    if (info.mask & LVIF_STATE) info.state = item.state & info.stateMask;
    return TRUE;
  }

  BOOL SetItem(WindowState& state, const LVITEM& info) {
    if (!ValidItem(static_cast<WPARAM>(info.iItem))) return FALSE;
    // The text goes first because the parent can refuse it; in that case the picture, value and
    // state are left untouched.
    if (info.mask & LVIF_TEXT && !SetText(state, info.iItem, info.iSubItem, info.pszText)) return FALSE;
    // Taken after SetText, since a handler of its notices may insert rows and move the vector's
    // contents.
    Item& item = m_items[static_cast<size_t>(info.iItem)];
    if (info.mask & LVIF_IMAGE) item.image = info.iImage;
    if (info.mask & LVIF_PARAM) item.data = info.lParam;
    // Comes after the other fields, as it sends notices of its own and the reference is not used
    // past this point.
    if (info.mask & LVIF_STATE) SetState(state, info.iItem, info.state, info.stateMask);
    Redraw(state);
    return TRUE;
  }

  // A negative sub-item reads as empty here; one that is too high is dealt with by At.
  static const wchar_t* TextAt(const Item& item, int subItem) { return subItem >= 0 ? item.texts.At(subItem) : L""; }

  LRESULT GetItemText(int index, LVITEM& info) const {
    if (!ValidItem(static_cast<WPARAM>(index)) || !info.pszText || info.cchTextMax <= 0) return 0;
    CopyText(TextAt(m_items[static_cast<size_t>(index)], info.iSubItem), info.pszText, info.cchTextMax);
    // The length of the copied text, which may have been cut. CListCtrl::GetItemText compares it
    // with its buffer size to find out whether to try a larger one.
    return static_cast<LRESULT>(wcslen(info.pszText));
  }

  BOOL SetText(WindowState& state, int index, int subItem, LPCTSTR text) {
    if (!ValidItem(static_cast<WPARAM>(index)) || subItem < 0) return FALSE;
    // Sub-item 0 is accepted even in a list without columns, because the item's own text exists
    // without them.
    if (subItem > 0 && subItem >= static_cast<int>(m_columns.size())) return FALSE;
    // As the system list does, only the item's own text is announced; a sub-item's text changes silently.
    if (subItem == 0 && Notify(state, LVN_ITEMCHANGING, index, 0, 0, LVIF_TEXT)) return FALSE;
    // The LVN_ITEMCHANGING handler may have deleted rows, so the index is tested again before the
    // reference is taken.
    if (!ValidItem(static_cast<WPARAM>(index))) return FALSE;
    Item& item = m_items[static_cast<size_t>(index)];
    item.texts.Set(subItem, text);
    if (subItem == 0) Notify(state, LVN_ITEMCHANGED, index, 0, 0, LVIF_TEXT);
    Redraw(state);
    return TRUE;
  }

  // Sub-item texts change silently, so a row's worth of them is set with one repaint.
  BOOL SetSubItemTexts(WindowState& state, int index, const LVSUBITEMTEXTS& batch) {
    if (!ValidItem(static_cast<WPARAM>(index)) || batch.count < 0 || (batch.count > 0 && !batch.texts)) return FALSE;
    // The batch fills cells 1 to count, so count has to stay below the number of columns: 3
    // columns take at most 2 texts.
    if (batch.count >= static_cast<int>(m_columns.size()) && batch.count > 0) return FALSE;
    Item& item = m_items[static_cast<size_t>(index)];
    item.texts.SetFrom1(batch.texts, batch.count);
    Redraw(state);
    return TRUE;
  }

  // Changes the masked bits of an item's state, telling the parent before and after; one item at most is focused,
  // and in a single-selection list one is selected. FALSE when the parent refused.
  BOOL SetState(WindowState& state, int index, UINT value, UINT mask) {
    if (!ValidItem(static_cast<WPARAM>(index))) return FALSE;
    const UINT old = m_items[static_cast<size_t>(index)].state;
    // Bits outside the mask are kept. An unchecked, focused item (0x1001) given the value 2 and
    // the mask 3 becomes 0x1002: selected, no longer focused, still unchecked.
    const UINT now = (old & ~mask) | (value & mask);
    // Without a difference there is no notice and no repaint, so setting the same state twice is
    // harmless to the parent.
    if (now == old) return TRUE;
    if (Notify(state, LVN_ITEMCHANGING, index, old, now, LVIF_STATE)) return FALSE;
    const UINT gained = now & ~old;
    // The others give up the bit before this item takes it. ClearOthers calls back into SetState
    // with the value 0, which gains no bits, so the recursion ends after one level.
    if (gained & LVIS_FOCUSED) ClearOthers(state, index, LVIS_FOCUSED);
    if ((gained & LVIS_SELECTED) && (state.style & LVS_SINGLESEL)) ClearOthers(state, index, LVIS_SELECTED);
    // Several notices may have gone out by now, and their handlers may have shortened the list.
    if (!ValidItem(static_cast<WPARAM>(index))) return FALSE;
    m_items[static_cast<size_t>(index)].state = now;
    Notify(state, LVN_ITEMCHANGED, index, old, now, LVIF_STATE);
    Redraw(state);
    return TRUE;
  }

  void ClearOthers(WindowState& state, int keep, UINT bit) {
    // A keep of -1 spares no item. The size is read in each turn because SetState sends notices
    // whose handlers may change it.
    for (int i = 0; i < static_cast<int>(m_items.size()); ++i) {
      if (i != keep && (m_items[static_cast<size_t>(i)].state & bit)) SetState(state, i, 0, bit);
    }
  }

  BOOL SetItemStates(WindowState& state, int index, const LVITEM& info) {
    // Index -1 stands for the whole list. Refusals by the parent for single items do not change
    // the TRUE returned then.
    if (index != -1) return SetState(state, index, info.state, info.stateMask);
    for (int i = 0; i < static_cast<int>(m_items.size()); ++i) SetState(state, i, info.state, info.stateMask);
    return TRUE;
  }

  int NextItem(int start, UINT flags) const {
    // An item must have all the wanted bits. With neither flag given, the next item matches,
    // whatever its state. A start of -1 begins at item 0, and -1 is returned when none is left.
    const UINT wanted = flags & (LVNI_SELECTED | LVNI_FOCUSED);
    for (int i = std::max(start + 1, 0); i < static_cast<int>(m_items.size()); ++i) {
      if ((m_items[static_cast<size_t>(i)].state & wanted) == wanted) return i;
    }
    return -1;
  }

  LRESULT SelectedCount() const {
    return std::count_if(m_items.begin(), m_items.end(), [](const Item& i) { return (i.state & LVIS_SELECTED) != 0; });
  }

  DWORD SetExtendedStyle(WindowState& state, DWORD mask, DWORD style) {
    const DWORD old = m_extended;
    // Changes just the bits in the mask: mask 0x4 with style 0 switches bit 0x4 off and keeps the
    // others.
    m_extended = (m_extended & ~mask) | (style & mask);
    if ((m_extended & LVS_EX_CHECKBOXES) && !(old & LVS_EX_CHECKBOXES)) {
      for (Item& item : m_items) {
        // Existing items without a state image become unchecked, as InsertItem does for new ones.
        // Items that already have an index keep it, so marks outlast switching the style off and
        // on.
        if (StateImage(item.state) == 0) item.state |= INDEXTOSTATEIMAGEMASK(1);
      }
      // A list supplied by the caller takes precedence. The pictures made here are marked as
      // owned, so that Destroyed frees them.
      if (!m_images[LVSIL_STATE]) {
        m_images[LVSIL_STATE] = MakeCheckImages();
        m_ownsStateImages = m_images[LVSIL_STATE] != nullptr;
      }
    }
    Relayout(state);
    return old;
  }

  // ---------------------------------------------------------------------------------------------------------
  // Mouse and keys.

  void Press(WindowState& state, bool right, UINT keys, POINT point) {
    HWND hwnd = state.hwnd;
    SetFocus(hwnd);
    // Taking the focus sends messages whose handlers may destroy the window; after that neither
    // state nor this object may be touched.
    if (!FindWindowState(hwnd)) return;
    LVHITTESTINFO hit{point, 0, -1, 0};
    const int index = HitTest(hit);
    // Remembered for Release, which reports a click when the same button comes up.
    m_pressed = right ? 2 : 1;
    if (index >= 0 && !right && Checkboxes() && hit.flags == LVHT_ONITEMSTATEICON) {
      const UINT image = StateImage(m_items[static_cast<size_t>(index)].state);
      // Turns 2 into 1 and anything else into 2. The click ends here, so it leaves the selection
      // and focus as they were.
      SetState(state, index, INDEXTOSTATEIMAGEMASK(image == 2 ? 1 : 2), LVIS_STATEIMAGEMASK);
      return;
    }
    if (index < 0) {
      // A left press beside the items clears the selection; a right press there keeps it.
      if (!right) ClearOthers(state, -1, LVIS_SELECTED);
      return;
    }
    const bool toggle = (keys & MK_CONTROL) && !(state.style & LVS_SINGLESEL) && !right;
    if (toggle) {
      // The exclusive or flips the selected bit, and the mask limits SetState to that bit. The
      // other items stay selected.
      SetState(state, index, m_items[static_cast<size_t>(index)].state ^ LVIS_SELECTED, LVIS_SELECTED);
      SetState(state, index, LVIS_FOCUSED, LVIS_FOCUSED);
    } else if (!(right && (m_items[static_cast<size_t>(index)].state & LVIS_SELECTED))) {
      // Reached by a plain left press and by a right press on an unselected item. A right press on
      // a selected one skips this, so a selection of several rows survives it.
      ClearOthers(state, index, LVIS_SELECTED);
      SetState(state, index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
  }

  void Release(WindowState& state, bool right, POINT point) {
    // A release without a matching press on the list is no click. WM_LBUTTONDBLCLK relies on this
    // when it sets m_pressed to 0.
    if (m_pressed != (right ? 2 : 1)) return;
    m_pressed = 0;
    Activate(state, right ? NM_RCLICK : NM_CLICK, point);
  }

  // NM_CLICK, NM_DBLCLK, NM_RCLICK with the item and column under the mouse (-1 on no item).
  void Activate(WindowState& state, UINT code, POINT point) {
    LVHITTESTINFO hit{point, 0, -1, 0};
    HitTest(hit);
    NMITEMACTIVATE notice{};
    notice.hdr.code = code;
    notice.iItem = hit.iItem;
    notice.iSubItem = hit.iSubItem;
    notice.ptAction = point;
    notice.uKeyFlags = MouseKeyFlags() & (MK_CONTROL | MK_SHIFT);
    // On no item the index is -1, which must not reach the vector; the value then stays 0.
    if (hit.iItem >= 0) notice.lParam = m_items[static_cast<size_t>(hit.iItem)].data;
    NotifyParent(state, notice.hdr);
  }

  void Key(WindowState& state, UINT key) {
    NMLVKEYDOWN notice{};
    notice.hdr.code = LVN_KEYDOWN;
    notice.wVKey = static_cast<WORD>(key);
    NotifyParent(state, notice.hdr);
    // Read after the notice, since the parent may have added or removed rows while handling the
    // key.
    const int count = static_cast<int>(m_items.size());
    if (count == 0) return;
    // Is -1 when no item has the focus. Down then goes to item 0, and Up does too, because the
    // result is raised to 0.
    const int focus = NextItem(-1, LVNI_FOCUSED);
    int target = -1;
    switch (key) {
      case VK_UP: target = std::max(0, focus - 1); break;
      case VK_DOWN: target = std::min(count - 1, focus + 1); break;
      case VK_HOME: target = 0; break;
      case VK_END: target = count - 1; break;
      // Moves a page less one row, so one row of the old page stays in view: with a page of 18,
      // Page Down from 20 goes to 37. The step is at least 1.
      case VK_PRIOR: target = std::max(0, focus - std::max(1, CountPerPage(state) - 1)); break;
      case VK_NEXT: target = std::min(count - 1, focus + std::max(1, CountPerPage(state) - 1)); break;
      case VK_SPACE:
        if (Checkboxes() && focus >= 0) {
          const UINT image = StateImage(m_items[static_cast<size_t>(focus)].state);
          SetState(state, focus, INDEXTOSTATEIMAGEMASK(image == 2 ? 1 : 2), LVIS_STATEIMAGEMASK);
        }
        // Space changes just the check box, so it leaves before the selection and focus are moved.
        return;
      default:
        return;
    }
    // The selection moves in two steps: the others lose it, then the target gains it together with
    // the focus. Keys thus leave one row selected unless the parent refuses a change.
    ClearOthers(state, target, LVIS_SELECTED);
    SetState(state, target, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    EnsureVisible(state, target);
  }

  // ---------------------------------------------------------------------------------------------------------
  // Painting.

  LRESULT CustomDraw(WindowState& state, NMLVCUSTOMDRAW& draw) { return NotifyParent(state, draw.nmcd.hdr); }

  void Paint(WindowState& state) {
    PAINTSTRUCT paint;
    HDC hdc = BeginPaint(state.hwnd, &paint);
    if (hdc) Draw(state, hdc);
    // Called even without a device context, so that each BeginPaint has its counterpart.
    EndPaint(state.hwnd, &paint);
  }

  void Draw(WindowState& state, HDC hdc) {
    SelectObject(hdc, state.font ? reinterpret_cast<HGDIOBJ>(state.font) : GetStockObject(DEFAULT_GUI_FONT));
    NMLVCUSTOMDRAW draw{};
    draw.nmcd.hdr.code = NM_CUSTOMDRAW;
    draw.nmcd.dwDrawStage = CDDS_PREPAINT;
    draw.nmcd.hdc = hdc;
    draw.nmcd.rc = RECT{0, 0, state.rect.width(), state.rect.height()};
    // The parent's first answer steers the rest: CDRF_SKIPDEFAULT leaves the drawing to it,
    // CDRF_NOTIFYITEMDRAW makes DrawRow ask again per row, and CDRF_NOTIFYPOSTPAINT brings a last
    // notice after the rows.
    const LRESULT global = CustomDraw(state, draw);
    if (global & CDRF_SKIPDEFAULT) return;
    if (m_iconMode) {
      const int first = m_top * PerLine();
      // One line more than fits completely, for the line cut off at the bottom.
      const int end = std::min(static_cast<int>(m_items.size()), first + (VisibleIconLines(state) + 1) * PerLine());
      // Drawing may call the parent, which may destroy the window, so its state is looked up
      // before each item.
      for (int i = first; i < end && FindWindowState(state.hwnd); ++i) DrawIconItem(state, hdc, i);
      return;
    }
    // The additional row is the one partly visible at the bottom.
    const int last = std::min(static_cast<int>(m_items.size()), m_top + CountPerPage(state) + 1);
    // Only the rows under the area being painted: a cell shown at once repaints its row, not the page.
    RECT box{};
    const bool clipped = GetClipBox(hdc, &box) != ERROR;
    for (int i = m_top; i < last && FindWindowState(state.hwnd); ++i) {
      RECT row;
      // Bottom edges are exclusive, so a row that ends at 40 does not touch an area that begins at
      // 40. Without a clip box the rows are all drawn.
      if (clipped && ItemRect(i, 0, LVIR_BOUNDS, &row) && (row.bottom <= box.top || row.top >= box.bottom)) continue;
      if (OwnerDrawn(state)) DrawOwnerRow(state, hdc, i);
      else DrawRow(state, hdc, i, global);
    }
    if (m_extended & LVS_EX_GRIDLINES) DrawGrid(state, hdc, last);
    if (global & CDRF_NOTIFYPOSTPAINT) {
      draw.nmcd.dwDrawStage = CDDS_POSTPAINT;
      CustomDraw(state, draw);
    }
  }

  UINT DrawItemState(const WindowState& state, const Item& item) const {
    UINT flags = 0;
    // Without the focus a selection is hidden unless LVS_SHOWSELALWAYS is set; the focus mark
    // needs the focus in both cases.
    if ((item.state & LVIS_SELECTED) && (m_focused || (state.style & LVS_SHOWSELALWAYS))) flags |= ODS_SELECTED;
    if ((item.state & LVIS_FOCUSED) && m_focused) flags |= ODS_FOCUS;
    if (!state.Enabled()) flags |= ODS_DISABLED;
    return flags;
  }

  void DrawOwnerRow(WindowState& state, HDC hdc, int index) {
    const Item& item = m_items[static_cast<size_t>(index)];
    RECT bounds;
    ItemRect(index, 0, LVIR_BOUNDS, &bounds);
    // Filled in completely before the message goes out, so the reference to the item is not needed
    // once the parent can change the list.
    DRAWITEMSTRUCT dis{ODT_LISTVIEW, static_cast<UINT>(state.id), static_cast<UINT>(index), ODA_DRAWENTIRE,
                       DrawItemState(state, item), state.hwnd, hdc, bounds, static_cast<ULONG_PTR>(item.data)};
    if (HWND parent = Parent(state)) ::SendMessage(parent, WM_DRAWITEM, static_cast<WPARAM>(state.id), reinterpret_cast<LPARAM>(&dis));
  }

  void DrawRow(WindowState& state, HDC hdc, int index, LRESULT global) {
    const Item item = m_items[static_cast<size_t>(index)];  // a copy: the parent may change the list meanwhile
    NMLVCUSTOMDRAW draw{};
    draw.nmcd.hdr.code = NM_CUSTOMDRAW;
    draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
    draw.nmcd.hdc = hdc;
    ItemRect(index, 0, LVIR_BOUNDS, &draw.nmcd.rc);
    draw.nmcd.dwItemSpec = static_cast<DWORD_PTR>(index);
    const UINT odState = DrawItemState(state, item);
    draw.nmcd.uItemState = ((odState & ODS_SELECTED) ? CDIS_SELECTED : 0) | ((odState & ODS_FOCUS) ? CDIS_FOCUS : 0);
    draw.nmcd.lItemlParam = item.data;
    draw.clrText = m_text;
    draw.clrTextBk = m_textBk;
    // The parent may change the colours in draw here, and the cells below start from them. If it
    // did not ask for item notices, the answer counts as 0 and default drawing follows.
    const LRESULT itemResult = (global & CDRF_NOTIFYITEMDRAW) ? CustomDraw(state, draw) : 0;
    if (itemResult & CDRF_SKIPDEFAULT) return;
    const bool fullRow = m_extended & LVS_EX_FULLROWSELECT;
    for (int c = 0; c < std::max<int>(1, static_cast<int>(m_columns.size())); ++c) {
      // A fresh copy per cell, so colours the parent sets for one sub-item do not carry over to
      // the next.
      NMLVCUSTOMDRAW cell = draw;
      cell.iSubItem = c;
      if (itemResult & CDRF_NOTIFYSUBITEMDRAW) {
        cell.nmcd.dwDrawStage = CDDS_ITEMPREPAINT | CDDS_SUBITEM;
        ItemRect(index, c, LVIR_BOUNDS, &cell.nmcd.rc);
        // The bounds of sub-item 0 cover the row, so they are cut down to the first cell for the
        // parent.
        if (c == 0 && !m_columns.empty()) cell.nmcd.rc.right = m_columns[0].width;
        if (CustomDraw(state, cell) & CDRF_SKIPDEFAULT) continue;
      }
      // Read from the notice, not from the item: a parent that clears CDIS_SELECTED gets the row
      // without highlight and with its own colours. Without LVS_EX_FULLROWSELECT just the first
      // column is highlighted.
      const bool highlighted = (cell.nmcd.uItemState & CDIS_SELECTED) && (c == 0 || fullRow);
      DrawCell(state, hdc, index, c, item, cell.clrText, cell.clrTextBk, highlighted);
    }
    if (itemResult & CDRF_NOTIFYPOSTPAINT) {
      draw.nmcd.dwDrawStage = CDDS_ITEMPOSTPAINT;
      CustomDraw(state, draw);
    }
  }

  void DrawCell(WindowState& state, HDC hdc, int index, int column, const Item& item, COLORREF text, COLORREF textBk,
                bool highlighted) {
    RECT cell, label;
    ItemRect(index, column, LVIR_BOUNDS, &cell);
    if (column == 0) cell.right = m_columns.empty() ? cell.right : m_columns[0].width;
    ItemRect(index, column, LVIR_LABEL, &label);
    // The highlight covers the label alone, so the check box and picture of the first column keep
    // their background. For a sub-item the label is the whole cell.
    const RECT fill = highlighted ? label : cell;
    // CLR_NONE and CLR_DEFAULT leave the erased background showing, unless the cell is
    // highlighted.
    if (highlighted || (textBk != CLR_NONE && textBk != CLR_DEFAULT)) {
      HBRUSH brush = CreateSolidBrush(highlighted ? GetSysColor(COLOR_HIGHLIGHT) : textBk);
      FillRect(hdc, &fill, brush);
      DeleteObject(brush);
    }
    if (column == 0) DrawItemPictures(state, hdc, index, item);
    const int format = m_columns.empty() ? LVCFMT_LEFT : m_columns[static_cast<size_t>(column)].format & LVCFMT_JUSTIFYMASK;
    // The text keeps 2 pixels from either side in the first column and 6 in the others.
    RECT area{label.left + (column == 0 ? 2 : 6), label.top, label.right - (column == 0 ? 2 : 6), label.bottom};
    // The background was filled above, so the text is drawn without its own. For its colour, grey
    // for a disabled list comes before the highlight colour, which comes before the cell's colour;
    // CLR_DEFAULT there means the list's text colour.
    SetBkMode(hdc, TRANSPARENT);
    ::SetTextColor(hdc, !state.Enabled() ? GetSysColor(COLOR_GRAYTEXT)
                        : highlighted      ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                        : text == CLR_DEFAULT ? m_text
                                              : text);
    DrawText(hdc, TextAt(item, column), -1, &area,
             DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX |
                 (format == LVCFMT_RIGHT ? DT_RIGHT : format == LVCFMT_CENTER ? DT_CENTER : DT_LEFT));
  }

  void DrawItemPictures(WindowState& state, HDC hdc, int index, const Item& item) {
    if (Checkboxes()) {
      const RECT check = CheckRect(index);
      QStyleOptionButton option;
      // Centres the box in the row: a height of 20 puts it (20 - 13) / 2 = 3 pixels below the top.
      option.rect = QRect(check.left + 2, check.top + (m_itemHeight - 13) / 2, 13, 13);
      option.state = (state.Enabled() ? QStyle::State_Enabled : QStyle::State_None) |
                     (StateImage(item.state) == 2 ? QStyle::State_On : QStyle::State_Off);
      PaintOnDc(hdc, QRectF(option.rect), [&](QPainter& painter, detail::Dc&) {
        QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter);
      });
    }
    if (item.image >= 0 && m_images[LVSIL_SMALL]) {
      RECT icon;
      ItemRect(index, 0, LVIR_ICON, &icon);
      int cx = 0, cy = 0;
      ImageList_GetIconSize(m_images[LVSIL_SMALL], &cx, &cy);
      // A picture lower than the row is centred in its height; the left edge comes from the same
      // rectangle that HitTest uses.
      ImageList_Draw(m_images[LVSIL_SMALL], item.image, hdc, icon.left, icon.top + (m_itemHeight - cy) / 2, ILD_TRANSPARENT);
    }
  }

  void DrawIconItem(WindowState& state, HDC hdc, int index) {
    const Item item = m_items[static_cast<size_t>(index)];
    RECT picture, label;
    IconItemRect(index, LVIR_ICON, &picture);
    IconItemRect(index, LVIR_LABEL, &label);
    // Icon view sends no notices per item, so the highlight follows the item's state directly. It
    // lies under the label and leaves the large picture as it is.
    const bool highlighted = DrawItemState(state, item) & ODS_SELECTED;
    if (highlighted) {
      HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_HIGHLIGHT));
      FillRect(hdc, &label, brush);
      DeleteObject(brush);
    }
    if (item.image >= 0 && m_images[LVSIL_NORMAL]) {
      ImageList_Draw(m_images[LVSIL_NORMAL], item.image, hdc, picture.left, picture.top, ILD_TRANSPARENT);
    }
    if (Checkboxes()) {
      const RECT check = CheckRect(index);
      QStyleOptionButton option;
      option.rect = QRect(check.left, check.top, 13, 13);
      option.state = (state.Enabled() ? QStyle::State_Enabled : QStyle::State_None) |
                     (StateImage(item.state) == 2 ? QStyle::State_On : QStyle::State_Off);
      PaintOnDc(hdc, QRectF(option.rect), [&](QPainter& painter, detail::Dc&) {
        QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter);
      });
    }
    SetBkMode(hdc, TRANSPARENT);
    ::SetTextColor(hdc, highlighted ? GetSysColor(COLOR_HIGHLIGHTTEXT) : m_text);
    DrawText(hdc, TextAt(item, 0), -1, &label, DT_SINGLELINE | DT_CENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
  }

  void DrawGrid(WindowState& state, HDC hdc, int last) {
    HBRUSH brush = CreateSolidBrush(RGB(224, 224, 224));
    const int bottom = state.rect.height();
    for (size_t c = 0; c < m_columns.size(); ++c) {
      // The line takes the last pixel of its column: widths of 100 and 50 put lines at 99 and 149.
      // They run to the bottom of the window, past the last row.
      const int x = ColumnLeft(static_cast<int>(c) + 1) - 1;
      RECT line{x, m_rowsTop, x + 1, bottom};
      FillRect(hdc, &line, brush);
    }
    for (int i = m_top; i <= last; ++i) {
      // Likewise the last pixel of the row, which keeps the line inside the row's own rectangle.
      const int y = RowTop(i) + m_itemHeight - 1;
      RECT line{0, y, TotalWidth(), y + 1};
      FillRect(hdc, &line, brush);
    }
    DeleteObject(brush);
  }

  HWND m_header = nullptr;
  std::vector<Column> m_columns;
  std::vector<Item> m_items;
  DWORD m_extended = 0;
  // Indexed by LVSIL_NORMAL, LVSIL_SMALL and LVSIL_STATE; the handlers refuse numbers from 3 up.
  HIMAGELIST m_images[3] = {nullptr, nullptr, nullptr};
  bool m_ownsStateImages = false;  // the check box pictures the list made itself
  COLORREF m_bk = 0, m_text = 0, m_textBk = 0;
  // Where the rows begin, below the header, or 0 when the header is hidden. Set by Relayout.
  int m_rowsTop = 0;
  int m_itemHeight = 16;
  // The first visible row, or the first visible line in icon view; ClampTop keeps it in range.
  int m_top = 0;
  int m_pressed = 0;  // 1 left, 2 right button pressed on the list
  bool m_focused = false;
  bool m_inLayout = false;
  // Set by Redraw while redrawing is off and cleared when WM_SETREDRAW catches up.
  bool m_changedWhileOff = false;
  bool m_iconMode = false;
  // The client width at the last Relayout, kept because PerLine has no window state to read it
  // from.
  int m_width = 0;
  int m_spaceX = kDefaultSpacing;
  int m_spaceY = kDefaultSpacing;
};

}  // namespace

std::unique_ptr<Behaviour> MakeListViewBehaviour() { return std::make_unique<ListViewBehaviour>(); }

}  // namespace ui

IMPLEMENT_DYNAMIC(CListCtrl, CWnd)

BOOL CListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(L"SysListView32", L"", style, rect, parent, id);
}

int CListCtrl::InsertColumn(int column, const LVCOLUMN* info) {
  return static_cast<int>(SendMessage(LVM_INSERTCOLUMN, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(info)));
}

int CListCtrl::InsertColumn(int column, LPCTSTR heading, int format, int width, int subItem) {
  // The const_cast is needed because the structure also serves for reading; inserting a column
  // does not write to the heading.
  LVCOLUMN info{LVCF_TEXT | LVCF_FMT, format, 0, const_cast<LPTSTR>(heading), 0, 0, 0, 0};
  // A width of -1 means not given: its mask bit stays off and the column starts with width 0. The
  // sub-item below works the same way.
  if (width != -1) info.mask |= LVCF_WIDTH, info.cx = width;
  if (subItem != -1) info.mask |= LVCF_SUBITEM, info.iSubItem = subItem;
  return InsertColumn(column, &info);
}

CHeaderCtrl* CListCtrl::GetHeaderCtrl() const {
  HWND header = reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER));
  if (!header) return nullptr;
  // The header's own CWnd (a subclass such as a skinned header) when it has one.
  if (CWnd* permanent = CWnd::FromHandlePermanent(header)) return static_cast<CHeaderCtrl*>(permanent);
  return static_cast<CHeaderCtrl*>(CWnd::FromHandle(header));
}

int CListCtrl::InsertItem(int index, LPCTSTR text) {
  return InsertItem(LVIF_TEXT, index, text, 0, 0, 0, 0);
}

int CListCtrl::InsertItem(int index, LPCTSTR text, int image) {
  return InsertItem(LVIF_TEXT | LVIF_IMAGE, index, text, 0, 0, image, 0);
}

int CListCtrl::InsertItem(UINT mask, int index, LPCTSTR text, UINT state, UINT stateMask, int image, LPARAM data) {
  // The mask tells which of these fields count, so the shorter overloads can pass 0 for the rest.
  LVITEM item{mask, index, 0, state, stateMask, const_cast<LPTSTR>(text), 0, image, data, 0};
  return InsertItem(&item);
}

BOOL CListCtrl::SetItemText(int index, int subItem, LPCTSTR text) {
  LVITEM item{};
  // The index travels in wParam, so iItem stays 0 and is not read.
  item.iSubItem = subItem;
  item.pszText = const_cast<LPTSTR>(text);
  return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
}

int CListCtrl::GetItemText(int index, int subItem, LPTSTR buffer, int length) const {
  LVITEM item{};
  item.iSubItem = subItem;
  item.pszText = buffer;
  item.cchTextMax = length;
  return static_cast<int>(SendMessage(LVM_GETITEMTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
}

CString CListCtrl::GetItemText(int index, int subItem) const {
  // Most cells fit the stack buffer; a longer text is read again into a buffer that grows until it fits, as the
  // framework does.
  wchar_t local[256];
  // Zeros at both ends give a defined, empty text if the call fails without writing.
  local[0] = L'\0';
  local[255] = L'\0';
  const int length = GetItemText(index, subItem, local, 256);
  // A length of 255 fills the buffer and may be a cut text, so it is not trusted and the larger
  // buffers follow. The same test ends the loop: 512 is enough for up to 510 characters.
  if (length < 255) return CString(local);
  for (int size = 512;; size *= 2) {
    std::wstring buffer(static_cast<size_t>(size), L'\0');
    const int longer = GetItemText(index, subItem, buffer.data(), size);
    if (longer < size - 1) return CString(buffer.c_str());
  }
}

BOOL CListCtrl::SetItemData(int index, DWORD_PTR data) {
  LVITEM item{};
  item.mask = LVIF_PARAM;
  item.iItem = index;
  item.lParam = static_cast<LPARAM>(data);
  return SetItem(&item);
}

DWORD_PTR CListCtrl::GetItemData(int index) const {
  LVITEM item{};
  item.mask = LVIF_PARAM;
  item.iItem = index;
  // A failed read also gives 0, so 0 does not tell a missing item from one whose value is 0.
  return GetItem(&item) ? static_cast<DWORD_PTR>(item.lParam) : 0;
}

std::vector<UINT> CListCtrl::GetItemStates(UINT mask) const {
  // Sized by a first message and filled by a second, so that the states of all rows cost two
  // messages instead of one per row.
  std::vector<UINT> states(static_cast<size_t>(std::max(GetItemCount(), 0)));
  LVITEMSTATES request{mask, static_cast<int>(states.size()), states.data()};
  const int count = static_cast<int>(SendMessage(LVM_GETITEMSTATES, 0, reinterpret_cast<LPARAM>(&request)));
  // A handler of the count may have changed the rows meanwhile: only the items read are returned.
  states.resize(std::min(states.size(), static_cast<size_t>(std::max(count, 0))));
  return states;
}

std::vector<int> CListCtrl::GetCheckedItems() const {
  const std::vector<UINT> states = GetItemStates(LVIS_STATEIMAGEMASK);
  std::vector<int> checked;
  checked.reserve(states.size());
  for (size_t i = 0; i < states.size(); ++i) {
    // The mask left just the state image bits, so the shift alone gives the index; 2 is the
    // checked box.
    if ((states[i] >> 12) == 2) checked.push_back(static_cast<int>(i));
  }
  return checked;
}

BOOL CListCtrl::SetItemState(int index, UINT state, UINT mask) {
  LVITEM item{};
  item.state = state;
  item.stateMask = mask;
  return SetItemState(index, &item);
}

// A position is the index of a selected item plus one (null at the end).
POSITION CListCtrl::GetFirstSelectedItemPosition() const {
  // No selected item gives -1, and adding one turns that into the null position.
  const int first = GetNextItem(-1, LVNI_SELECTED);
  return reinterpret_cast<POSITION>(static_cast<INT_PTR>(first + 1));
}

int CListCtrl::GetNextSelectedItem(POSITION& position) const {
  // Position 5 stands for item 4. The search for the next position starts after that item, so
  // deselecting or selecting earlier rows between calls does not disturb it, while deleting rows
  // shifts the indexes it holds.
  const int index = static_cast<int>(reinterpret_cast<INT_PTR>(position)) - 1;
  position = reinterpret_cast<POSITION>(static_cast<INT_PTR>(GetNextItem(index, LVNI_SELECTED) + 1));
  return index;
}

CImageList* CListCtrl::SetImageList(CImageList* list, int which) {
  // A null list empties the slot. Just the handle is passed on, and Destroyed frees none but the
  // list's own check box pictures, so the caller has to keep the list alive while it is in use.
  SendMessage(LVM_SETIMAGELIST, static_cast<WPARAM>(which), reinterpret_cast<LPARAM>(list ? list->m_hImageList : nullptr));
  return nullptr;  // the previous list had no CImageList of this object's knowing
}

BOOL CListCtrl::GetItemRect(int index, LPRECT rect, UINT code) const {
  // The code goes in through the rectangle itself, so rect must not be null.
  rect->left = static_cast<LONG>(code);
  return static_cast<BOOL>(SendMessage(LVM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect)));
}

BOOL CListCtrl::GetSubItemRect(int index, int subItem, int code, CRect& rect) const {
  // Sub-item and code go in through top and left, as the LVM_GETSUBITEMRECT handler reads them.
  rect.top = subItem;
  rect.left = code;
  return static_cast<BOOL>(SendMessage(LVM_GETSUBITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(static_cast<RECT*>(&rect))));
}

int CListCtrl::HitTest(CPoint point, UINT* flags) const {
  // The point is in client coordinates. Flags may be null when the caller wants just the index.
  LVHITTESTINFO info{point, 0, -1, 0};
  const int index = HitTest(&info);
  if (flags) *flags = info.flags;
  return index;
}

BOOL CListCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // A message-map entry of the subclass (ON_WM_DRAWITEM_REFLECT...) comes first, then the virtual functions.
  if (CWnd::OnChildNotify(message, wParam, lParam, result)) return TRUE;
  // Messages for owner drawing that the parent received come back here and end in the two virtual
  // functions; others are left to the caller by returning FALSE.
  if (message == WM_DRAWITEM) {
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
  } else if (message == WM_MEASUREITEM) {
    MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
  } else {
    return FALSE;
  }
  if (result) *result = TRUE;
  return TRUE;
}
