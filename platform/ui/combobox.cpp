// The "ComboBox" class on a QComboBox: editable for CBS_DROPDOWN and CBS_SIMPLE, a plain choice for
// CBS_DROPDOWNLIST. Item values live in the Qt model's user role. The window's height is the closed box; the
// template's height (which includes the dropped list) only bounds it.
#include "platform/ui/combobox.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>

#include "platform/ui/behaviours.h"
#include "platform/ui/native.h"

namespace ui {
namespace {

// Tells the window when the list opens and closes.
class ComboWidget : public QComboBox {
 public:
  // The widget keeps the handle rather than the WindowState, and Notify looks the state up each
  // time, so an event that arrives after the window's state is gone is dropped.
  ComboWidget(HWND hwnd, QWidget* parent) : QComboBox(parent), m_hwnd(hwnd) {}
  bool dropped = false;

  void showPopup() override {
    // The parent is told before the list opens, so a handler that fills the list on CBN_DROPDOWN
    // has its items in place when it appears.
    Notify(CBN_DROPDOWN);
    dropped = true;
    QComboBox::showPopup();
  }
  void hidePopup() override {
    QComboBox::hidePopup();
    // Qt may call hidePopup when no list is open. The check keeps CBN_CLOSEUP paired with an
    // earlier CBN_DROPDOWN.
    if (!dropped) return;
    dropped = false;
    Notify(CBN_CLOSEUP);
  }

 private:
  void Notify(UINT code) {
    if (WindowState* state = FindWindowState(m_hwnd)) NotifyParentCommand(*state, code);
  }
  HWND m_hwnd;
};

// One above Qt::UserRole, the role that Qt's itemData and setItemData use by default, so reads and
// writes of item values must name this role.
constexpr int kDataRole = Qt::UserRole + 1;

class ComboBehaviour : public NativeBehaviour {
 public:
  QWidget* CreateWidget(WindowState& state, QWidget* parent) override {
    HWND hwnd = state.hwnd;
    m_box = new ComboWidget(hwnd, parent);
    // The low two bits hold the kind: 1 is CBS_SIMPLE, 2 is CBS_DROPDOWN and 3 is
    // CBS_DROPDOWNLIST, so they are compared as a number and not tested bit by bit.
    const DWORD kind = state.style & 3;
    m_box->setEditable(kind == CBS_DROPDOWN || kind == CBS_SIMPLE);
    // Otherwise Qt would add the typed text to the list when Enter is pressed.
    m_box->setInsertPolicy(QComboBox::NoInsert);
    m_box->setMaxVisibleItems(30);
    // The activated and textEdited signals come only from the user's actions. CB_SETCURSEL or
    // WM_SETTEXT therefore sends no CBN_SELCHANGE or CBN_EDITCHANGE, which keeps parent handlers
    // from triggering themselves.
    QObject::connect(m_box, &QComboBox::activated, [hwnd](int) { Notify(hwnd, CBN_SELCHANGE); });
    if (QLineEdit* edit = m_box->lineEdit()) {
      edit->setText(QString::fromStdWString(state.text));
      QObject::connect(edit, &QLineEdit::textEdited, [hwnd] { Notify(hwnd, CBN_EDITCHANGE); });
    }
    PrepareWidget(state, m_box);
    return m_box;
  }

  void Created(WindowState& state) override {
    if (!m_box) return;
    // The closed box is as high as the font needs; the rest of the template's height was for the list.
    const int closed = m_box->sizeHint().height();
    // Height is only ever reduced: a template height of 120 with a hint of 24 becomes 24, while 20
    // stays 20. The state and the widget are changed together so that they agree.
    if (state.rect.height() > closed) {
      state.rect.setHeight(closed);
      m_box->setGeometry(state.rect);
    }
  }

