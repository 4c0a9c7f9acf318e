// The "SysTreeView32" class, painted through WM_PAINT. Items are nodes owned by the control; an HTREEITEM is the
// node's address, checked against the control's own set before use, so a stale handle is refused, not followed.
#include "platform/ui/treectrl.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui/behaviours.h"
#include "platform/ui/gdi_qt.h"
#include "platform/ui/native.h"

// The tree's links are plain pointers; the control's node map owns the memory. state holds the
// TVIS_ bits and, in bits 12 to 15, the number of the state picture, which serves as the check
// mark.
struct _TREEITEM {
  std::wstring text;
  int image = 0;
  int selectedImage = 0;
  LPARAM data = 0;
  UINT state = 0;
  _TREEITEM* parent = nullptr;
  std::vector<_TREEITEM*> children;
};

namespace ui {
namespace {

constexpr int kIndent = 19;
constexpr int kCheckWidth = 16;
constexpr int kDragDistance = 4;  // pixels a press must move before it becomes a drag

// Messages reach DefProc, which hands them to a method that changes the nodes, tells the parent
// and invalidates the window. A notification may make the parent delete items or change the
// selection in the middle of an operation, so a pointer kept across one can be dead; Select and
// Expand check theirs again with Find. Rows are not cached: Rows() walks the expanded items
// whenever positions are needed, and m_top is the index of the first one shown.
class TreeViewBehaviour : public Behaviour {
 public:
  LRESULT DefProc(WindowState& state, UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      case TVM_INSERTITEM:
        return reinterpret_cast<LRESULT>(lParam ? Insert(state, *reinterpret_cast<const TVINSERTSTRUCT*>(lParam)) : nullptr);
      case TVM_DELETEITEM:
        return Delete(state, reinterpret_cast<HTREEITEM>(lParam));
      case TVM_GETCOUNT:
        return static_cast<LRESULT>(m_nodes.size());
      case TVM_GETITEM:
        return lParam ? GetItem(*reinterpret_cast<TVITEM*>(lParam)) : FALSE;
      case TVM_SETITEM:
        return lParam ? SetItem(state, *reinterpret_cast<const TVITEM*>(lParam)) : FALSE;
      case TVM_GETNEXTITEM:
        return reinterpret_cast<LRESULT>(Next(reinterpret_cast<HTREEITEM>(lParam), static_cast<UINT>(wParam)));
      case TVM_SELECTITEM:
        if (wParam == TVGN_DROPHILITE) return SelectDropTarget(state, reinterpret_cast<HTREEITEM>(lParam));
        return wParam == TVGN_CARET ? Select(state, reinterpret_cast<HTREEITEM>(lParam), TVC_UNKNOWN) : FALSE;
      case TVM_CREATEDRAGIMAGE:
        return reinterpret_cast<LRESULT>(DragImage(state, reinterpret_cast<HTREEITEM>(lParam)));
      case TVM_SETITEMHEIGHT: {
        const int old = m_itemHeight;
        // Read as signed: -1, like 0, goes back to the measured height.
        m_fixedHeight = static_cast<int>(static_cast<short>(LOWORD(wParam)));
        Measure(state);
        return old;
      }
      case TVM_GETITEMHEIGHT:
        return m_itemHeight;
      case TVM_SETBKCOLOR:
      case TVM_SETTEXTCOLOR: {
        COLORREF& slot = message == TVM_SETBKCOLOR ? m_backColor : m_textColor;
        const COLORREF old = slot;
        slot = static_cast<COLORREF>(lParam);
        Redraw(state);
        return static_cast<LRESULT>(old);
      }
      case TVM_GETBKCOLOR:
        return static_cast<LRESULT>(m_backColor);
      case TVM_GETTEXTCOLOR:
        return static_cast<LRESULT>(m_textColor);
      case TVM_EXPAND:
        // The mask keeps the collapse, expand and toggle codes and drops further flag bits.
        return Expand(state, reinterpret_cast<HTREEITEM>(lParam), static_cast<UINT>(wParam) & TVE_TOGGLE);
      case TVM_ENSUREVISIBLE:
        return EnsureVisible(state, reinterpret_cast<HTREEITEM>(lParam));
      case TVM_GETITEMRECT: {
        auto* rect = reinterpret_cast<RECT*>(lParam);
        // The caller put the item's handle in the first bytes of the rectangle; it is read before
        // ItemRect writes the result over it.
        return rect ? ItemRect(*reinterpret_cast<HTREEITEM*>(rect), wParam != 0, rect) : FALSE;
      }
      case TVM_HITTEST:
        return reinterpret_cast<LRESULT>(lParam ? HitTest(state, *reinterpret_cast<TVHITTESTINFO*>(lParam)) : nullptr);
      case TVM_GETIMAGELIST:
        return reinterpret_cast<LRESULT>(wParam == TVSIL_STATE ? m_stateImages : m_images);
      case TVM_SETIMAGELIST: {
        // The lists are borrowed: the old handle goes back to the caller and nothing here destroys
        // it.
        HIMAGELIST& slot = wParam == TVSIL_STATE ? m_stateImages : m_images;
        HIMAGELIST old = slot;
        slot = reinterpret_cast<HIMAGELIST>(lParam);
        Measure(state);
        return reinterpret_cast<LRESULT>(old);
      }
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
        Press(state, message == WM_RBUTTONDOWN, PointOf(lParam));
        return 0;
      case WM_MOUSEMOVE:
        if (m_pressed == 1 && (wParam & MK_LBUTTON)) MaybeBeginDrag(state, PointOf(lParam));
        return 0;
      case WM_LBUTTONUP:
      case WM_RBUTTONUP:
        m_dragFrom = nullptr;
        // 1 is a left press and 2 a right one. A release without its own press here, or after a
        // drag began, sends no click.
        if (m_pressed == (message == WM_RBUTTONUP ? 2 : 1)) {
          m_pressed = 0;
          NotifyCode(state, message == WM_RBUTTONUP ? NM_RCLICK : NM_CLICK);
        }
        return 0;
      case WM_LBUTTONDBLCLK: {
        TVHITTESTINFO hit{PointOf(lParam), 0, nullptr};
        if (HitTest(state, hit) && (hit.flags & (TVHT_ONITEMLABEL | TVHT_ONITEMICON))) Expand(state, hit.hItem, TVE_TOGGLE);
        NotifyCode(state, NM_DBLCLK);
        return 0;
      }
      case WM_MOUSEWHEEL:
        // One notch is 120: away from the user gives -120 / 120 * 3 = -3, three rows up.
        Scroll(state, -static_cast<short>(HIWORD(wParam)) / WHEEL_DELTA * 3);
        return 0;
      case WM_KEYDOWN:
        Key(state, static_cast<UINT>(wParam));
        return 0;
      case WM_SETFOCUS:
      case WM_KILLFOCUS:
        m_focused = message == WM_SETFOCUS;
        NotifyCode(state, m_focused ? NM_SETFOCUS : NM_KILLFOCUS);
        Redraw(state);
        return 0;
      case WM_GETDLGCODE:
        // Makes a dialog leave the arrow keys and characters to the tree instead of moving the
        // focus with them.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
      case WM_SIZE:
        // A scroll by nothing clamps m_top again, since a taller window may show more rows than
        // remain below it.
        Scroll(state, 0);
        return PlainDefWindowProc(state, message, wParam, lParam);
      case WM_ERASEBKGND: {
        RECT client{0, 0, state.rect.width(), state.rect.height()};
        HBRUSH brush = CreateSolidBrush(BackColor());
        FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
        DeleteObject(brush);
        return 1;
      }
      case WM_PAINT:
        Paint(state);
        return 0;
      default:
        return PlainDefWindowProc(state, message, wParam, lParam);
    }
  }

