// The "ListBox" class on a QListWidget. Selection changes the user makes (through replayed input) are reported;
// the ones made by messages are not, as on the platform.
#include "platform/ui/listbox.h"

#include <QListWidget>
#include <QPointer>
#include <QScrollBar>

#include "platform/ui/behaviours.h"
#include "platform/ui/native.h"

namespace ui {
namespace {

// Answers the LB_ messages by reading and changing a QListWidget, which stores the texts, the
// selection and the item values; CListBox packs its arguments into those messages. CreateWidget
// builds the widget and takes the selection mode from the style bits, so it has to run before
// DefProc can serve a list message. The widget's signals become LBN_SELCHANGE and LBN_DBLCLK for
// the parent, and a flag that DefProc raises while it handles a list message holds back the first
// of them. Item values sit under their own data role, so they move and vanish with their items.
constexpr int kDataRole = Qt::UserRole + 1;

class ListBoxBehaviour : public NativeBehaviour {
 public:
  QWidget* CreateWidget(WindowState& state, QWidget* parent) override {
    HWND hwnd = state.hwnd;
    m_list = new QListWidget(parent);
    // Set once here; the selection messages branch on it later. In the mode below LBS_NOSEL wins
    // over LBS_EXTENDEDSEL, which wins over LBS_MULTIPLESEL.
    m_multiple = state.style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL);
    m_list->setSelectionMode((state.style & LBS_NOSEL) ? QAbstractItemView::NoSelection
                             : (state.style & LBS_EXTENDEDSEL) ? QAbstractItemView::ExtendedSelection
                             : (state.style & LBS_MULTIPLESEL) ? QAbstractItemView::MultiSelection
                                                               : QAbstractItemView::SingleSelection);
    m_list->setFrameShape((state.style & WS_BORDER) || (state.exStyle & WS_EX_CLIENTEDGE) ? QFrame::StyledPanel : QFrame::NoFrame);
    // Captured by value at creation, so a later change of LBS_NOTIFY does not reach these two
    // signals, while the focus notices below read the style afresh.
    const bool notify = state.style & LBS_NOTIFY;
    QObject::connect(m_list, &QListWidget::itemSelectionChanged, [this, hwnd, notify] {
      if (!m_byProgram && notify) Notify(hwnd, LBN_SELCHANGE);
    });
    QObject::connect(m_list, &QListWidget::itemDoubleClicked, [hwnd, notify] {
      if (notify) Notify(hwnd, LBN_DBLCLK);
    });
    PrepareWidget(state, m_list);
    return m_list;
  }

