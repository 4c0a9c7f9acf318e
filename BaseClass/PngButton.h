// CPngButton: the image button of the client. Its look is one picture of the skin folder: in the strip modes
// four equal states side by side (normal, hover, selected, disabled), in mode 1 the whole picture stretched
// over the button. An optional caption is drawn over the picture.
#pragma once

#include <memory>

#include "platform/ui/button.h"
#include "platform/ui/gdiplus.h"

class CToolTipCtrl;
class TMemDC;

class CPngButton : public CButton {
  DECLARE_DYNAMIC(CPngButton)

 public:
  // Drawing modes: the whole picture stretched, or a four-state strip whose loading sizes the window to one
  // state. Any other value draws the strip at the window's own size.
  static constexpr int kModeStretch = 1;
  static constexpr int kModeStripResize = 4;
  // LoadImage results.
  static constexpr int kLoadNoBitmap = -1;  // no picture, or one too large to decode (PictureSize.h)
  static constexpr int kLoadEmptyPicture = -2;
  // "Selected text colour" that stands for none.
  static constexpr COLORREF kNoSelectedColor = RGB(255, 0, 255);

  // Called on hover (state 1) and leave (state 0) with the message's parameters.
  typedef void (*HoverCallback)(WPARAM wParam, LPARAM lParam, int state, void* context);

  explicit CPngButton(int mode = kModeStripResize);
  ~CPngButton() override;

  // code: last digit the drawing mode; 10000-19999 a black and 20000-29999 a white caption from the window
  // text, font height (code / 10) % 100. 0, kLoadNoBitmap or kLoadEmptyPicture.
  int LoadImage(const wchar_t* path, int code);
  // White, centred caption of height 14 (the window text when empty).
  void SetText(const wchar_t* text);
  // White caption with the format and left offset; the selected colour turns the caption bold.
  void SetTextStyle(int leftOffset, UINT format, const wchar_t* text, int fontHeight, COLORREF selectedColor);

  void DrawItem(LPDRAWITEMSTRUCT dis) override;

  // Read-only views for the pages and tests.
  int GetMode() const { return m_nMode; }
  int GetStateWidth() const { return m_nStateWidth; }
  int GetImageHeight() const { return m_nHeight; }
  const CString& GetCaption() const { return m_strCaption; }
  COLORREF GetTextColor() const { return m_crText; }
  int GetFontHeight() const { return m_nFontHeight; }
  UINT GetTextFormat() const { return m_nFormat; }
  bool IsHovering() const { return m_bHover; }
  // The strip state the next paint shows for the item state (ODS_* bits).
  int ChooseState(UINT itemState) const;

  BOOL m_bSelected = FALSE;
  int m_nFontWeight = FW_NORMAL;
  HoverCallback m_pHoverCallback = nullptr;
  void* m_pHoverContext = nullptr;
  // Shown as the button's tooltip while the mouse rests on it (nothing when empty); pages may change it any time.
  CString m_strTip;

 protected:
  void PreSubclassWindow() override;
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg LRESULT OnMouseHoverMsg(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnMouseLeaveMsg(WPARAM wParam, LPARAM lParam);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg LRESULT OnQueryOwnerDrawn(WPARAM wParam, LPARAM lParam);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  void ApplyTextCode(int code);
  void FreePictureAndCaches();
  void PaintParentBackground(CDC* dc);
  void PaintStretched(CDC* dc, const CRect& client);
  void PaintCaption(CDC* dc, const RECT& item, COLORREF color);
  void RequestRepaint();
  // Hands a mouse message to the tooltip, made on the first one while there is a tip text.
  void RelayToTip(UINT message, CPoint point);

  int m_nMode;
  Gdiplus::Bitmap* m_pImage = nullptr;
  int m_nWidth = 0;
  int m_nHeight = 0;
  int m_nStateWidth = 0;
  CString m_strFileName;
  CRect m_rcButton;
  bool m_bTracking = false;
  bool m_bHover = false;
  bool m_bRefreshBackground = false;
  TMemDC* m_pImageCache = nullptr;
  TMemDC* m_pBackgroundCache = nullptr;
  CString m_strCaption;
  COLORREF m_crText = RGB(0, 0, 0);
  COLORREF m_crSelectedText = kNoSelectedColor;
  UINT m_nFormat = DT_CENTER;
  int m_nTextLeft = 0;
  BOOL m_bWholeRect = TRUE;
  int m_nFontHeight = 18;
  std::unique_ptr<CToolTipCtrl> m_pTip;
  CString m_strTipShown;  // the text the tooltip holds
};
