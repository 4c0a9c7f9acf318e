// The "Edit" class on Qt: a QLineEdit for single-line boxes, a QPlainTextEdit for ES_MULTILINE ones. Typed
// characters pass through WM_CHAR, where the number-only style and the text limit refuse them as the platform
// does (with a beep); the parent hears EN_CHANGE after each change and EN_MAXTEXT when the limit refused one.
#include "platform/ui/edit.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>

#include "platform/ui/behaviours.h"
#include "platform/ui/native.h"

namespace ui {
namespace {

// Holds until EM_LIMITTEXT changes it and is compared with the text length when a character is
// typed.
constexpr UINT kDefaultLimit = 30000;
// Reported by EM_GETPASSWORDCHAR for ES_PASSWORD boxes. The widget draws its own mask, so for
// display it matters only whether the character is zero.
constexpr wchar_t kDefaultPasswordChar = 0x25CF;

// Holds the state of one edit box. CreateWidget sets either m_line or m_plain and the other stays
// null; before that both are null, so the methods test the pointers. Edits in the widget come back
// through its textChanged signal and reach the parent as EN_CHANGE.
class EditBehaviour : public NativeBehaviour {
 public:
  QWidget* CreateWidget(WindowState& state, QWidget* parent) override {
    m_multiLine = state.style & ES_MULTILINE;
    QWidget* widget;
    HWND hwnd = state.hwnd;
    if (m_multiLine) {
      m_plain = new QPlainTextEdit(parent);
      m_plain->setFrameShape((state.style & WS_BORDER) || (state.exStyle & WS_EX_CLIENTEDGE) ? QFrame::StyledPanel : QFrame::NoFrame);
      // Without ES_AUTOHSCROLL long lines wrap at the widget's width instead of scrolling
      // sideways.
      m_plain->setLineWrapMode((state.style & ES_AUTOHSCROLL) ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
      // The handler keeps the window handle and not the state, which is looked up again when the
      // signal arrives.
      QObject::connect(m_plain, &QPlainTextEdit::textChanged, [this, hwnd] { OnWidgetTextChanged(hwnd); });
      widget = m_plain;
    } else {
      m_line = new QLineEdit(parent);
      m_line->setMaxLength(0x7FFFFFFF >> 8);  // the limit is kept here, not by Qt (WM_SETTEXT ignores it)
      m_line->setFrame((state.style & WS_BORDER) || (state.exStyle & WS_EX_CLIENTEDGE));
      QObject::connect(m_line, &QLineEdit::textChanged, [this, hwnd] { OnWidgetTextChanged(hwnd); });
      widget = m_line;
    }
    // Must come before ApplyStyle, which masks the text only if a password character is set.
    if (state.style & ES_PASSWORD) m_passwordChar = kDefaultPasswordChar;
    SetWidgetText(state.text);
    ApplyStyle(state);
    PrepareWidget(state, widget);
    return widget;
  }

  LRESULT DefProc(WindowState& state, UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      case WM_CHAR:
        // A refused character stops here and does not reach the widget; the rest take the base
        // class's normal path.
        if (RefuseChar(state, static_cast<wchar_t>(wParam))) return 0;
        return NativeBehaviour::DefProc(state, message, wParam, lParam);
      case WM_SETTEXT: {
        // While the flag is set, textChanged signals from the widget are ignored, so that one
        // WM_SETTEXT does not notify twice. Text set by the program also counts as unmodified.
        m_settingText = true;
        LRESULT result = NativeBehaviour::DefProc(state, message, wParam, lParam);
        m_settingText = false;
        m_modified = false;
        // A single-line box reports a set text as a change; a multi-line one does not.
        if (!m_multiLine || !state.widget) NotifyParentCommand(state, EN_CHANGE);
        return result;
      }
      case WM_SETFOCUS:
        NotifyParentCommand(state, EN_SETFOCUS);
        return 0;
      case WM_KILLFOCUS:
        NotifyParentCommand(state, EN_KILLFOCUS);
        return 0;
      case WM_GETDLGCODE:
        // DLGC_WANTALLKEYS makes CDialog::PreTranslateMessage leave Enter, Tab and Escape to a
        // multi-line box; in a single-line box they work as dialog keys.
        return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS | (m_multiLine ? DLGC_WANTALLKEYS : 0);
      case EM_LIMITTEXT:
        // Zero asks for the largest limit, a value that still fits the int comparison in
        // RefuseChar. Text already in the box is not cut.
        m_limit = wParam == 0 ? 0x7FFFFFFEu : static_cast<UINT>(wParam);
        return 0;
      case EM_GETLIMITTEXT:
        return m_limit;
      case EM_SETREADONLY:
        // The style bit is changed as well, because RefuseChar and ColorMessage read it from
        // there.
        state.style = wParam ? (state.style | ES_READONLY) : (state.style & ~static_cast<DWORD>(ES_READONLY));
        ApplyStyle(state);
        return TRUE;
      case EM_SETPASSWORDCHAR:
        m_passwordChar = static_cast<wchar_t>(wParam);
        // Character zero removes the password style and shows the plain text again.
        state.style = m_passwordChar ? (state.style | ES_PASSWORD) : (state.style & ~static_cast<DWORD>(ES_PASSWORD));
        ApplyStyle(state);
        return 0;
      case EM_GETPASSWORDCHAR:
        return m_passwordChar;
      case EM_GETMODIFY:
        return m_modified;
      case EM_SETMODIFY:
        // Lets the program mark its text as saved; the next edit in the widget sets the flag
        // again.
        m_modified = wParam != 0;
        return 0;
      case EM_GETSEL:
        return GetSelection(wParam, lParam);
      case EM_SETSEL:
        SetSelection(static_cast<int>(wParam), static_cast<int>(lParam));
        return 0;
      case EM_REPLACESEL:
        ReplaceSelection(state, reinterpret_cast<LPCTSTR>(lParam));
        return 0;
      case EM_GETLINECOUNT:
        return m_plain ? std::max(1, m_plain->document()->blockCount()) : 1;
      case EM_CANUNDO:
        return m_line ? m_line->isUndoAvailable() : m_plain ? m_plain->document()->isUndoAvailable() : FALSE;
      case EM_UNDO:
        if (m_line) m_line->undo();
        if (m_plain) m_plain->undo();
        return TRUE;
      case EM_SCROLLCARET:
        if (m_plain) m_plain->ensureCursorVisible();
        return TRUE;
      case WM_CUT: if (m_line) m_line->cut(); if (m_plain) m_plain->cut(); return 0;
      case WM_COPY: if (m_line) m_line->copy(); if (m_plain) m_plain->copy(); return 0;
      case WM_PASTE: if (m_line) m_line->paste(); if (m_plain) m_plain->paste(); return 0;
      case WM_CLEAR: if (m_line) m_line->del(); if (m_plain) m_plain->textCursor().removeSelectedText(); return 0;
      default:
        return NativeBehaviour::DefProc(state, message, wParam, lParam);
    }
  }