  LRESULT DefProc(WindowState& state, UINT message, WPARAM wParam, LPARAM lParam) override {
    // The pointer is null before CreateWidget and after Qt has deleted the widget; the base class
    // answers then.
    if (!m_list) return NativeBehaviour::DefProc(state, message, wParam, lParam);
    // Qt delivers the selection signal inside the call that causes it, so the flag is still up
    // when the lambda tests it. Input messages lie outside this range and stay reported.
    ProgramChange guard(message >= LB_ADDSTRING && message <= LB_GETITEMHEIGHT, m_byProgram);
    switch (message) {
      case LB_GETCOUNT:
        return m_list->count();
      case LB_ADDSTRING: {
        const QString text = TextParam(lParam);
        const int index = (state.style & LBS_SORT) ? SortedInsertIndex(m_list->count(), TextOf(), text) : m_list->count();
        m_list->insertItem(index, text);
        return index;
      }
      case LB_INSERTSTRING: {
        // LBS_SORT is not consulted here. A negative index appends, the count itself is accepted
        // as the end, and anything larger is an error.
        int index = static_cast<int>(wParam);
        if (index > m_list->count()) return LB_ERR;
        if (index < 0) index = m_list->count();
        m_list->insertItem(index, TextParam(lParam));
        return index;
      }
      case LB_DELETESTRING:
        if (!Valid(wParam)) return LB_ERR;
        // takeItem hands the item over to the caller, so without the delete it would leak.
        delete m_list->takeItem(static_cast<int>(wParam));
        return m_list->count();
      case LB_RESETCONTENT:
        m_list->clear();
        return 0;
      case LB_GETCURSEL:
        // With multiple selection this is the row with the caret, selected or not; currentRow
        // gives -1, the value of LB_ERR, when there is none.
        if (m_multiple) return m_list->currentRow();
        return m_list->selectedItems().isEmpty() ? LB_ERR : m_list->row(m_list->selectedItems().front());
      case LB_SETCURSEL:
        if (m_multiple) return LB_ERR;
        m_list->clearSelection();
        if (!Valid(wParam)) return LB_ERR;  // -1 clears the selection, also answered LB_ERR
        m_list->setCurrentRow(static_cast<int>(wParam), QItemSelectionModel::ClearAndSelect);
        return static_cast<LRESULT>(wParam);
      case LB_SETSEL:
        // This message carries the flag in wParam and the index in lParam, the reverse of its
        // neighbours.
        return SetSelected(static_cast<int>(lParam), wParam != 0);
      case LB_GETSEL:
        return Valid(wParam) ? m_list->item(static_cast<int>(wParam))->isSelected() : LB_ERR;
      case LB_GETSELCOUNT:
        return m_multiple ? m_list->selectedItems().size() : LB_ERR;
      case LB_GETSELITEMS:
        return SelectedItems(static_cast<int>(wParam), reinterpret_cast<int*>(lParam));
      case LB_GETTEXT:
        return Valid(wParam) ? CopyItemText(m_list->item(static_cast<int>(wParam))->text(), lParam) : LB_ERR;
      case LB_GETTEXTLEN:
        // Counted in wchar_t after conversion and without the ending zero, so it matches the
        // buffer a caller fills.
        return Valid(wParam) ? m_list->item(static_cast<int>(wParam))->text().toStdWString().size() : LB_ERR;
      case LB_GETITEMDATA:
        // An item whose value was not set holds an invalid QVariant, which reads as 0.
        return Valid(wParam) ? static_cast<LRESULT>(m_list->item(static_cast<int>(wParam))->data(kDataRole).toULongLong()) : LB_ERR;
      case LB_SETITEMDATA:
        if (!Valid(wParam)) return LB_ERR;
        m_list->item(static_cast<int>(wParam))->setData(kDataRole, QVariant::fromValue(static_cast<qulonglong>(lParam)));
        return TRUE;
      case LB_FINDSTRING:
      case LB_FINDSTRINGEXACT:
        return FindItemText(m_list->count(), TextOf(), static_cast<int>(wParam), TextParam(lParam), message == LB_FINDSTRINGEXACT);
      case LB_SELECTSTRING: {
        if (m_multiple) return LB_ERR;
        const int index = FindItemText(m_list->count(), TextOf(), static_cast<int>(wParam), TextParam(lParam), false);
        // When nothing matches, the selection stays as it was and the negative index is returned.
        if (index >= 0) m_list->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
        return index;
      }
      case LB_GETTOPINDEX: {
        // A point just inside the viewport's corner finds the first visible item; an empty list
        // answers 0.
        QListWidgetItem* top = m_list->itemAt(2, 2);
        return top ? m_list->row(top) : 0;
      }
      case LB_SETTOPINDEX:
        if (!Valid(wParam)) return LB_ERR;
        m_list->scrollToItem(m_list->item(static_cast<int>(wParam)), QAbstractItemView::PositionAtTop);
        return 0;
      case LB_GETITEMRECT: {
        if (!Valid(wParam) || !lParam) return LB_ERR;
        QRect item = m_list->visualItemRect(m_list->item(static_cast<int>(wParam)));
        // Item rectangles are relative to the viewport, callers expect the whole widget, frame
        // included. QRect's right and bottom are inclusive, hence the +1: a width of 100 at 0 has
        // right() 99 and gives 100.
        item.moveTopLeft(m_list->viewport()->mapTo(m_list, item.topLeft()));
        *reinterpret_cast<RECT*>(lParam) = RECT{item.left(), item.top(), item.right() + 1, item.bottom() + 1};
        return 0;
      }
      case LB_ITEMFROMPOINT: {
        const QPoint at = m_list->viewport()->mapFrom(m_list, QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
        if (QListWidgetItem* item = m_list->itemAt(at)) return MAKELONG(m_list->row(item), 0);
        // Past the items the last one is named with 1 in the high word: five items give index 4,
        // an empty list gives 0.
        return MAKELONG(m_list->count() ? m_list->count() - 1 : 0, 1);
      }
      case LB_GETCARETINDEX:
        return m_list->currentRow() < 0 ? 0 : m_list->currentRow();
      case LB_SETITEMHEIGHT:
        m_itemHeight = static_cast<int>(LOWORD(lParam));
        for (int i = 0; i < m_list->count(); ++i) m_list->item(i)->setSizeHint(QSize(-1, m_itemHeight));
        return 0;
      case LB_GETITEMHEIGHT:
        // Zero in m_itemHeight means that no height has been set, so one is derived from the font.
        return m_itemHeight > 0 ? m_itemHeight : m_list->fontMetrics().height() + 2;
      case WM_SETFOCUS:
        if (state.style & LBS_NOTIFY) NotifyParentCommand(state, LBN_SETFOCUS);
        return 0;
      case WM_KILLFOCUS:
        if (state.style & LBS_NOTIFY) NotifyParentCommand(state, LBN_KILLFOCUS);
        return 0;
      case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
      default:
        return NativeBehaviour::DefProc(state, message, wParam, lParam);
    }
  }

 protected:
  UINT ColorMessage(const WindowState&) const override { return WM_CTLCOLORLISTBOX; }

 private:
  // Marks the selection changes made while a list-box message is handled as the program's.
  struct ProgramChange {
    ProgramChange(bool active, bool& flag) : m_flag(flag), m_old(flag) {
      if (active) m_flag = true;
    }
    // Puts back the earlier value instead of false, so a list message handled inside another does
    // not lower the outer one's flag.
    ~ProgramChange() { m_flag = m_old; }
    bool& m_flag;
    bool m_old;
  };

  static void Notify(HWND hwnd, UINT code) {
    if (WindowState* state = FindWindowState(hwnd)) NotifyParentCommand(*state, code);
  }
  static QString TextParam(LPARAM lParam) { return QString::fromWCharArray(lParam ? reinterpret_cast<LPCTSTR>(lParam) : L""); }
  std::function<QString(int)> TextOf() const {
    // The callback does not check its index: item() returns null outside 0 to count - 1.
    return [list = m_list](int index) { return list->item(index)->text(); };
  }
  // The cast to signed makes a -1 sent as WPARAM negative again, so it is refused.
  bool Valid(WPARAM index) const { return static_cast<INT_PTR>(index) >= 0 && static_cast<INT_PTR>(index) < m_list->count(); }

  LRESULT SetSelected(int index, bool select) {
    if (!m_multiple) return LB_ERR;
    if (index == -1) {
      for (int i = 0; i < m_list->count(); ++i) m_list->item(i)->setSelected(select);
      return 0;
    }
    if (index < 0 || index >= m_list->count()) return LB_ERR;
    m_list->item(index)->setSelected(select);
    return 0;
  }

  LRESULT SelectedItems(int max, int* out) const {
    if (!m_multiple) return LB_ERR;
    int n = 0;
    // Stops when the buffer is full and returns how many indexes were written, in ascending order.
    for (int i = 0; i < m_list->count() && n < max; ++i) {
      if (m_list->item(i)->isSelected()) out[n++] = i;
    }
    return n;
  }

  QPointer<QListWidget> m_list;
  bool m_multiple = false;
  bool m_byProgram = false;
  int m_itemHeight = 0;
};

}  // namespace

std::unique_ptr<Behaviour> MakeListBoxBehaviour() { return std::make_unique<ListBoxBehaviour>(); }

}  // namespace ui

IMPLEMENT_DYNAMIC(CListBox, CWnd)

BOOL CListBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(L"ListBox", L"", style, rect, parent, id);
}

UINT CListBox::ItemFromPoint(CPoint point, BOOL& outside) const {
  // The answer packs the index in the low word and the outside flag in the high word.
  const LRESULT result = SendMessage(LB_ITEMFROMPOINT, 0, MAKELPARAM(point.x, point.y));
  outside = HIWORD(result) != 0;
  return LOWORD(result);
}

void CListBox::GetText(int index, CString& text) const {
  // An invalid index answers LB_ERR, which is negative, and empties the text. Otherwise the buffer
  // needs one character more than the length for the ending zero.
  const int length = GetTextLen(index);
  if (length < 0) {
    text.Empty();
    return;
  }
  std::wstring buffer(static_cast<size_t>(length) + 1, L'\0');
  GetText(index, buffer.data());
  text = buffer.c_str();
}
