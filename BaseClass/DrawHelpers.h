// Drawing helpers shared by the skinned windows: a picture into a memory DC, the rounded shape of every
// skinned dialog, the vertical gradient of the recording time bar, and the icon a minimised window shows.
#pragma once

#include "platform/ui/gdi.h"
#include "platform/ui/gdiplus.h"

class CWnd;

// Draws the picture stretched into the rectangle; does nothing without picture or DC.
void DrawImageToMemDC(CDC* memDc, const RECT& rect, Gdiplus::Image* image);
// Gives the window a rounded-rectangle region (16 x 16 corners) over its size, without redrawing. 0, or -1
// when the dialog has no window.
int SetRoundWindowRgn(CWnd* dialog);
// Fills the rectangle from the bottom colour up to the top colour in bands; returns the band height used.
int FillVerticalGradient(CDC* dc, const RECT& rect, COLORREF top, COLORREF bottom);
// A minimised window's painting (call it from OnPaint when IsIconic): erases the icon background and draws the
// icon centred in the client area.
void PaintMinimisedIcon(CWnd* window, HICON icon);