  LRESULT DefProc(WindowState& state, UINT message, WPARAM wParam, LPARAM lParam) override {
    // m_box becomes null once Qt has deleted the widget, and messages may still arrive then.
    if (!m_box) return NativeBehaviour::DefProc(state, message, wParam, lParam);
    switch (message) {
      case CB_GETCOUNT:
        return m_box->count();
      case CB_ADDSTRING: {
        const QString text = TextParam(lParam);
        // With CBS_SORT the position comes from comparing with the present items; otherwise the
        // text goes to the end. CB_INSERTSTRING below ignores the sort style.
        const int index = (state.style & CBS_SORT) ? SortedInsertIndex(m_box->count(), TextOf(), text) : m_box->count();
        return InsertItem(index, text);
      }
      case CB_INSERTSTRING: {
        int index = static_cast<int>(wParam);
        // An index equal to the count is allowed and appends, as does -1. With 3 items, 3 and -1
        // both insert at 3, and 4 fails.
        if (index > m_box->count()) return CB_ERR;
        if (index < 0) index = m_box->count();
        return InsertItem(index, TextParam(lParam));
      }
      case CB_DELETESTRING:
        if (!Valid(wParam)) return CB_ERR;
        RemoveItem(static_cast<int>(wParam));
        return m_box->count();
      case CB_RESETCONTENT:
        m_box->clear();
        if (m_box->lineEdit()) m_box->lineEdit()->clear();
        return CB_OKAY;
      case CB_GETCURSEL:
        return m_box->currentIndex();
      case CB_SETCURSEL:
        // Passing -1 is the usual way to clear the selection, and it returns CB_ERR although it
        // did what was asked.
        if (!Valid(wParam)) {
          m_box->setCurrentIndex(-1);
          return CB_ERR;
        }
        m_box->setCurrentIndex(static_cast<int>(wParam));
        return static_cast<LRESULT>(wParam);
      case CB_GETLBTEXT:
        return Valid(wParam) ? CopyItemText(m_box->itemText(static_cast<int>(wParam)), lParam) : CB_ERR;
      case CB_GETLBTEXTLEN:
        return Valid(wParam) ? m_box->itemText(static_cast<int>(wParam)).toStdWString().size() : CB_ERR;
      case CB_GETITEMDATA:
        return Valid(wParam) ? static_cast<LRESULT>(m_box->itemData(static_cast<int>(wParam), kDataRole).toULongLong()) : CB_ERR;
      case CB_SETITEMDATA:
        if (!Valid(wParam)) return CB_ERR;
        m_box->setItemData(static_cast<int>(wParam), QVariant::fromValue(static_cast<qulonglong>(lParam)), kDataRole);
        return TRUE;
      case CB_FINDSTRING:
      case CB_FINDSTRINGEXACT:
        // wParam is the item index to start from, handed on as it is; TextChanged passes -1 for a
        // search with no starting item.
        return FindItemText(m_box->count(), TextOf(), static_cast<int>(wParam), TextParam(lParam), message == CB_FINDSTRINGEXACT);
      case CB_SELECTSTRING: {
        const int index = FindItemText(m_box->count(), TextOf(), static_cast<int>(wParam), TextParam(lParam), false);
        if (index >= 0) m_box->setCurrentIndex(index);
        return index;
      }
      case CB_SHOWDROPDOWN:
        if (wParam) m_box->showPopup(); else m_box->hidePopup();
        return TRUE;
      case CB_GETDROPPEDSTATE:
        return m_box->dropped;
      case CB_LIMITTEXT:
        // Zero asks for the largest limit, taken here as 32767 characters.
        if (m_box->lineEdit()) m_box->lineEdit()->setMaxLength(wParam ? static_cast<int>(wParam) : 32767);
        return TRUE;
      case CB_SETITEMHEIGHT:
        m_itemHeight = static_cast<int>(lParam);
        return 0;
      case CB_GETITEMHEIGHT:
        // Until a height has been set, it is worked out from the font: a font 16 pixels high gives
        // 18.
        return m_itemHeight > 0 ? m_itemHeight : m_box->fontMetrics().height() + 2;
      case CB_SETDROPPEDWIDTH:
        m_box->view()->setMinimumWidth(static_cast<int>(wParam));
        return static_cast<LRESULT>(wParam);
      case CB_SETEDITSEL:
        if (!m_box->lineEdit()) return CB_ERR;
        // Qt wants a start and a length where the message gives a start and an end: 2 and 5 select
        // 3 characters from position 2. An end of -1 means up to the end of the text, hence the
        // large length.
        m_box->lineEdit()->setSelection(LOWORD(lParam), static_cast<short>(HIWORD(lParam)) < 0 ? 32767 : HIWORD(lParam) - LOWORD(lParam));
        return TRUE;
      case CB_GETEDITSEL:
        return m_box->lineEdit() ? MAKELONG(m_box->lineEdit()->selectionStart(), m_box->lineEdit()->selectionEnd()) : CB_ERR;
      case WM_SETFOCUS:
        NotifyParentCommand(state, CBN_SETFOCUS);
        return 0;
      case WM_KILLFOCUS:
        NotifyParentCommand(state, CBN_KILLFOCUS);
        return 0;
      case WM_GETDLGCODE:
        // Only a combo box with an edit field reports DLGC_HASSETSEL, since only that one can
        // answer CB_SETEDITSEL.
        return DLGC_WANTCHARS | DLGC_WANTARROWS | (m_box->lineEdit() ? DLGC_HASSETSEL : 0);
      default:
        return NativeBehaviour::DefProc(state, message, wParam, lParam);
    }
  }