  void TextChanged(WindowState& state) override { SetWidgetText(state.text); }
  void StyleChanged(WindowState& state, DWORD) override { ApplyStyle(state); }

  // Returns false without a widget and leaves the text argument as it was.
  bool ReadText(const WindowState& state, std::wstring& text) const override {
    if (!m_line && !m_plain) return false;
    text = WidgetText().toStdWString();
    return true;
  }

 protected:
  UINT ColorMessage(const WindowState& state) const override {
    // Read-only and disabled boxes ask the parent for the colours of a static control, so they do
    // not look editable.
    return (state.style & ES_READONLY) || !state.Enabled() ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
  }

 private:
  // Multi-line boxes speak CR LF to the program, Qt speaks LF.
  static QString ToWindowsLines(QString text) { return text.replace(QLatin1Char('\n'), QLatin1String("\r\n")); }
  // Drops carriage returns on the way in; ToWindowsLines puts them back on the way out, so "a", CR
  // LF, "b" is three characters in Qt and four for the program.
  static QString FromWindowsLines(QString text) { return text.remove(QLatin1Char('\r')); }

  QString WidgetText() const {
    if (m_line) return m_line->text();
    if (m_plain) return ToWindowsLines(m_plain->toPlainText());
    return QString();
  }

  // Counts what the program would read, so a line break in a multi-line box counts as two
  // characters.
  int CurrentLength() const { return static_cast<int>(WidgetText().size()); }

  int SelectedLength() const {
    if (m_line) return static_cast<int>(m_line->selectedText().size());
    if (m_plain) return static_cast<int>(m_plain->textCursor().selectedText().size());
    return 0;
  }

  // Returns true when the character must not be inserted.
  bool RefuseChar(WindowState& state, wchar_t ch) {
    if (ch < 0x20 || ch == 0x7F) return false;  // control keys (backspace, Ctrl+C ...) pass
    // A read-only widget ignores typing by itself, so there is no beep and no notification.
    if (state.style & ES_READONLY) return false;
    if ((state.style & ES_NUMBER) && (ch < L'0' || ch > L'9')) {
      MessageBeep(0xFFFFFFFFu);
      return true;
    }
    // Selected text is about to be replaced and does not count. In a single-line box with limit 10
    // and 10 characters, a key is refused, but with 3 of them selected 10 - 3 = 7 lets it through.
    if (CurrentLength() - SelectedLength() >= static_cast<int>(m_limit)) {
      MessageBeep(0xFFFFFFFFu);
      NotifyParentCommand(state, EN_MAXTEXT);
      return true;
    }
    return false;
  }