  void Created(WindowState& state) override {
    // PartsOf gets no window state and finds it through this handle.
    m_hwnd = state.hwnd;
    Measure(state);
  }
  void FontChanged(WindowState& state) override { Measure(state); }
  void StyleChanged(WindowState& state, DWORD) override {
    // Checkboxes may have just been turned on: items without a state picture start unchecked,
    // others keep theirs.
    for (auto& [raw, node] : m_nodes) ApplyCheckState(state, node.get());
    Redraw(state);
  }
  void EnableChanged(WindowState& state) override { Redraw(state); }

 private:
  using Node = _TREEITEM;

  static POINT PointOf(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }
  void Redraw(WindowState& state) { InvalidateRect(state.hwnd, nullptr, TRUE); }
  bool Checkboxes(const WindowState& state) const { return state.style & TVS_CHECKBOXES; }

  // Compares the address as a key and does not read through it, so the handle of a deleted item
  // can be passed in.
  Node* Find(HTREEITEM item) const {
    const auto found = m_nodes.find(static_cast<const Node*>(item));
    return found != m_nodes.end() ? found->second.get() : nullptr;
  }

  std::vector<Node*>& Siblings(Node* parent) { return parent ? parent->children : m_roots; }

  COLORREF BackColor() const { return m_backColor == CLR_NONE ? GetSysColor(COLOR_WINDOW) : m_backColor; }
  COLORREF TextColor() const { return m_textColor == CLR_NONE ? GetSysColor(COLOR_WINDOWTEXT) : m_textColor; }

  void Measure(WindowState& state) {
    if (m_fixedHeight > 0) {
      m_itemHeight = m_fixedHeight;
      Redraw(state);
      return;
    }
    // The tallest of the parts wins: a font 15 high gives 19, a picture 32 high raises it to 34.
    m_itemHeight = QFontMetrics(ControlFont(state)).height() + 4;
    int cx = 0, cy = 0;
    if (ImageList_GetIconSize(m_images, &cx, &cy)) m_itemHeight = std::max(m_itemHeight, cy + 2);
    if (Checkboxes(state)) m_itemHeight = std::max(m_itemHeight, kCheckWidth);
    Redraw(state);
  }

  // State picture 1 is the unchecked box and 2 the checked one; 0 means none has been given yet.
  void ApplyCheckState(const WindowState& state, Node* node) {
    if (Checkboxes(state) && (node->state & TVIS_STATEIMAGEMASK) == 0) node->state |= INDEXTOSTATEIMAGEMASK(1);
  }

  // ---------------------------------------------------------------------------------------------------------
  // Items.

  HTREEITEM Insert(WindowState& state, const TVINSERTSTRUCT& insert) {
    // An unknown parent refuses the item; null and TVI_ROOT both mean the top level.
    Node* parent = nullptr;
    if (insert.hParent && insert.hParent != TVI_ROOT) {
      parent = Find(insert.hParent);
      if (!parent) return nullptr;
    }
    auto node = std::make_unique<Node>();
    // Must precede ApplyCheckState, so that a check mark given by the caller is kept, and the
    // sorted insert, which compares the new text.
    Apply(*node, insert.item);
    node->parent = parent;
    ApplyCheckState(state, node.get());
    auto& siblings = Siblings(parent);
    auto at = siblings.end();
    if (insert.hInsertAfter == TVI_FIRST) {
      at = siblings.begin();
    } else if (insert.hInsertAfter == TVI_SORT) {
      // Goes before the first sibling with a greater text, ignoring case: "banana" lands between
      // "Apple" and "Cherry". An equal text goes after the ones already there. The siblings are
      // assumed to be in order already.
      at = std::find_if(siblings.begin(), siblings.end(), [&](Node* n) {
        return QString::fromStdWString(n->text).compare(QString::fromStdWString(node->text), Qt::CaseInsensitive) > 0;
      });
    } else if (insert.hInsertAfter && insert.hInsertAfter != TVI_LAST) {
      auto after = std::find(siblings.begin(), siblings.end(), insert.hInsertAfter);
      // An unknown neighbour leaves the item at the end.
      if (after != siblings.end()) at = after + 1;
    }
    Node* raw = node.get();
    siblings.insert(at, raw);
    // Ownership moves, but the node stays where it is on the heap, so raw remains its address and
    // handle for life.
    m_nodes.emplace(raw, std::move(node));
    Redraw(state);
    return raw;
  }

