// The "SysTabControl32" class, painted through WM_PAINT: tabs along the top, the selected one joined to the page
// frame below.
#include "platform/ui/tabctrl.h"

#include <QFontMetrics>

#include <string>
#include <vector>

#include "platform/ui/behaviours.h"
#include "platform/ui/native.h"
#include "platform/ui/window_state.h"

namespace ui {
namespace {

// The image is an index into the image list, with -1 for none; data is the program's own value,
// handed to the parent as itemData when it draws the tab.
struct Tab {
  std::wstring text;
  int image = -1;
  LPARAM data = 0;
};

// Keeps the tabs in display order and works out their rectangles from the current font, texts and
// images whenever they are needed. Hit tests and painting both go through TabRect, so they agree
// without a stored layout that each change would have to refresh.
class TabBehaviour : public Behaviour {
 public:
  LRESULT DefProc(WindowState& state, UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      case TCM_GETITEMCOUNT:
        return static_cast<LRESULT>(m_tabs.size());
      case TCM_INSERTITEM: {
        if (!lParam) return -1;
        // An index past the end appends and a negative one inserts at the front: with three tabs,
        // 99 becomes 3 and -1 becomes 0.
        const int index = std::clamp(static_cast<int>(wParam), 0, static_cast<int>(m_tabs.size()));
        Tab tab;
        Apply(tab, *reinterpret_cast<const TCITEM*>(lParam));
        m_tabs.insert(m_tabs.begin() + index, tab);
        // Keeps the same tab selected: with tab 1 selected, an insert at 0 moves the selection to
        // 2. A selection of -1 passes through here, and the next line makes it 0, also when the
        // selected tab was deleted earlier.
        if (m_selected >= index) ++m_selected;
        if (m_selected < 0) m_selected = 0;  // the first tab added is selected
        Redraw(state);
        return index;
      }
      case TCM_DELETEITEM: {
        const int index = static_cast<int>(wParam);
        if (index < 0 || index >= static_cast<int>(m_tabs.size())) return FALSE;
        m_tabs.erase(m_tabs.begin() + index);
        // Deleting the selected tab leaves none selected and sends no notification; deleting one
        // before it shifts the index down by one.
        if (m_selected == index) m_selected = -1;
        else if (m_selected > index) --m_selected;
        Redraw(state);
        return TRUE;
      }
      case TCM_DELETEALLITEMS:
        m_tabs.clear();
        m_selected = -1;
        Redraw(state);
        return TRUE;
      case TCM_GETITEM:
        return Valid(wParam) && lParam ? Get(m_tabs[wParam], *reinterpret_cast<TCITEM*>(lParam)) : FALSE;
      case TCM_SETITEM:
        if (!Valid(wParam) || !lParam) return FALSE;
        Apply(m_tabs[wParam], *reinterpret_cast<const TCITEM*>(lParam));
        Redraw(state);
        return TRUE;
      case TCM_GETCURSEL:
        return m_selected;
      case TCM_SETCURSEL: {
        if (!Valid(wParam)) return -1;
        const int old = m_selected;
        m_selected = static_cast<int>(wParam);
        Redraw(state);
        return old;
      }
      case TCM_GETITEMRECT:
        if (!Valid(wParam) || !lParam) return FALSE;
        *reinterpret_cast<RECT*>(lParam) = TabRect(state, static_cast<int>(wParam));
        return TRUE;
      case TCM_HITTEST: {
        auto* info = reinterpret_cast<TCHITTESTINFO*>(lParam);
        if (!info) return -1;
        const int index = TabAt(state, info->pt);
        info->flags = index < 0 ? TCHT_NOWHERE : TCHT_ONITEMLABEL;
        return index;
      }
      case TCM_ADJUSTRECT: {
        auto* rect = reinterpret_cast<RECT*>(lParam);
        if (!rect) return 0;
        // With tabs 24 high, the window rectangle (0, 0, 200, 100) becomes the page (2, 26, 198,
        // 98), and a nonzero wParam turns that back again. The added 2 is the gap above the tab
        // row.
        const int top = TabHeight(state) + 2;
        if (wParam) rect->left -= 2, rect->right += 2, rect->bottom += 2, rect->top -= top;
        else rect->left += 2, rect->right -= 2, rect->bottom -= 2, rect->top += top;
        return 0;
      }
      case TCM_SETITEMSIZE: {
        const LRESULT old = MAKELONG(m_itemWidth, m_itemHeight);
        // Zero brings back the measured size. The height is used with any style, the width only
        // with TCS_FIXEDWIDTH.
        m_itemWidth = LOWORD(lParam);
        m_itemHeight = HIWORD(lParam);
        Redraw(state);
        return old;
      }
      case TCM_SETIMAGELIST:
        m_images = reinterpret_cast<HIMAGELIST>(lParam);
        Redraw(state);
        return 0;
      case TCM_GETIMAGELIST:
        return reinterpret_cast<LRESULT>(m_images);
      case WM_LBUTTONDOWN:
        Click(state, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
      case WM_ERASEBKGND:
        return 1;
      case WM_PAINT:
        Paint(state);
        return 0;
      default:
        return PlainDefWindowProc(state, message, wParam, lParam);
    }
  }

