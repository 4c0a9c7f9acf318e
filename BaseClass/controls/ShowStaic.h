// CShowStaic: a static that shows a picture scaled into its area over a plain background, with an optional
// one-line text on top (each playback window has one for its messages). The picture is built once into a
// memory DC and rebuilt only when the window's size or a field changed: fields change through the setters,
// which mark it stale and invalidate the window. UI thread only.
#pragma once

#include <memory>

#include "platform/ui/gdiplus.h"
#include "platform/ui/static.h"

class TMemDC;

class CShowStaic : public CStatic {
  DECLARE_DYNAMIC(CShowStaic)

 public:
  CShowStaic();
  ~CShowStaic() override;

  void SetBkColor(COLORREF color);
  void SetShowImage(int show);
  void SetKeepAspect(int keep);
  // Not owned; null shows no picture.
  void SetImage(Gdiplus::Image* image);
  void SetText(const CString& text);

  COLORREF GetBkColor() const { return m_crBkColor; }
  const CString& GetText() const { return m_strText; }

  // Where an image of w x h goes in a client area of W x H, as a rectangle.
  static CRect PlaceImage(int W, int H, int w, int h, bool keepAspect);

 protected:
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  void MarkStale();
  void Build(CDC& target, const CRect& client);

  COLORREF m_crBkColor = RGB(0, 0, 0);
  int m_bShowImage = 1;
  int m_bKeepAspect = 1;
  Gdiplus::Image* m_pImage = nullptr;
  CString m_strText;
  std::unique_ptr<TMemDC> m_pMemDC;
  CSize m_builtSize;
  bool m_bStale = true;
};