  static void Apply(Node& node, const TVITEM& item) {
    if (item.mask & TVIF_TEXT) node.text = item.pszText ? item.pszText : L"";
    if (item.mask & TVIF_IMAGE) node.image = item.iImage;
    if (item.mask & TVIF_SELECTEDIMAGE) node.selectedImage = item.iSelectedImage;
    if (item.mask & TVIF_PARAM) node.data = item.lParam;
    // Replaces just the bits in stateMask: 0x1020 with mask 0xF000 and state 0x2000 becomes
    // 0x2020.
    if (item.mask & TVIF_STATE) node.state = (node.state & ~item.stateMask) | (item.state & item.stateMask);
  }

  BOOL GetItem(TVITEM& item) const {
    const Node* node = Find(item.hItem);
    if (!node) return FALSE;
    if ((item.mask & TVIF_TEXT) && item.pszText && item.cchTextMax > 0) {
      // cchTextMax counts the terminator, so a buffer of 256 takes 255 characters and a longer
      // text is cut.
      const size_t n = std::min(node->text.size(), static_cast<size_t>(item.cchTextMax - 1));
      std::copy_n(node->text.c_str(), n, item.pszText);
      item.pszText[n] = 0;
    }
    if (item.mask & TVIF_IMAGE) item.iImage = node->image;
    if (item.mask & TVIF_SELECTEDIMAGE) item.iSelectedImage = node->selectedImage;
    if (item.mask & TVIF_PARAM) item.lParam = node->data;
    if (item.mask & TVIF_STATE) item.state = node->state & item.stateMask;
    if (item.mask & TVIF_CHILDREN) item.cChildren = node->children.empty() ? 0 : 1;
    return TRUE;
  }

  BOOL SetItem(WindowState& state, const TVITEM& item) {
    Node* node = Find(item.hItem);
    if (!node) return FALSE;
    TVITEM change = item;
    change.stateMask &= ~static_cast<UINT>(TVIS_SELECTED | TVIS_EXPANDED);  // through selection and expansion
    Apply(*node, change);
    // Tested on the caller's item, as change has lost this bit. Expand may be refused by the
    // parent or find no children; SetItem still returns TRUE. The parent may also delete the node
    // here, so it is not touched afterwards.
    if ((item.mask & TVIF_STATE) && (item.stateMask & TVIS_EXPANDED)) {
      Expand(state, item.hItem, (item.state & TVIS_EXPANDED) ? TVE_EXPAND : TVE_COLLAPSE);
    }
    Redraw(state);
    return TRUE;
  }

  BOOL Delete(WindowState& state, HTREEITEM item) {
    if (item == TVI_ROOT || item == nullptr) {
      // A copy, because DeleteNode takes each root out of m_roots while the loop runs.
      auto roots = m_roots;
      for (Node* root : roots) DeleteNode(state, root);
    } else {
      Node* node = Find(item);
      if (!node) return FALSE;
      DeleteNode(state, node);
    }
    Scroll(state, 0);
    Redraw(state);
    return TRUE;
  }

  void DeleteNode(WindowState& state, Node* node) {
    // Children go first, while their parent still exists to be unlinked from; the copy is needed
    // because each call shortens node->children.
    auto children = node->children;
    for (Node* child : children) DeleteNode(state, child);
    if (m_selected == node) m_selected = nullptr;
    if (m_dropTarget == node) m_dropTarget = nullptr;
    if (m_dragFrom == node) m_dragFrom = nullptr;
    // The item is still in the map while the parent is told, so the handler can read it and free
    // what its data points to. The control's own pointers to it are already cleared.
    NMTREEVIEW notice{};
    notice.hdr.code = TVN_DELETEITEM;
    notice.itemOld = Describe(node);
    NotifyParent(state, notice.hdr);
    std::erase(Siblings(node->parent), node);
    // Frees the node, so it comes last: the line above still reads its parent.
    m_nodes.erase(node);
  }

  static TVITEM Describe(const Node* node) {
    TVITEM item{};
    if (!node) return item;
    item.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
    item.hItem = const_cast<Node*>(node);
    item.state = node->state;
    item.lParam = node->data;
    return item;
  }

  HTREEITEM Next(HTREEITEM item, UINT code) {
    // A stale handle becomes null here. The first cases do not need an item; TVGN_CHILD takes null
    // or TVI_ROOT as the top level; the rest need a live one.
    Node* node = item ? Find(item) : nullptr;
    switch (code) {
      case TVGN_ROOT:
        return m_roots.empty() ? nullptr : m_roots.front();
      case TVGN_CARET:
        return m_selected;
      case TVGN_DROPHILITE:
        return m_dropTarget;
      case TVGN_FIRSTVISIBLE: {
        auto rows = Rows();
        return m_top < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(m_top)] : nullptr;
      }
      case TVGN_CHILD:
        if (item == TVI_ROOT || !item) return m_roots.empty() ? nullptr : m_roots.front();
        return node && !node->children.empty() ? node->children.front() : nullptr;
      default:
        break;
    }
    if (!node) return nullptr;
    switch (code) {
      case TVGN_PARENT:
        return node->parent;
      case TVGN_NEXT:
      case TVGN_PREVIOUS: {
        auto& siblings = Siblings(node->parent);
        auto at = std::find(siblings.begin(), siblings.end(), node);
        if (code == TVGN_NEXT) return at + 1 < siblings.end() ? *(at + 1) : nullptr;
        return at != siblings.begin() ? *(at - 1) : nullptr;
      }
      case TVGN_NEXTVISIBLE:
      case TVGN_PREVIOUSVISIBLE: {
        auto rows = Rows();
        auto at = std::find(rows.begin(), rows.end(), node);
        // An item hidden under a collapsed ancestor has no visible neighbours.
        if (at == rows.end()) return nullptr;
        if (code == TVGN_NEXTVISIBLE) return at + 1 < rows.end() ? *(at + 1) : nullptr;
        return at != rows.begin() ? *(at - 1) : nullptr;
      }
      default:
        return nullptr;
    }
  }