 private:
  // A negative index cast to the unsigned WPARAM becomes huge, so one comparison refuses both
  // ends.
  bool Valid(WPARAM index) const { return index < m_tabs.size(); }
  void Redraw(WindowState& state) { InvalidateRect(state.hwnd, nullptr, TRUE); }

  static void Apply(Tab& tab, const TCITEM& item) {
    // Only the fields named in the mask change, so TCM_SETITEM can replace one and keep the rest.
    if (item.mask & TCIF_TEXT) tab.text = item.pszText ? item.pszText : L"";
    if (item.mask & TCIF_IMAGE) tab.image = item.iImage;
    if (item.mask & TCIF_PARAM) tab.data = item.lParam;
  }

  static BOOL Get(const Tab& tab, TCITEM& item) {
    if ((item.mask & TCIF_TEXT) && item.pszText && item.cchTextMax > 0) {
      // One place is kept for the terminator: a buffer of 4 gets "Gen" from "General".
      const size_t n = std::min(tab.text.size(), static_cast<size_t>(item.cchTextMax - 1));
      std::copy_n(tab.text.c_str(), n, item.pszText);
      item.pszText[n] = 0;
    }
    if (item.mask & TCIF_IMAGE) item.iImage = tab.image;
    if (item.mask & TCIF_PARAM) item.lParam = tab.data;
    return TRUE;
  }

  int TabHeight(const WindowState& state) const {
    return m_itemHeight > 0 ? m_itemHeight : QFontMetrics(ControlFont(state)).height() + 8;
  }

  int TabWidth(const WindowState& state, const Tab& tab) const {
    if (m_itemWidth > 0 && (state.style & TCS_FIXEDWIDTH)) return m_itemWidth;
    int cx = 0, cy = 0;
    ImageList_GetIconSize(m_images, &cx, &cy);
    // A text 40 wide with an icon 16 wide takes 40 + 16 + 20 = 76. Draw starts 8 pixels in and
    // stops 4 short of the right edge, so its margins and these have to change together.
    return QFontMetrics(ControlFont(state)).horizontalAdvance(QString::fromStdWString(tab.text)) + 16 +
           (tab.image >= 0 && cx ? cx + 4 : 0);
  }

  RECT TabRect(const WindowState& state, int index) const {
    int left = 2;
    // Tabs stand side by side from x = 2: with widths 60 and 50, tab 1 runs from 62 to 112. The
    // index must be valid, which the callers see to.
    for (int i = 0; i < index; ++i) left += TabWidth(state, m_tabs[static_cast<size_t>(i)]);
    return RECT{left, 2, left + TabWidth(state, m_tabs[static_cast<size_t>(index)]), 2 + TabHeight(state)};
  }

  int TabAt(const WindowState& state, POINT point) const {
    for (size_t i = 0; i < m_tabs.size(); ++i) {
      const RECT rect = TabRect(state, static_cast<int>(i));
      // PtInRect leaves out the right and bottom edges, so a point on a shared border belongs to
      // the tab on the right.
      if (PtInRect(&rect, point)) return static_cast<int>(i);
    }
    return -1;
  }

  void Click(WindowState& state, POINT point) {
    const int index = TabAt(state, point);
    if (index < 0 || index == m_selected) return;
    NMHDR ask{nullptr, 0, TCN_SELCHANGING};
    if (NotifyParent(state, ask)) return;
    // The parent's handler may have destroyed the window or deleted tabs, so the window is looked
    // up again before any member is used, and then the index is checked.
    if (!FindWindowState(state.hwnd) || index >= static_cast<int>(m_tabs.size())) return;
    // Set before TCN_SELCHANGE goes out, so that a handler asking for TCM_GETCURSEL gets the new
    // tab.
    m_selected = index;
    Redraw(state);
    NMHDR told{nullptr, 0, TCN_SELCHANGE};
    // Nothing after this call touches the object, since the handler may destroy the window.
    NotifyParent(state, told);
  }