  void SetWidgetText(const std::wstring& text) {
    const QString value = QString::fromStdWString(text);
    // Setting an equal text would still move the caret to the end and clear the selection and the
    // undo history, so it is skipped.
    if (m_line && m_line->text() != value) m_line->setText(value);
    if (m_plain) m_plain->setPlainText(FromWindowsLines(value));
  }

  // Brings the widget in line with state.style and m_passwordChar, so it has to run after either
  // changes. Alignment and masking apply to single-line boxes; right alignment wins if centring is
  // set too.
  void ApplyStyle(WindowState& state) {
    const bool readOnly = state.style & ES_READONLY;
    Qt::Alignment align = (state.style & ES_RIGHT) ? Qt::AlignRight : (state.style & ES_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft;
    if (m_line) {
      m_line->setReadOnly(readOnly);
      m_line->setEchoMode((state.style & ES_PASSWORD) && m_passwordChar ? QLineEdit::Password : QLineEdit::Normal);
      m_line->setAlignment(align | Qt::AlignVCenter);
    }
    if (m_plain) m_plain->setReadOnly(readOnly);
    if (state.widget) state.widget->update();
  }

  void OnWidgetTextChanged(HWND hwnd) {
    if (m_settingText) return;  // WM_SETTEXT notifies once it is done
    WindowState* state = FindWindowState(hwnd);
    // The window may already be gone when the signal arrives.
    if (!state) return;
    m_modified = true;
    NotifyParentCommand(*state, EN_CHANGE);
  }

  LRESULT GetSelection(WPARAM wParam, LPARAM lParam) const {
    int start = 0, end = 0;
    if (m_line) {
      // Without a selection both ends are the caret position.
      start = m_line->hasSelectedText() ? m_line->selectionStart() : m_line->cursorPosition();
      end = m_line->hasSelectedText() ? m_line->selectionEnd() : start;
    } else if (m_plain) {
      start = m_plain->textCursor().selectionStart();
      end = m_plain->textCursor().selectionEnd();
    }
    // Both pointers are optional; a caller may use just the packed return value.
    if (auto* s = reinterpret_cast<DWORD*>(wParam)) *s = static_cast<DWORD>(start);
    if (auto* e = reinterpret_cast<DWORD*>(lParam)) *e = static_cast<DWORD>(end);
    // Each half of the result has 16 bits, so larger positions are cut to 65535 and are exact only
    // through the pointers.
    return MAKELONG(std::min(start, 0xFFFF), std::min(end, 0xFFFF));
  }

  void SetSelection(int start, int end) {
    const int length = CurrentLength();
    // A start of -1 removes the selection and leaves the caret where it is.
    if (start == -1) {
      start = end = m_line ? m_line->cursorPosition() : m_plain ? m_plain->textCursor().position() : 0;
    }
    // A negative end means the end of the text, so (0, -1) on five characters selects 0 to 5.
    if (end < 0 || end > length) end = length;
    start = std::clamp(start, 0, length);
    // The length may be negative: (4, 1) becomes start 4 and length -3, which selects backwards
    // and leaves the caret at 1.
    if (m_line) m_line->setSelection(start, end - start);
    if (m_plain) {
      QTextCursor cursor = m_plain->textCursor();
      // The first call drops the anchor at start, the second moves the caret to end and keeps the
      // anchor, which forms the selection.
      cursor.setPosition(start);
      cursor.setPosition(end, QTextCursor::KeepAnchor);
      m_plain->setTextCursor(cursor);
    }
  }

  void ReplaceSelection(WindowState& state, LPCTSTR text) {
    // Null is taken as empty text, which deletes the selection.
    const QString value = QString::fromWCharArray(text ? text : L"");
    if (m_line) m_line->insert(value);
    if (m_plain) m_plain->insertPlainText(FromWindowsLines(value));
    // With no widget there is no selection to replace and no textChanged signal, so the text is
    // added to the stored one and the parent is notified here.
    if (!state.widget) {
      state.text += text ? text : L"";
      NotifyParentCommand(state, EN_CHANGE);
    }
  }

  bool m_multiLine = false;
  // QPointer becomes null when Qt deletes the widget, so the null tests also hold after that.
  QPointer<QLineEdit> m_line;
  QPointer<QPlainTextEdit> m_plain;
  UINT m_limit = kDefaultLimit;
  wchar_t m_passwordChar = 0;
  // True only while WM_SETTEXT is being carried out.
  bool m_settingText = false;
  bool m_modified = false;
};

}  // namespace

// The class is local to this file, so this function is how other code gets one.
std::unique_ptr<Behaviour> MakeEditBehaviour() { return std::make_unique<EditBehaviour>(); }

}  // namespace ui

IMPLEMENT_DYNAMIC(CEdit, CWnd)

BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(L"Edit", L"", style, rect, parent, id);
}

void CEdit::GetSel(int& start, int& end) const {
  DWORD s = 0, e = 0;
  // Uses the pointer form, since the packed return value stops at 65535.
  SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
  start = static_cast<int>(s);
  end = static_cast<int>(e);
}