  // ---------------------------------------------------------------------------------------------------------
  // Selection and expansion.

  BOOL Select(WindowState& state, HTREEITEM item, UINT action) {
    // A null item clears the selection; an unknown one is refused. Choosing the selected item
    // again succeeds without notifying.
    Node* node = item ? Find(item) : nullptr;
    if (item && !node) return FALSE;
    if (node == m_selected) return TRUE;
    NMTREEVIEW notice{};
    notice.action = action;
    notice.itemOld = Describe(m_selected);
    notice.itemNew = Describe(node);
    notice.hdr.code = TVN_SELCHANGING;
    if (NotifyParent(state, notice.hdr)) return FALSE;
    if (m_selected && Find(m_selected)) m_selected->state &= ~static_cast<UINT>(TVIS_SELECTED);
    // The handler may have deleted the item meant to be selected; then nothing is.
    m_selected = node && Find(node) ? node : nullptr;
    if (m_selected) {
      m_selected->state |= TVIS_SELECTED;
      // Opens the ancestors directly, without TVN_ITEMEXPANDING, so the parent cannot refuse and
      // EnsureVisible finds the item among the rows.
      for (Node* up = m_selected->parent; up; up = up->parent) up->state |= TVIS_EXPANDED;
      EnsureVisible(state, m_selected);
    }
    // Described again so that the parent sees the new state bits, TVIS_SELECTED among them.
    notice.itemNew = Describe(m_selected);
    notice.hdr.code = TVN_SELCHANGED;
    NotifyParent(state, notice.hdr);
    Redraw(state);
    return TRUE;
  }

  // The drop target is drawn highlighted like the selection; null clears it.
  BOOL SelectDropTarget(WindowState& state, HTREEITEM item) {
    // Keeps the highlight on at most one item and sends no notification; the selection is
    // untouched.
    Node* node = item ? Find(item) : nullptr;
    if (item && !node) return FALSE;
    if (m_dropTarget) m_dropTarget->state &= ~static_cast<UINT>(TVIS_DROPHILITED);
    m_dropTarget = node;
    if (node) node->state |= TVIS_DROPHILITED;
    Redraw(state);
    return TRUE;
  }

  BOOL Expand(WindowState& state, HTREEITEM item, UINT code) {
    Node* node = Find(item);
    if (!node) return FALSE;
    const bool expanded = node->state & TVIS_EXPANDED;
    const bool expand = code == TVE_TOGGLE ? !expanded : code == TVE_EXPAND;
    // No change, or nothing to open, counts as failure and sends no notification.
    if (expand == expanded || (expand && node->children.empty())) return FALSE;
    NMTREEVIEW notice{};
    notice.action = expand ? TVE_EXPAND : TVE_COLLAPSE;
    notice.itemNew = Describe(node);
    notice.hdr.code = TVN_ITEMEXPANDING;
    // The parent may refuse by a non-zero answer, or delete the item while handling this.
    if (NotifyParent(state, notice.hdr) || !Find(node)) return FALSE;
    node->state = expand ? (node->state | TVIS_EXPANDED) : (node->state & ~static_cast<UINT>(TVIS_EXPANDED));
    // Collapsing over the selection moves it to the collapsed item.
    if (!expand && m_selected && IsBelow(m_selected, node)) Select(state, node, TVC_UNKNOWN);
    notice.itemNew = Describe(node);
    notice.hdr.code = TVN_ITEMEXPANDED;
    NotifyParent(state, notice.hdr);
    Scroll(state, 0);
    Redraw(state);
    return TRUE;
  }

  static bool IsBelow(const Node* node, const Node* ancestor) {
    // Starts at the parent, so a node is not below itself and collapsing the selected item leaves
    // it selected.
    for (const Node* up = node->parent; up; up = up->parent) {
      if (up == ancestor) return true;
    }
    return false;
  }

  // ---------------------------------------------------------------------------------------------------------
  // Layout: the rows are the items whose ancestors are all expanded.

  void CollectRows(const std::vector<Node*>& nodes, std::vector<Node*>& rows) const {
    // Depth first, each item ahead of its children, which is the order down the screen. An open
    // root with two childless children and a closed root after it give four rows; closing the
    // first leaves two.
    for (Node* node : nodes) {
      rows.push_back(node);
      if (node->state & TVIS_EXPANDED) CollectRows(node->children, rows);
    }
  }

  std::vector<Node*> Rows() const {
    std::vector<Node*> rows;
    CollectRows(m_roots, rows);
    return rows;
  }

  // Counts whole rows and at least one: 100 pixels at 19 a row make 5.
  int PerPage(const WindowState& state) const { return m_itemHeight > 0 ? std::max(1, state.rect.height() / m_itemHeight) : 1; }

  void Scroll(WindowState& state, int rows) {
    const int old = m_top;
    const int count = static_cast<int>(Rows().size());
    // The last page stays full: 20 rows at 5 a page let m_top reach 15. With fewer rows than a
    // page it is 0.
    m_top = std::clamp(m_top + rows, 0, std::max(0, count - PerPage(state)));
    if (old != m_top) Redraw(state);
  }

  BOOL EnsureVisible(WindowState& state, HTREEITEM item) {
    Node* node = Find(item);
    if (!node) return FALSE;
    for (Node* up = node->parent; up; up = up->parent) {
      if (!(up->state & TVIS_EXPANDED)) Expand(state, up, TVE_EXPAND);
    }
    auto rows = Rows();
    const int index = static_cast<int>(std::find(rows.begin(), rows.end(), node) - rows.begin());
    // Moves as little as possible: a row above the window becomes the first, one below it the
    // last. With m_top 0 and 5 a page, row 7 scrolls by 7 - 4 = 3, so rows 3 to 7 show.
    if (index < m_top) Scroll(state, index - m_top);
    else if (index >= m_top + PerPage(state)) Scroll(state, index - (m_top + PerPage(state) - 1));
    return TRUE;
  }

