// The base of the standard controls that Qt draws (edit, combo box, list box): the user's input reaches the Qt
// widget only when its message reaches the class's default procedure, so a subclass can still swallow keys and
// clicks. Before the widget paints, the parent is asked for the control's colours (WM_CTLCOLOR*), as dialogs
// colour their controls.
#pragma once

#include <QWidget>

#include <functional>

#include "platform/ui/window_state.h"

namespace ui {

class NativeBehaviour : public Behaviour {
 public:
  bool Native() const override { return true; }
  LRESULT DefProc(WindowState& state, UINT message, WPARAM wParam, LPARAM lParam) override;
  void FontChanged(WindowState& state) override;
  // The widget's signals stop reaching the behaviour before it goes.
  void Destroyed(WindowState& state) override;

 protected:
  // The WM_CTLCOLOR* message the control sends its parent before painting.
  virtual UINT ColorMessage(const WindowState& state) const { return WM_CTLCOLOREDIT; }
  // Watches the widget's paint events for the colour query; call on the widget the control returns.
  void PrepareWidget(WindowState& state, QWidget* widget);
};

bool IsInputMessage(UINT message);
// The item search of combo and list boxes: the first item after `start` (wrapping around; -1 searches from the
// first) whose text equals `what` or, unless `exact`, starts with it, ignoring case; -1 when none.
int FindItemText(int count, const std::function<QString(int)>& textOf, int start, const QString& what, bool exact);
// Where a sorted box puts a new text: after the items that sort before it or equal it, ignoring case.
int SortedInsertIndex(int count, const std::function<QString(int)>& textOf, const QString& text);
// Copies an item text into a caller's buffer (no size given, as the platform does); returns its length.
LRESULT CopyItemText(const QString& text, LPARAM buffer);
// The font a control shows: its own (WM_SETFONT) or the default GUI font.
QFont ControlFont(const WindowState& state);

}  // namespace ui