  void Paint(WindowState& state) {
    PAINTSTRUCT paint;
    HDC hdc = BeginPaint(state.hwnd, &paint);
    if (hdc) Draw(state, hdc);
    EndPaint(state.hwnd, &paint);
  }

  void Draw(WindowState& state, HDC hdc) {
    RECT client{0, 0, state.rect.width(), state.rect.height()};
    FillRect(hdc, &client, GetSysColorBrush(COLOR_BTNFACE));
    // The page frame below the tab row; a control lower than the row still shows the frame's top line.
    RECT page{0, std::max(0, std::min<int>(TabHeight(state) + 2, client.bottom - 2)), client.right, client.bottom};
    // Drawn before the tabs so that the selected one lands on top: with tabs 24 high the frame
    // starts at row 26, the other tabs end at row 25 and the selected one at row 26.
    FrameRect(hdc, &page, GetSysColorBrush(COLOR_BTNSHADOW));
    SelectObject(hdc, state.font ? reinterpret_cast<HGDIOBJ>(state.font) : GetStockObject(DEFAULT_GUI_FONT));
    HWND parent = state.IsChild() ? state.parent : state.owner;
    for (size_t i = 0; i < m_tabs.size(); ++i) {
      RECT rect = TabRect(state, static_cast<int>(i));
      const bool selected = static_cast<int>(i) == m_selected;
      if (selected) rect.bottom += 1;  // joins the page frame
      if (state.style & TCS_OWNERDRAWFIXED) {
        DRAWITEMSTRUCT dis{ODT_TAB, static_cast<UINT>(state.id), static_cast<UINT>(i), ODA_DRAWENTIRE,
                           selected ? ODS_SELECTED : 0u, state.hwnd, hdc, rect, static_cast<ULONG_PTR>(m_tabs[i].data)};
        if (parent) ::SendMessage(parent, WM_DRAWITEM, static_cast<WPARAM>(state.id), reinterpret_cast<LPARAM>(&dis));
        continue;
      }
      FillRect(hdc, &rect, GetSysColorBrush(selected ? COLOR_WINDOW : COLOR_BTNFACE));
      FrameRect(hdc, &rect, GetSysColorBrush(COLOR_BTNSHADOW));
      int left = rect.left + 8;
      int cx = 0, cy = 0;
      if (m_tabs[i].image >= 0 && ImageList_GetIconSize(m_images, &cx, &cy)) {
        ImageList_Draw(m_images, m_tabs[i].image, hdc, left, (rect.top + rect.bottom - cy) / 2, ILD_TRANSPARENT);
        left += cx + 4;
      }
      RECT text{left, rect.top, rect.right - 4, rect.bottom};
      SetBkMode(hdc, TRANSPARENT);
      ::SetTextColor(hdc, GetSysColor(state.Enabled() ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
      DrawText(hdc, m_tabs[i].text.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    }
  }

  std::vector<Tab> m_tabs;
  int m_selected = -1;
  int m_itemWidth = 0;
  int m_itemHeight = 0;
  HIMAGELIST m_images = nullptr;
};

}  // namespace

std::unique_ptr<Behaviour> MakeTabBehaviour() { return std::make_unique<TabBehaviour>(); }

}  // namespace ui

IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)

BOOL CTabCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(L"SysTabControl32", L"", style, rect, parent, id);
}

LONG CTabCtrl::InsertItem(int index, LPCTSTR text, int image) {
  // Without an image the mask leaves TCIF_IMAGE out, so the tab keeps its default of -1. The text
  // is only read and copied by Apply, which is why const can be cast away.
  TCITEM item{TCIF_TEXT | (image >= 0 ? TCIF_IMAGE : 0u), 0, 0, const_cast<LPTSTR>(text), 0, image, 0};
  return InsertItem(index, &item);
}

CSize CTabCtrl::SetItemSize(CSize size) {
  const LRESULT old = SendMessage(TCM_SETITEMSIZE, 0, MAKELPARAM(size.cx, size.cy));
  return CSize(LOWORD(old), HIWORD(old));
}

CImageList* CTabCtrl::SetImageList(CImageList* list) {
  SendMessage(TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(list ? list->m_hImageList : nullptr));
  return nullptr;
}

BOOL CTabCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // The base class is asked first, and DrawItem runs only for a WM_DRAWITEM that it did not take.
  if (CWnd::OnChildNotify(message, wParam, lParam, result)) return TRUE;
  if (message != WM_DRAWITEM) return FALSE;
  DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
  if (result) *result = TRUE;
  return TRUE;
}