  int Level(const Node* node) const {
    int level = 0;
    for (const Node* up = node->parent; up; up = up->parent) ++level;
    return level;
  }

  // Client rectangles of one row, sharing its top and bottom. From left to right come button,
  // check, icon and text; row spans the window's width.
  struct RowParts {
    RECT row, button, check, icon, text;
  };

  int TextWidth(const WindowState& state, const Node* node) const {
    // The 6 is 3 pixels on either side of the text; DrawRow and DragImage start it 3 pixels in.
    return QFontMetrics(ControlFont(state)).horizontalAdvance(QString::fromStdWString(node->text)) + 6;
  }

  bool PartsOf(const Node* node, RowParts& parts) const {
    // False for an item under a collapsed ancestor. A row scrolled off the top gets a negative top
    // rather than a failure.
    auto rows = Rows();
    auto at = std::find(rows.begin(), rows.end(), node);
    if (at == rows.end()) return false;
    const int top = (static_cast<int>(at - rows.begin()) - m_top) * m_itemHeight;
    const int bottom = top + m_itemHeight;
    const WindowState* state = FindWindowState(m_hwnd);
    const bool atRoot = state && (state->style & TVS_LINESATROOT);
    // x is the right edge of the button column. A child of a root with TVS_LINESATROOT gives 2 *
    // 19 = 38: button 19 to 38, check 38 to 54, a 16-pixel icon 54 to 72, then the text. Without
    // that style a root's button falls left of the window.
    int x = (Level(node) + (atRoot ? 1 : 0)) * kIndent;
    parts.row = RECT{0, top, state ? state->rect.width() : 0, bottom};
    parts.button = RECT{x - kIndent, top, x, bottom};
    const int checkWidth = state && (state->style & TVS_CHECKBOXES) ? kCheckWidth : 0;
    parts.check = RECT{x, top, x + checkWidth, bottom};
    x += checkWidth;
    int cx = 0, cy = 0;
    ImageList_GetIconSize(m_images, &cx, &cy);
    parts.icon = RECT{x, top, x + cx + (cx ? 2 : 0), bottom};
    x = parts.icon.right;
    parts.text = RECT{x, top, x + (state ? TextWidth(*state, node) : 0), bottom};
    return true;
  }

  BOOL ItemRect(HTREEITEM item, bool textOnly, RECT* out) {
    Node* node = Find(item);
    RowParts parts;
    if (!node || !PartsOf(node, parts)) return FALSE;
    *out = textOnly ? parts.text : parts.row;
    return TRUE;
  }

  // A point outside the client area hits no item, whatever row its height meets: a caller that asks with the
  // cursor over another window (a video pane beside the tree) gets none.
  HTREEITEM HitTest(const WindowState& state, TVHITTESTINFO& info) const {
    info.hItem = nullptr;
    info.flags = TVHT_NOWHERE;
    UINT outside = 0;
    if (info.pt.y < 0) outside |= TVHT_ABOVE;
    if (info.pt.y >= state.rect.height()) outside |= TVHT_BELOW;
    if (info.pt.x < 0) outside |= TVHT_TOLEFT;
    if (info.pt.x >= state.rect.width()) outside |= TVHT_TORIGHT;
    if (outside != 0) {
      info.flags = outside;
      return nullptr;
    }
    if (m_itemHeight <= 0) return nullptr;
    auto rows = Rows();
    // With m_top 3 and a height of 19, a point at y 40 meets row 3 + 2 = 5.
    const int index = m_top + info.pt.y / m_itemHeight;
    if (index >= static_cast<int>(rows.size())) return nullptr;
    Node* node = rows[static_cast<size_t>(index)];
    RowParts parts;
    PartsOf(node, parts);
    const POINT p = info.pt;
    // Parts that are absent, such as the check without its style, are empty rectangles and hold no
    // point. Space beside the parts still returns the item, with an indent or right-hand flag.
    if (PtInRect(&parts.check, p)) info.flags = TVHT_ONITEMSTATEICON;
    else if (PtInRect(&parts.icon, p)) info.flags = TVHT_ONITEMICON;
    else if (PtInRect(&parts.text, p)) info.flags = TVHT_ONITEMLABEL;
    else if (PtInRect(&parts.button, p)) info.flags = TVHT_ONITEMBUTTON;
    else info.flags = p.x < parts.button.left ? TVHT_ONITEMINDENT : TVHT_ONITEMRIGHT;
    info.hItem = node;
    return node;
  }

  // ---------------------------------------------------------------------------------------------------------
  // Input.

  void NotifyCode(WindowState& state, UINT code) {
    NMHDR notice{nullptr, 0, code};
    NotifyParent(state, notice);
  }

  void ToggleCheck(WindowState& state, Node* node) {
    const UINT image = (node->state & TVIS_STATEIMAGEMASK) >> 12;
    // Only 2 counts as checked, so a state picture of 0 or 3 turns to 2. The parent is not
    // notified.
    node->state = (node->state & ~static_cast<UINT>(TVIS_STATEIMAGEMASK)) | INDEXTOSTATEIMAGEMASK(image == 2 ? 1 : 2);
    Redraw(state);
  }

  void Press(WindowState& state, bool right, POINT point) {
    m_hwnd = state.hwnd;
    SetFocus(state.hwnd);
    // Taking the focus notifies the parent, whose handler may destroy the window.
    if (!FindWindowState(m_hwnd)) return;
    // Set before the hit test, so a press on empty space also ends in a click notification.
    m_pressed = right ? 2 : 1;
    TVHITTESTINFO hit{point, 0, nullptr};
    Node* node = static_cast<Node*>(HitTest(state, hit));
    if (!node) return;
    if (right) return;  // the platform shows a drop highlight, not a new selection, on a right click
    if (hit.flags == TVHT_ONITEMBUTTON) {
      Expand(state, node, TVE_TOGGLE);
    } else if (hit.flags == TVHT_ONITEMSTATEICON && Checkboxes(state)) {
      ToggleCheck(state, node);
    } else if (hit.flags & (TVHT_ONITEMLABEL | TVHT_ONITEMICON)) {
      // A refused selection, or an item deleted by its handler, leaves nothing to drag. An item
      // selected already passes, so it can be dragged too.
      if (!Select(state, node, TVC_BYMOUSE) || !Find(node)) return;
      m_dragFrom = node;
      m_dragStart = point;
    }
  }

