// The "Button" class: push buttons, check boxes, radio buttons, group boxes and owner-drawn buttons. Buttons
// paint through WM_PAINT into their backing picture (owner-drawn ones through WM_DRAWITEM to the parent), so
// that subclasses can take over any message; the look of the standard kinds comes from the Qt style.
#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

#include "platform/ui/behaviours.h"
#include "platform/ui/button.h"
#include "platform/ui/gdi_qt.h"
#include "platform/ui/textwatch.h"

namespace ui {
namespace {

constexpr int kPushBevel = 3;  // the push button's frame on each side, which its label does not cover

// Tells the text watcher where a push button's centred label lies within the button's frame.
void ReportPushLabel(const WindowState& state, HDC hdc, const QString& label) {
  // Centres the label as the painter does: a 41 pixel wide label in a 75 pixel wide button starts
  // at 17, within a visible part from 3 to 72. A label wider than the button gets a negative left
  // edge.
  const QFontMetrics metrics(FontOf(state.font ? state.font : reinterpret_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT))));
  const int width = metrics.horizontalAdvance(label);
  const int height = metrics.height();
  const int cx = state.rect.width();
  const int cy = state.rect.height();
  const LONG left = (cx - width) / 2;
  const LONG top = (cy - height) / 2;
  detail::ReportDrawnText(hdc, label.toStdWString(), RECT{left, top, left + width, top + height},
                          RECT{kPushBevel, 0, cx - kPushBevel, cy});
}

// The kinds are numbers, not flags, so the masked value has to be compared whole: BS_GROUPBOX (7)
// contains the bit of BS_RADIOBUTTON (4).
DWORD ButtonType(const WindowState& state) { return state.style & BS_TYPEMASK; }

