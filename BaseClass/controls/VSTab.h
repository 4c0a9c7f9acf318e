// CVSTab: the owner-drawn strip of page tabs at the top (horizontal) or the left edge (vertical) of a main tab
// page. Dark tabs with a lighter selected one; an optional close box at the right end. Left and right clicks
// reach the parent as WM_NOTIFY posts (wParam the strip's id 1147) carrying a heap _VSTAB_NOTIFY that the
// parent frees whatever the code; the parent switches the sub-page, sets m_nSelected and redraws.
//
// The owner sets the layout fields (orientation, tab size, close box), calls Create with an empty rectangle and
// then moves the strip. UI thread only.
#pragma once

#include <list>
#include <memory>

#include "platform/ui/imagelist.h"
#include "platform/ui/wnd.h"

class CDialog;
class TMemDC;

#define VSTN_LCLICK 4357
#define VSTN_RCLICK 4358

// Hit results besides a tab index.
constexpr int kVSTabAfterTabs = -1;  // the 20 pixels after the last horizontal tab
constexpr int kVSTabButton = -2;     // x from right - 34 to right - 18
constexpr int kVSTabClose = -3;      // the close box, x from right - 18 to right - 2, when shown
constexpr int kVSTabNowhere = -99;

struct TabItem {
  int nLeftImage = -1;  // index in the image list, -1 none
  int nRightImage = -1;
  int nId = 0;     // position in the order added
  int nValue = 0;  // the owner's value
  int nLevel = 0;
  int nWidth = 0;  // the width its title needs in a horizontal strip, margins included, its picture not
  CString strTitle;
  CDialog* pPage = nullptr;  // not owned
};

struct _VSTAB_NOTIFY {
  NMHDR hdr;
  TabItem* pItem;  // the clicked tab, null for the negative hit results
  int nIndex;      // hit result
  int x, y;        // screen coordinates
};

class CVSTab : public CWnd {
  DECLARE_DYNAMIC(CVSTab)

 public:
  static constexpr int kControlId = 1147;

  CVSTab();
  ~CVSTab() override;

  // FALSE when the window could not be made.
  BOOL Create(CWnd* parent, const RECT& rect);
  // The new tab count, or -1 when a tab with that id exists.
  int AddTab(LPCTSTR title, CDialog* page, int value);
  // A tab index, or one of the kVSTab results, for a point in client coordinates.
  int HitTest(CPoint point) const;
  const TabItem* GetTab(int id) const;
  // Shows the image list's picture `leftImage` left of the tab's title, the tab widened by the picture's room
  // while every tab of a horizontal strip fits with its picture; a strip too narrow for them shows titles only.
  // 0, or -1 when no tab has that id.
  int SetTabImage(int id, int leftImage);
  // Gives the tab a new title and the room it needs, and redraws the strip. 0, or -1 when no tab has that id.
  int SetTabTitle(int id, LPCTSTR title);
  // The tab font's height from the language's size text: clamped to 8..32, 17 for an empty text.
  static int FontHeightFromText(const CString& text);

  int m_nOrientation = 1;  // 1 horizontal, else vertical
  int m_nCtrlId = 0;
  int m_nTabCount = 0;
  int m_nSelected = 0;
  int m_nTabWidth = 140;  // a horizontal tab's width, unless its title needs more or the strip has less
  int m_nTabHeight = 40;
  int m_bHover[3] = {0, 0, 0};  // areas -1, -2, -3
  int m_nLastHit = kVSTabNowhere;
  int m_nPrevHit = kVSTabNowhere;
  int m_bTracking = 0;
  CPoint m_ptLast;
  CFont m_font;
  COLORREF m_crNormal = RGB(152, 152, 152);
  COLORREF m_crSelected = RGB(255, 255, 255);
  CImageList* m_pImageList = nullptr;  // owned by the parent
  int m_bShowClose = 0;

 protected:
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnRButtonDown(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnMouseLeave();
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  // The width of the tabs whose titles need less: the tab width, made narrower (never below a title's need) until
  // all the tabs fit a strip that wide.
  int ShortTabWidth(int stripWidth) const;
  // The left edge of a horizontal tab: the widths of the tabs before it.
  int TabLeft(int index, int stripWidth) const;
  // Whether the tabs' left pictures are shown: always in a vertical strip, in a horizontal one while every tab
  // fits the strip with its picture.
  bool ImagesFit(int stripWidth) const;
  // The width a tab needs, with its picture's room when pictures are shown.
  int NeedOf(const TabItem& tab, bool images) const;
  CRect TabRect(int index, const CRect& client) const;
  void DrawStrip(CDC& dc, const CRect& client);
  void DrawTab(CDC& dc, const TabItem& tab, const CRect& rect, bool images);
  void Notify(UINT code, int hit, CPoint point);
  void ArmTimer();
  // The room the tab's title needs, a margin each side, so that no language is cut (0 before the window exists).
  void MeasureTitle(TabItem& tab);

  std::list<TabItem*> m_tabs;
  std::unique_ptr<TMemDC> m_pMemDC;
  CSize m_memSize;
  bool m_bTimerArmed = false;
  bool m_bMoved = false;
};