  // A press on an item that moves further than the drag distance starts a drag: the parent is told
  // TVN_BEGINDRAG (unless the style forbids it) and the press no longer ends in a click.
  void MaybeBeginDrag(WindowState& state, POINT point) {
    if (!m_dragFrom || !Find(m_dragFrom)) return;
    // Up to 4 pixels on both axes is still a click; 5 on either one is a drag.
    if (std::abs(point.x - m_dragStart.x) <= kDragDistance && std::abs(point.y - m_dragStart.y) <= kDragDistance) return;
    Node* node = m_dragFrom;
    // Cleared before the parent is told, so moves that arrive while it handles the drag cannot
    // start a second one.
    m_dragFrom = nullptr;
    m_pressed = 0;
    if (state.style & TVS_DISABLEDRAGDROP) return;
    NMTREEVIEW notice{};
    notice.hdr.code = TVN_BEGINDRAG;
    notice.action = 0;
    notice.itemNew = Describe(node);
    notice.itemNew.mask |= TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    notice.itemNew.iImage = node->image;
    notice.itemNew.iSelectedImage = node->selectedImage;
    notice.ptDrag = m_dragStart;
    NotifyParent(state, notice.hdr);
  }

  // The drag picture of an item: its icon and its text on the tree's background, one picture in a new list
  // that the caller destroys.
  HIMAGELIST DragImage(WindowState& state, HTREEITEM item) {
    Node* node = Find(item);
    if (!node) return nullptr;
    int cx = 0, cy = 0;
    ImageList_GetIconSize(m_images, &cx, &cy);
    // The same widths as in PartsOf: the picture, 2 pixels when there is one, then the text with
    // its margins.
    const int width = cx + (cx ? 2 : 0) + TextWidth(state, node);
    const int height = m_itemHeight;
    HIMAGELIST list = ImageList_Create(width, height, ILC_COLOR32, 1, 1);
    if (!list) return nullptr;
    HDC screen = GetDC(nullptr);
    HDC hdc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    HGDIOBJ oldBitmap = SelectObject(hdc, bitmap);
    SelectObject(hdc, state.font ? reinterpret_cast<HGDIOBJ>(state.font) : GetStockObject(DEFAULT_GUI_FONT));
    RECT all{0, 0, width, height};
    HBRUSH brush = CreateSolidBrush(BackColor());
    FillRect(hdc, &all, brush);
    DeleteObject(brush);
    if (m_images) ImageList_Draw(m_images, node->image, hdc, 0, (height - cy) / 2, ILD_TRANSPARENT);
    SetBkMode(hdc, TRANSPARENT);
    ::SetTextColor(hdc, TextColor());
    RECT text{cx + (cx ? 2 : 0) + 3, 0, width, height};
    DrawText(hdc, node->text.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    // A bitmap still selected into a DC cannot be handed to an image list, so it is taken out
    // first.
    SelectObject(hdc, oldBitmap);
    DeleteDC(hdc);
    ImageList_Add(list, bitmap, nullptr);
    // ImageList_Add copies the pixels, so the bitmap is still ours to delete.
    DeleteObject(bitmap);
    return list;
  }

  void Key(WindowState& state, UINT key) {
    auto rows = Rows();
    if (rows.empty()) return;
    auto at = std::find(rows.begin(), rows.end(), m_selected);
    // With nothing selected the index is -1, and both Up, max(0, -2), and Down, min(last, 0), go
    // to the first row.
    const int index = at == rows.end() ? -1 : static_cast<int>(at - rows.begin());
    Node* target = nullptr;
    switch (key) {
      case VK_UP: target = rows[static_cast<size_t>(std::max(0, index - 1))]; break;
      case VK_DOWN: target = rows[static_cast<size_t>(std::min<int>(static_cast<int>(rows.size()) - 1, index + 1))]; break;
      case VK_HOME: target = rows.front(); break;
      case VK_END: target = rows.back(); break;
      case VK_RIGHT:
        if (m_selected) Expand(state, m_selected, TVE_EXPAND);
        return;
      case VK_LEFT:
        if (m_selected && (m_selected->state & TVIS_EXPANDED)) Expand(state, m_selected, TVE_COLLAPSE);
        else if (m_selected && m_selected->parent) Select(state, m_selected->parent, TVC_BYKEYBOARD);
        return;
      case VK_SPACE:
        if (m_selected && Checkboxes(state)) ToggleCheck(state, m_selected);
        return;
      default:
        return;
    }
    // At either end of the list the target can be the selected item itself, and Select then
    // returns without notifying.
    Select(state, target, TVC_BYKEYBOARD);
  }

  // ---------------------------------------------------------------------------------------------------------
  // Painting.

  void Paint(WindowState& state) {
    m_hwnd = state.hwnd;
    PAINTSTRUCT paint;
    HDC hdc = BeginPaint(state.hwnd, &paint);
    if (hdc) Draw(state, hdc);
    EndPaint(state.hwnd, &paint);
  }

  LRESULT CustomDraw(WindowState& state, NMTVCUSTOMDRAW& draw) { return NotifyParent(state, draw.nmcd.hdr); }

  void Draw(WindowState& state, HDC hdc) {
    SelectObject(hdc, state.font ? reinterpret_cast<HGDIOBJ>(state.font) : GetStockObject(DEFAULT_GUI_FONT));
    NMTVCUSTOMDRAW draw{};
    draw.nmcd.hdr.code = NM_CUSTOMDRAW;
    draw.nmcd.dwDrawStage = CDDS_PREPAINT;
    draw.nmcd.hdc = hdc;
    draw.nmcd.rc = RECT{0, 0, state.rect.width(), state.rect.height()};
    // The parent's answer steers the rest: it may take over the whole painting, ask to be told of
    // each item, or ask for a last call once the rows are drawn.
    const LRESULT global = CustomDraw(state, draw);
    if (global & CDRF_SKIPDEFAULT) return;
    const auto rows = Rows();
    // The whole rows and a last one cut by the bottom edge, none that starts below it.
    const int shown = m_itemHeight > 0 ? (state.rect.height() + m_itemHeight - 1) / m_itemHeight : 1;
    // Unlike PerPage this counts a cut row: 100 pixels at 19 give (100 + 18) / 19 = 6.
    const int last = std::min<int>(static_cast<int>(rows.size()), m_top + std::max(1, shown));
    for (int i = m_top; i < last; ++i) {
      if (!Find(rows[static_cast<size_t>(i)])) break;  // the parent deleted items while drawing
      DrawRow(state, hdc, rows[static_cast<size_t>(i)], global);
    }
    if (global & CDRF_NOTIFYPOSTPAINT) {
      draw.nmcd.dwDrawStage = CDDS_POSTPAINT;
      CustomDraw(state, draw);
    }
  }

  void DrawRow(WindowState& state, HDC hdc, Node* node, LRESULT global) {
    RowParts parts;
    if (!PartsOf(node, parts)) return;
    const bool selected =
        (node == m_selected && (m_focused || (state.style & TVS_SHOWSELALWAYS))) || (node->state & TVIS_DROPHILITED);
    NMTVCUSTOMDRAW draw{};
    draw.nmcd.hdr.code = NM_CUSTOMDRAW;
    draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
    draw.nmcd.hdc = hdc;
    draw.nmcd.rc = parts.row;
    draw.nmcd.dwItemSpec = reinterpret_cast<DWORD_PTR>(node);
    draw.nmcd.uItemState = (selected ? CDIS_SELECTED : 0) | (node == m_selected && m_focused ? CDIS_FOCUS : 0);
    draw.nmcd.lItemlParam = node->data;
    // Defaults that the parent may overwrite in its item handler; what stands in draw afterwards
    // is used below.
    draw.clrText = selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : TextColor();
    draw.clrTextBk = selected ? GetSysColor(COLOR_HIGHLIGHT) : BackColor();
    draw.iLevel = Level(node);
    const LRESULT result = (global & CDRF_NOTIFYITEMDRAW) ? CustomDraw(state, draw) : 0;
    if (result & CDRF_SKIPDEFAULT) return;
    // A root's box needs TVS_LINESATROOT, without which its column lies left of the window.
    if (!node->children.empty() && (state.style & TVS_HASBUTTONS) && (node->parent || (state.style & TVS_LINESATROOT))) {
      DrawButton(hdc, parts.button, node->state & TVIS_EXPANDED);
    }
    if (state.style & TVS_CHECKBOXES) DrawCheck(state, hdc, parts.check, ((node->state & TVIS_STATEIMAGEMASK) >> 12) == 2);
    if (m_images) {
      int cx = 0, cy = 0;
      ImageList_GetIconSize(m_images, &cx, &cy);
      // The selected picture follows m_selected, not the highlight, so a drop target keeps its
      // normal one.
      ImageList_Draw(m_images, node == m_selected ? node->selectedImage : node->image, hdc, parts.icon.left,
                     parts.icon.top + (m_itemHeight - cy) / 2, ILD_TRANSPARENT);
    }
    if (draw.clrTextBk != CLR_NONE && draw.clrTextBk != BackColor()) {
      HBRUSH brush = CreateSolidBrush(draw.clrTextBk);
      FillRect(hdc, &parts.text, brush);
      DeleteObject(brush);
    }
    SetBkMode(hdc, TRANSPARENT);
    ::SetTextColor(hdc, state.Enabled() ? draw.clrText : GetSysColor(COLOR_GRAYTEXT));
    RECT text{parts.text.left + 3, parts.text.top, parts.text.right, parts.text.bottom};
    DrawText(hdc, node->text.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (result & CDRF_NOTIFYPOSTPAINT) {
      draw.nmcd.dwDrawStage = CDDS_ITEMPOSTPAINT;
      CustomDraw(state, draw);
    }
  }

  // A small box with a plus (collapsed) or minus (expanded).
  void DrawButton(HDC hdc, RECT area, bool expanded) {
    // The bounds are one past the last pixel: the box is 9 by 9, the minus 5 by 1, and the plus
    // adds a bar of 1 by 5. A column from 19 to 38 has its centre at 28, so the box runs from 24
    // to 33.
    const int cx = (area.left + area.right) / 2, cy = (area.top + area.bottom) / 2;
    RECT box{cx - 4, cy - 4, cx + 5, cy + 5};
    FrameRect(hdc, &box, GetSysColorBrush(COLOR_BTNSHADOW));
    RECT minus{cx - 2, cy, cx + 3, cy + 1};
    FillRect(hdc, &minus, GetSysColorBrush(COLOR_WINDOWTEXT));
    if (!expanded) {
      RECT plus{cx, cy - 2, cx + 1, cy + 3};
      FillRect(hdc, &plus, GetSysColorBrush(COLOR_WINDOWTEXT));
    }
  }

  void DrawCheck(WindowState& state, HDC hdc, RECT area, bool checked) {
    QStyleOptionButton option;
    // A 13-pixel box one pixel into its column, centred in the row: a height of 19 puts it (19 -
    // 13) / 2 = 3 down.
    option.rect = QRect(area.left + 1, area.top + (m_itemHeight - 13) / 2, 13, 13);
    option.state = (state.Enabled() ? QStyle::State_Enabled : QStyle::State_None) | (checked ? QStyle::State_On : QStyle::State_Off);
    PaintOnDc(hdc, QRectF(option.rect), [&](QPainter& painter, detail::Dc&) {
      QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter);
    });
  }

  HWND m_hwnd = nullptr;
  std::unordered_map<const Node*, std::unique_ptr<Node>> m_nodes;  // every item, by handle
  std::vector<Node*> m_roots;
  // Null or a node in m_nodes: DeleteNode clears this and the next two before it frees a node.
  Node* m_selected = nullptr;
  Node* m_dropTarget = nullptr;
  Node* m_dragFrom = nullptr;  // the item a left press landed on, until the press ends or a drag starts
  POINT m_dragStart{};
  COLORREF m_backColor = CLR_NONE;  // CLR_NONE: the system's window colours
  COLORREF m_textColor = CLR_NONE;
  int m_fixedHeight = -1;           // TVM_SETITEMHEIGHT; -1 measures from the font and pictures
  HIMAGELIST m_images = nullptr;
  // Kept for the get and set messages; DrawCheck draws the boxes without it.
  HIMAGELIST m_stateImages = nullptr;
  int m_itemHeight = 16;
  int m_top = 0;
  int m_pressed = 0;
  bool m_focused = false;
};

}  // namespace