  void TextChanged(WindowState& state) override {
    if (!m_box) return;
    const QString text = QString::fromStdWString(state.text);
    if (m_box->lineEdit()) {
      m_box->lineEdit()->setText(text);
    } else {
      // A drop-down list shows only its items: setting a text selects the item that has it.
      m_box->setCurrentIndex(FindItemText(m_box->count(), TextOf(), -1, text, true));
    }
  }

  // The text is read from the widget because typing and choosing an item change it there without
  // updating state.text.
  bool ReadText(const WindowState&, std::wstring& text) const override {
    if (!m_box) return false;
    text = m_box->currentText().toStdWString();
    return true;
  }

 private:
  // Adding items selects nothing (Qt would select the first item of a list).
  int InsertItem(int index, const QString& text) {
    // The selection and the typed text are saved first, because inserting and setCurrentIndex can
    // change both. An item placed at or before the selected one pushes it down: with 2 selected,
    // inserting at 1 gives 3, and inserting at 3 leaves 2.
    const int current = m_box->currentIndex();
    const QString editText = m_box->lineEdit() ? m_box->lineEdit()->text() : QString();
    m_box->insertItem(index, text);
    m_box->setCurrentIndex(current < 0 ? -1 : current + (index <= current ? 1 : 0));
    if (m_box->lineEdit()) m_box->lineEdit()->setText(editText);
    return index;
  }

  // Removing the selected item leaves nothing selected.
  void RemoveItem(int index) {
    const int current = m_box->currentIndex();
    const QString editText = m_box->lineEdit() ? m_box->lineEdit()->text() : QString();
    m_box->removeItem(index);
    // With 3 selected, removing 1 gives 2, and removing 3 gives -1. If nothing was selected,
    // current stays -1. The edit text is then put back, so typed text survives the removal.
    m_box->setCurrentIndex(current == index ? -1 : current - (index < current ? 1 : 0));
    if (m_box->lineEdit()) m_box->lineEdit()->setText(editText);
  }

  static void Notify(HWND hwnd, UINT code) {
    if (WindowState* state = FindWindowState(hwnd)) NotifyParentCommand(*state, code);
  }
  static QString TextParam(LPARAM lParam) { return QString::fromWCharArray(lParam ? reinterpret_cast<LPCTSTR>(lParam) : L""); }
  std::function<QString(int)> TextOf() const {
    // The lambda gives the shared search and sort helpers access to item texts without tying them
    // to QComboBox.
    return [box = m_box](int index) { return box->itemText(index); };
  }
  // The signed cast makes an index of -1 fail the first test instead of passing as a huge number.
  bool Valid(WPARAM index) const { return static_cast<INT_PTR>(index) >= 0 && static_cast<INT_PTR>(index) < m_box->count(); }

  QPointer<ComboWidget> m_box;
  int m_itemHeight = 0;
};

}  // namespace

std::unique_ptr<Behaviour> MakeComboBoxBehaviour() { return std::make_unique<ComboBehaviour>(); }

}  // namespace ui

IMPLEMENT_DYNAMIC(CComboBox, CWnd)

BOOL CComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(L"ComboBox", L"", style, rect, parent, id);
}

// The length is asked for first, and a negative one, the CB_ERR of an invalid index, empties the
// text instead of leaving the old value. The length excludes the terminator, so the buffer has one
// character more.
void CComboBox::GetLBText(int index, CString& text) const {
  const int length = GetLBTextLen(index);
  if (length < 0) {
    text.Empty();
    return;
  }
  std::wstring buffer(static_cast<size_t>(length) + 1, L'\0');
  GetLBText(index, buffer.data());
  text = buffer.c_str();
}
