// CAutoMoveDialg: a dialog whose registered child windows the user can drag with the left button. A listener
// hears the press, every move and the release.
#pragma once

#include <vector>

#include "platform/ui/dialog.h"

// Told while a child is dragged: (WM_LBUTTONDOWN | WM_MOUSEMOVE | WM_LBUTTONUP, the child).
class CAutoMoveListener {
 public:
  virtual void OnChildMove(UINT message, HWND child) = 0;

 protected:
  ~CAutoMoveListener() = default;
};

class CAutoMoveDialg : public CDialog {
  DECLARE_DYNAMIC(CAutoMoveDialg)

 public:
  CAutoMoveDialg() = default;
  explicit CAutoMoveDialg(UINT templateId, CWnd* parent = nullptr) : CDialog(templateId, parent) {}

  BOOL PreTranslateMessage(MSG* msg) override;
  virtual int SetMoveListener(CAutoMoveListener* listener);
  // 1 when a registered child was dragged by this press, else 0.
  int TrackChildMove(MSG* msg);

  std::vector<HWND> m_movable;
  CAutoMoveListener* m_pListener = nullptr;

 private:
  bool IsMovable(HWND hwnd) const;
  void Notify(UINT message, HWND child);
  // Takes the next message of this thread, letting the window system turn input into messages meanwhile.
  bool NextMessage(MSG* msg);
};