std::unique_ptr<Behaviour> MakeTreeViewBehaviour() { return std::make_unique<TreeViewBehaviour>(); }

}  // namespace ui

IMPLEMENT_DYNAMIC(CTreeCtrl, CWnd)

BOOL CTreeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(L"SysTreeView32", L"", style, rect, parent, id);
}

HTREEITEM CTreeCtrl::InsertItem(UINT mask, LPCTSTR text, int image, int selectedImage, UINT state, UINT stateMask,
                                LPARAM data, HTREEITEM parent, HTREEITEM after) {
  TVINSERTSTRUCT insert{};
  insert.hParent = parent;
  insert.hInsertAfter = after;
  insert.item = TVITEM{mask, nullptr, state, stateMask, const_cast<LPTSTR>(text), 0, image, selectedImage, 0, data};
  return InsertItem(&insert);
}

CString CTreeCtrl::GetItemText(HTREEITEM item) const {
  // The message does not tell the text's length, so a full buffer is taken as a cut text and
  // retried at twice the size: 254 characters fit the first buffer of 256, 255 already ask for
  // 512.
  for (int size = 256;; size *= 2) {
    std::wstring buffer(static_cast<size_t>(size), L'\0');
    TVITEM info{TVIF_TEXT, item, 0, 0, buffer.data(), size, 0, 0, 0, 0};
    if (!GetItem(&info)) return CString();
    if (static_cast<int>(wcslen(buffer.c_str())) < size - 1) return CString(buffer.c_str());
  }
}

