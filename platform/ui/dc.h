// The window DCs: CPaintDC (BeginPaint/EndPaint during WM_PAINT), CClientDC and CWindowDC (GetDC/ReleaseDC,
// usable from any thread: they draw into the window's backing picture under its lock and ask for a repaint).
#pragma once

#include "platform/ui/gdi.h"
#include "platform/ui/window.h"

class CWnd;

class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* wnd);
  ~CPaintDC() override;
  PAINTSTRUCT m_ps{};

 protected:
  HWND m_hWnd;
};

class CClientDC : public CDC {
 public:
  explicit CClientDC(CWnd* wnd);
  ~CClientDC() override;

 protected:
  HWND m_hWnd;
};

class CWindowDC : public CDC {
 public:
  explicit CWindowDC(CWnd* wnd);
  ~CWindowDC() override;

 protected:
  HWND m_hWnd;
};