bool IsCheckKind(DWORD type) {
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE ||
         type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

bool IsRadio(DWORD type) { return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON; }

// A press starts with the mouse (m_tracking) or the space bar (m_spaceDown), and both show it
// through m_pushed. Click runs when the press ends with m_pushed still set; losing the capture or
// the focus ends it without a click.
class ButtonBehaviour : public Behaviour {
 public:
  LRESULT DefProc(WindowState& state, UINT message, WPARAM wParam, LPARAM lParam) override {
    // Read again for each message, since BM_SETSTYLE can turn the button into another kind.
    const DWORD type = ButtonType(state);
    switch (message) {
      case BM_GETCHECK:
        return IsCheckKind(type) ? m_check : 0;
      // Changes the mark without telling the parent, so CheckInGroup can clear other radio buttons
      // without causing a BN_CLICKED for them.
      case BM_SETCHECK:
        if (IsCheckKind(type) && m_check != static_cast<int>(wParam)) {
          m_check = static_cast<int>(wParam) & 3;
          Redraw(state);
        }
        return 0;
      case BM_GETSTATE:
        // The parts occupy separate bits: a checked box that is held down and has the focus gives
        // 1 + 4 + 8 = 13.
        return (IsCheckKind(type) ? m_check : 0) | (m_pushed ? BST_PUSHED : 0) | (m_focus ? BST_FOCUS : 0);
      // Changes only the look. As m_tracking stays as it was, a later button release does not
      // become a click because of it.
      case BM_SETSTATE:
        if (m_pushed != (wParam != 0)) {
          m_pushed = wParam != 0;
          Redraw(state);
        }
        return 0;
      case BM_SETSTYLE: {
        DWORD old = state.style;
        // Only the low word holds button styles; the high word keeps window styles such as
        // WS_CHILD and WS_VISIBLE. 0x50010000 with a wParam of 1 becomes 0x50010001.
        state.style = (state.style & 0xFFFF0000u) | (static_cast<DWORD>(wParam) & 0xFFFFu);
        StyleChanged(state, old);
        if (lParam) Redraw(state);
        return 0;
      }
      // Goes through the mouse messages so that a subclass sees them too. An lParam of 0 is the
      // point (0, 0), which lies inside the client area, so the release counts as a click. A
      // disabled button ignores the press, and the release then finds m_tracking false.
      case BM_CLICK:
        ::SendMessage(state.hwnd, WM_LBUTTONDOWN, MK_LBUTTON, 0);
        ::SendMessage(state.hwnd, WM_LBUTTONUP, 0, 0);
        return 0;
      case BM_SETIMAGE: {
        // The handle is only stored, never deleted here; the previous one goes back to the sender,
        // who can then free it.
        HANDLE old = m_image;
        m_image = reinterpret_cast<HANDLE>(lParam);
        Redraw(state);
        return reinterpret_cast<LRESULT>(old);
      }
      case BM_GETIMAGE:
        return reinterpret_cast<LRESULT>(m_image);
      case WM_LBUTTONDBLCLK:
        if (type == BS_OWNERDRAW || IsRadio(type) || (state.style & BS_NOTIFY)) {
          NotifyParentCommand(state, BN_DOUBLECLICKED);
        }
        // The second press of a double click is also an ordinary press, so a quick double click on
        // an automatic check box toggles it twice.
        [[fallthrough]];
      case WM_LBUTTONDOWN:
        if (type == BS_GROUPBOX || !state.Enabled()) return 0;
        SetFocus(state.hwnd);
        // With the capture, the release arrives here even when the pointer has left the button.
        SetCapture(state.hwnd);
        // Set after SetCapture, so that a WM_CAPTURECHANGED arriving while the capture is taken
        // does not cancel the new press.
        m_tracking = true;
        SetPushed(state, true);
        return 0;
      case WM_MOUSEMOVE:
        if (m_tracking && GetCapture() == state.hwnd) {
          // Dragging out of the button raises it and dragging back presses it again, while
          // m_tracking stays true throughout. The coordinates are signed, so positions left of or
          // above the button compare correctly.
          SetPushed(state, state.ClientRect().contains(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
        }
        return 0;
      case WM_LBUTTONUP: {
        // A release whose press began elsewhere is not a click.
        if (!m_tracking) return 0;
        // Cleared before ReleaseCapture, so the WM_CAPTURECHANGED that the release brings is not
        // taken for a cancelled press.
        m_tracking = false;
        const bool inside = state.ClientRect().contains(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        // Kept before SetPushed clears it, because the decision to click depends on it.
        const bool wasPushed = m_pushed;
        SetPushed(state, false);
        if (GetCapture() == state.hwnd) ReleaseCapture();
        // Comes last because the parent's handler may destroy the window; no member is used
        // afterwards.
        if (inside && wasPushed) Click(state);
        return 0;
      }
      case WM_CAPTURECHANGED:
        // The capture went to another window in the middle of a press, which is dropped without a
        // click.
        if (m_tracking) m_tracking = false, SetPushed(state, false);
        return 0;
      case WM_KEYDOWN:
        // Repeated key-downs while the bar is held change nothing, since SetPushed ignores an
        // unchanged state.
        if (wParam == VK_SPACE && type != BS_GROUPBOX) SetPushed(state, true), m_spaceDown = true;
        return 0;
      case WM_KEYUP:
        // Requires that the key went down here, so a space bar pressed in another control and
        // released in this one does not click.
        if (wParam == VK_SPACE && m_spaceDown) {
          m_spaceDown = false;
          const bool wasPushed = m_pushed;
          SetPushed(state, false);
          if (wasPushed) Click(state);
        }
        return 0;
      case WM_SETFOCUS:
        m_focus = true;
        if (state.style & BS_NOTIFY) NotifyParentCommand(state, BN_SETFOCUS);
        Redraw(state);
        return 0;
      case WM_KILLFOCUS:
        m_focus = false;
        // Abandons a space bar press; its key-up then finds the flag cleared if the focus returns
        // before the release.
        m_spaceDown = false;
        if (state.style & BS_NOTIFY) NotifyParentCommand(state, BN_KILLFOCUS);
        SetPushed(state, false);
        Redraw(state);
        return 0;
      // Tells the dialog code how to treat the button, for instance which one can be the default.
      // An owner-drawn button counts as an ordinary push button, and check boxes report plain
      // DLGC_BUTTON.
      case WM_GETDLGCODE:
        if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        if (type == BS_PUSHBUTTON || type == BS_OWNERDRAW) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        if (IsRadio(type)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
        return DLGC_BUTTON;
      case WM_ERASEBKGND:
        return 1;  // the button paints its whole area in WM_PAINT
      case WM_NCHITTEST:
        // HTTRANSPARENT makes hit testing go on to the window beneath, matching on the message
        // side what UpdateMouseTransparency does for the Qt widget.
        return type == BS_GROUPBOX ? HTTRANSPARENT : PlainDefWindowProc(state, message, wParam, lParam);
      case WM_PAINT:
        Paint(state);
        return 0;
      default:
        return PlainDefWindowProc(state, message, wParam, lParam);
    }
  }

  void Created(WindowState& state) override { UpdateMouseTransparency(state); }
  void TextChanged(WindowState& state) override { Redraw(state); }
  void EnableChanged(WindowState& state) override { Redraw(state); }
  void StyleChanged(WindowState& state, DWORD) override {
    UpdateMouseTransparency(state);
    Redraw(state);
  }

 private:
  // A group box lets the mouse through to what lies under it.
  void UpdateMouseTransparency(WindowState& state) {
    // The attribute is set to true or false each time, so a button that stops being a group box
    // receives the mouse again.
    if (state.widget) state.widget->setAttribute(Qt::WA_TransparentForMouseEvents, ButtonType(state) == BS_GROUPBOX);
  }

  // Only marks the area for a later WM_PAINT, so several changes in a row can share one painting.
  void Redraw(WindowState& state) { InvalidateRect(state.hwnd, nullptr, TRUE); }

  void SetPushed(WindowState& state, bool pushed) {
    // Avoids a repaint for every mouse move during a drag.
    if (m_pushed == pushed) return;
    m_pushed = pushed;
    Redraw(state);
  }

  // Updates the mark of the automatic kinds, then notifies the parent. BS_CHECKBOX, BS_3STATE and
  // BS_RADIOBUTTON keep their mark, which the parent changes itself with BM_SETCHECK.
  void Click(WindowState& state) {
    const DWORD type = ButtonType(state);
    HWND hwnd = state.hwnd;
    if (type == BS_AUTOCHECKBOX) {
      m_check = m_check ? 0 : 1;
    } else if (type == BS_AUTO3STATE) {
      // Cycles unchecked (0), checked (1), indeterminate (2) and back to 0.
      m_check = (m_check + 1) % 3;
    } else if (type == BS_AUTORADIOBUTTON) {
      CheckInGroup(state);
    }
    if (IsCheckKind(type)) Redraw(state);
    // Sent after the mark has changed, so a handler that asks with BM_GETCHECK gets the new value.
    if (IsWindow(hwnd)) NotifyParentCommand(state, BN_CLICKED);
  }

  // An automatic radio button checks itself and clears the other automatic radio buttons of its group.
  void CheckInGroup(WindowState& state) {
    m_check = BST_CHECKED;
    if (!state.IsChild()) return;
    auto siblings = ChildWindows(state.parent);
    auto self = std::find(siblings.begin(), siblings.end(), state.hwnd);
    if (self == siblings.end()) return;
    // Walks back to the nearest sibling with WS_GROUP, this button included, or to the first child
    // if there is none. With A (WS_GROUP), B, C, D (WS_GROUP) and a click on C, it stops at A; the
    // loop below then clears A and B and ends at D.
    auto first = self;
    while (first != siblings.begin() && !(GetWindowLongPtr(*first, GWL_STYLE) & WS_GROUP)) --first;
    for (auto it = first; it != siblings.end(); ++it) {
      // The first window's own WS_GROUP opens the group and must not end it.
      if (it != first && (GetWindowLongPtr(*it, GWL_STYLE) & WS_GROUP)) break;
      // Controls of other classes between the radio buttons are passed over and do not end the
      // group.
      if (*it == state.hwnd || WindowClassName(*it) != L"Button") continue;
      if ((GetWindowLongPtr(*it, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON) {
        ::SendMessage(*it, BM_SETCHECK, BST_UNCHECKED, 0);
      }
    }
  }

  void Paint(WindowState& state) {
    PAINTSTRUCT paint;
    HDC hdc = BeginPaint(state.hwnd, &paint);
    if (hdc) {
      const DWORD type = ButtonType(state);
      if (type == BS_OWNERDRAW) {
        DrawOwner(state, hdc);
      } else {
        DrawStandard(state, hdc);
      }
    }
    // Runs even when BeginPaint gave no device context, so each begin has its end.
    EndPaint(state.hwnd, &paint);
  }

  void DrawOwner(WindowState& state, HDC hdc) {
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_BUTTON;
    dis.CtlID = static_cast<UINT>(state.id);
    // Each request is for the whole button; changes of focus or press are told by itemState alone.
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = (m_pushed ? ODS_SELECTED : 0) | (m_focus ? ODS_FOCUS : 0) | (state.Enabled() ? 0 : ODS_DISABLED);
    dis.hwndItem = state.hwnd;
    dis.hDC = hdc;
    dis.rcItem = RECT{0, 0, state.rect.width(), state.rect.height()};
    // A top-level button has no parent to draw it, so its owner is asked.
    HWND parent = state.IsChild() ? state.parent : state.owner;
    // The structure lives on this stack frame, which is enough because SendMessage returns only
    // after the parent has drawn.
    if (parent) ::SendMessage(parent, WM_DRAWITEM, static_cast<WPARAM>(state.id), reinterpret_cast<LPARAM>(&dis));
  }

  void DrawStandard(WindowState& state, HDC hdc) {
    const DWORD type = ButtonType(state);
    // BS_PUSHLIKE gives a check box or radio button the push button's look, while its clicks still
    // follow its own kind.
    const bool push = type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || (state.style & BS_PUSHLIKE);
    HWND parent = state.IsChild() ? state.parent : state.owner;
    RECT client{0, 0, state.rect.width(), state.rect.height()};
    SelectObject(hdc, state.font ? reinterpret_cast<HGDIOBJ>(state.font) : GetStockObject(DEFAULT_GUI_FONT));
    // Besides returning the background brush, the parent's handler can set text colours and mode
    // in hdc, so this has to precede the text drawing. Without a brush the background is left as
    // it is.
    HBRUSH brush = parent ? reinterpret_cast<HBRUSH>(::SendMessage(parent, push ? WM_CTLCOLORBTN : WM_CTLCOLORSTATIC,
                                                                    reinterpret_cast<WPARAM>(hdc),
                                                                    reinterpret_cast<LPARAM>(state.hwnd)))
                          : nullptr;
    if (brush) FillRect(hdc, &client, brush);
    const std::wstring text = state.text;
    if (type == BS_GROUPBOX) {
      DrawGroupBox(hdc, client, text, brush);
      return;
    }
    QStyleOptionButton option;
    option.rect = QRect(0, 0, client.right, client.bottom);
    option.state = QStyle::State_None;
    if (state.Enabled()) option.state |= QStyle::State_Enabled;
    if (m_focus) option.state |= QStyle::State_HasFocus;
    if (m_pushed) option.state |= QStyle::State_Sunken;
    else option.state |= QStyle::State_Raised;
    if (push) {
      if (type == BS_DEFPUSHBUTTON) option.features |= QStyleOptionButton::DefaultButton;
      // Keeps a push-like button down while its mark is set; the indeterminate state counts as set
      // here.
      if ((state.style & BS_PUSHLIKE) && m_check) option.state |= QStyle::State_On;
      // Removes the access key marker, so "&Save" is drawn and reported as "Save".
      QString label = QString::fromStdWString(text).remove(QLatin1Char('&'));
      PaintOnDc(hdc, QRectF(option.rect), [&](QPainter& painter, detail::Dc&) {
        QStyle* style = QApplication::style();
        style->drawControl(QStyle::CE_PushButtonBevel, &option, &painter);
        painter.setFont(FontOf(state.font ? state.font : reinterpret_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT))));
        // The label of a push button is always black or grey, whatever text colour the parent
        // chose.
        painter.setPen(state.Enabled() ? QColor(0, 0, 0) : QColor(120, 120, 120));
        QRect textRect = option.rect;
        if (m_pushed) textRect.translate(1, 1);
        painter.drawText(textRect, Qt::AlignCenter | Qt::TextShowMnemonic, label);
      });
      if (detail::WatchingTexts() && !label.isEmpty()) ReportPushLabel(state, hdc, label);
      return;
    }
    // Check box or radio button: the indicator, then the text in the colour WM_CTLCOLORSTATIC chose.
    const int box = 13;
    const bool leftText = state.style & BS_LEFTTEXT;
    // In a 100 by 20 client area the box lies at x 0, y 3 and the text starts at 17, which leaves
    // a gap of 4. With BS_LEFTTEXT the box moves to x 87 and the text runs from 0 to 83.
    QRect indicator(leftText ? client.right - box : 0, (client.bottom - box) / 2, box, box);
    option.rect = indicator;
    option.state |= m_check == BST_CHECKED ? QStyle::State_On : m_check == BST_INDETERMINATE ? QStyle::State_NoChange : QStyle::State_Off;
    PaintOnDc(hdc, QRectF(indicator), [&](QPainter& painter, detail::Dc&) {
      QApplication::style()->drawPrimitive(IsRadio(type) ? QStyle::PE_IndicatorRadioButton : QStyle::PE_IndicatorCheckBox,
                                           &option, &painter);
    });
    RECT textRect{leftText ? 0 : box + 4, 0, leftText ? client.right - box - 4 : client.right, client.bottom};
    SetBkMode(hdc, TRANSPARENT);
    // Overrides the parent's text colour for a disabled button only.
    if (!state.Enabled()) SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
    UINT format = DT_VCENTER | DT_SINGLELINE | (state.style & BS_MULTILINE ? DT_WORDBREAK : 0);
    DrawText(hdc, text.c_str(), -1, &textRect, format);
  }

  // The frame runs through the middle of the caption's line; the caption covers it with the parent's brush
  // and draws its text in the mode and colours the parent chose in WM_CTLCOLORSTATIC.
  void DrawGroupBox(HDC hdc, RECT client, const std::wstring& text, HBRUSH brush) {
    SIZE extent{0, 0};
    // The added spaces keep the frame line from touching the caption's letters.
    const std::wstring caption = text.empty() ? text : L" " + text + L" ";
    if (!caption.empty()) GetTextExtentPoint32(hdc, caption.c_str(), static_cast<int>(caption.size()), &extent);
    // A caption 16 pixels high puts the top line at y 8; without a caption the extent stays 0 and
    // the line runs along the top edge.
    const int top = extent.cy / 2;
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    HGDIOBJ oldPen = SelectObject(hdc, pen);
    // With the null brush Rectangle draws only the outline and leaves the inside of the box
    // untouched.
    HGDIOBJ oldBrush = SelectObject(hdc, GetStockObject(NULL_BRUSH));
    Rectangle(hdc, client.left, client.top + top, client.right, client.bottom);
    // The old objects go back first, because a pen must not be deleted while it is selected into a
    // device context.
    SelectObject(hdc, oldBrush);
    SelectObject(hdc, oldPen);
    DeleteObject(pen);
    if (caption.empty()) return;
    RECT label{8, 0, 8 + extent.cx, extent.cy};
    // Erases the piece of frame line behind the caption, so it must come after Rectangle and
    // before the text.
    if (brush) FillRect(hdc, &label, brush);
    DrawText(hdc, caption.c_str(), -1, &label, DT_SINGLELINE | DT_LEFT | DT_NOCLIP);
  }

  // 0 unchecked, 1 checked, 2 indeterminate; it has a meaning only for the kinds IsCheckKind
  // accepts.
  int m_check = 0;
  bool m_pushed = false;
  bool m_focus = false;
  // True from the mouse press to its release or loss of capture, even while the pointer is outside
  // and m_pushed is false.
  bool m_tracking = false;
  bool m_spaceDown = false;
  HANDLE m_image = nullptr;
};

}  // namespace

std::unique_ptr<Behaviour> MakeButtonBehaviour() { return std::make_unique<ButtonBehaviour>(); }

}  // namespace ui

// -----------------------------------------------------------------------------------------------------------------
// CButton.

IMPLEMENT_DYNAMIC(CButton, CWnd)

BOOL CButton::Create(LPCTSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(L"Button", caption, style, rect, parent, id);
}

// Hands a WM_DRAWITEM passed back to the control to DrawItem, which a subclass can override to
// paint the button. Returning TRUE marks the message as handled; result may be null when the
// caller wants no value.
BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message != WM_DRAWITEM) return CWnd::OnChildNotify(message, wParam, lParam, result);
  DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
  if (result) *result = TRUE;
  return TRUE;
}
