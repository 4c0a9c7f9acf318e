/*
 * Stretches pictures, rounds window corners, fills gradients and paints minimised icons through
 * GDI and GDI+; the functions share no state, and each returns early on the empty or missing input
 * it tests for.
 */
#include "BaseClass/DrawHelpers.h"

#include "platform/ui/dc.h"
#include "platform/ui/wnd.h"

void DrawImageToMemDC(CDC* memDc, const RECT& rect, Gdiplus::Image* image) {
  if (image == nullptr || memDc == nullptr || image->GetWidth() == 0) return;
  Gdiplus::Graphics graphics(memDc->GetSafeHdc());
  // Top left, top right and bottom left define the target parallelogram; GDI+ derives the fourth
  // corner and scales the whole image to fit.
  const Gdiplus::Point corners[3] = {Gdiplus::Point(rect.left, rect.top), Gdiplus::Point(rect.right, rect.top),
                                     Gdiplus::Point(rect.left, rect.bottom)};
  graphics.DrawImage(image, corners, 3);
}

int SetRoundWindowRgn(CWnd* dialog) {
  if (dialog == nullptr || !::IsWindow(dialog->GetSafeHwnd())) return -1;
  CRect rect;
  dialog->GetWindowRect(&rect);
  // Such a region leaves out its right and bottom edges, so one is added; without it the window
  // would lose its last column and row.
  HRGN region = ::CreateRoundRectRgn(0, 0, rect.Width() + 1, rect.Height() + 1, 16, 16);
  // The window owns the region from here on.
  dialog->SetWindowRgn(region, FALSE);
  return 0;
}

int FillVerticalGradient(CDC* dc, const RECT& rect, COLORREF top, COLORREF bottom) {
  const int h = rect.bottom - rect.top;
  if (h <= 0) return 1;
  // Below 256 pixels each row gets its own colour. A height of 300 gives bands of 2 and 150
  // passes, the last at y = 0 with d = 300, exactly the top colour.
  const int band = h < 256 ? 1 : h / 128;
  const int width = rect.right - rect.left;
  // A last band that starts above the top would step past the top colour: hold it there.
  const auto channel = [h](int from, int to, int d) { return from + (d > h ? h : d) * (to - from) / h; };
  int y = h;
  do {
    y -= band;
    const int d = h - y;
    const COLORREF color = RGB(channel(GetRValue(bottom), GetRValue(top), d),
                               channel(GetGValue(bottom), GetGValue(top), d),
                               channel(GetBValue(bottom), GetBValue(top), d));
    CBrush brush(color);
    CBrush* old = dc->SelectObject(&brush);
    dc->PatBlt(rect.left, rect.top + y, width, band, PATCOPY);
    dc->SelectObject(old);
  } while (y > 0);
  return band;
}

void PaintMinimisedIcon(CWnd* window, HICON icon) {
  if (window == nullptr || !::IsWindow(window->GetSafeHwnd())) return;
  // Constructing the paint DC validates the update region, so this happens even when there is no
  // icon to draw.
  CPaintDC dc(window);
  window->SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
  CRect client;
  window->GetClientRect(&client);
  const int x = (client.Width() - GetSystemMetrics(SM_CXICON) + 1) / 2;
  const int y = (client.Height() - GetSystemMetrics(SM_CYICON) + 1) / 2;
  if (icon != nullptr) dc.DrawIcon(x, y, icon);
}