BOOL CTreeCtrl::SetItemText(HTREEITEM item, LPCTSTR text) {
  TVITEM info{TVIF_TEXT, item, 0, 0, const_cast<LPTSTR>(text), 0, 0, 0, 0, 0};
  return SetItem(&info);
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM item) const {
  TVITEM info{TVIF_PARAM, item, 0, 0, nullptr, 0, 0, 0, 0, 0};
  // Zero can mean an unknown item or data that is zero.
  return GetItem(&info) ? static_cast<DWORD_PTR>(info.lParam) : 0;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM item, DWORD_PTR data) {
  TVITEM info{TVIF_PARAM, item, 0, 0, nullptr, 0, 0, 0, 0, static_cast<LPARAM>(data)};
  return SetItem(&info);
}

UINT CTreeCtrl::GetItemState(HTREEITEM item, UINT mask) const {
  TVITEM info{TVIF_STATE, item, 0, mask, nullptr, 0, 0, 0, 0, 0};
  return GetItem(&info) ? info.state : 0;
}

BOOL CTreeCtrl::SetItemState(HTREEITEM item, UINT state, UINT mask) {
  TVITEM info{TVIF_STATE, item, state, mask, nullptr, 0, 0, 0, 0, 0};
  // The expanded bit goes through Expand, so it notifies the parent and can be refused.
  return SetItem(&info);
}

BOOL CTreeCtrl::GetItemImage(HTREEITEM item, int& image, int& selectedImage) const {
  TVITEM info{TVIF_IMAGE | TVIF_SELECTEDIMAGE, item, 0, 0, nullptr, 0, 0, 0, 0, 0};
  if (!GetItem(&info)) return FALSE;
  image = info.iImage;
  selectedImage = info.iSelectedImage;
  return TRUE;
}

BOOL CTreeCtrl::SetItemImage(HTREEITEM item, int image, int selectedImage) {
  TVITEM info{TVIF_IMAGE | TVIF_SELECTEDIMAGE, item, 0, 0, nullptr, 0, image, selectedImage, 0, 0};
  return SetItem(&info);
}

CImageList* CTreeCtrl::SetImageList(CImageList* list, int which) {
  // The control keeps the raw handle, so the list must outlive its use here; null takes the
  // pictures away.
  SendMessage(TVM_SETIMAGELIST, static_cast<WPARAM>(which), reinterpret_cast<LPARAM>(list ? list->m_hImageList : nullptr));
  return nullptr;
}

// The handle travels in the rectangle's own bytes, so rect must not be null and its contents are
// lost even when the call returns FALSE.
BOOL CTreeCtrl::GetItemRect(HTREEITEM item, LPRECT rect, BOOL textOnly) const {
  *reinterpret_cast<HTREEITEM*>(rect) = item;
  return static_cast<BOOL>(SendMessage(TVM_GETITEMRECT, textOnly, reinterpret_cast<LPARAM>(rect)));
}

CImageList* CTreeCtrl::CreateDragImage(HTREEITEM item) {
  auto list = reinterpret_cast<HIMAGELIST>(SendMessage(TVM_CREATEDRAGIMAGE, 0, reinterpret_cast<LPARAM>(item)));
  if (!list) return nullptr;
  // The new object takes over the list; the caller deletes it.
  auto* image = new CImageList;
  image->Attach(list);
  return image;
}

HTREEITEM CTreeCtrl::HitTest(CPoint point, UINT* flags) const {
  TVHITTESTINFO info{point, 0, nullptr};
  HTREEITEM item = HitTest(&info);
  if (flags) *flags = info.flags;
  return item;
}
