// BCMenu: the owner-drawn menu. A CMenu whose popups draw their own items: a light band down the left edge that
// holds the check marks, roomy rows, a framed highlight under the mouse, greyed text for greyed items, thin
// separators that start after the band, and a drawn arrow for submenus. Submenus appended to it draw the same
// way. Items, greying, checks and tracking are CMenu's (and TrackPopupMenu sends the chosen command to the owner
// as WM_COMMAND, as any menu does).
//
// Ownership: as CMenu (the object destroys its menu unless it was detached). UI thread only.
#pragma once

#include "platform/ui/menu.h"

class BCMenu : public CMenu {
 public:
  // Geometry of the look, in pixels.
  static constexpr int kItemHeight = 24;
  static constexpr int kSeparatorHeight = 7;
  static constexpr int kBandWidth = 28;   // the check-mark band
  static constexpr int kTextGap = 8;      // between band and text
  static constexpr int kArrowWidth = 20;  // room for the submenu arrow and the right margin
  // Colours of the look (0x00BBGGRR, as COLORREF).
  static constexpr COLORREF kBackColor = RGB(252, 252, 252);
  static constexpr COLORREF kBandColor = RGB(228, 233, 242);
  static constexpr COLORREF kFrameColor = RGB(151, 160, 176);
  static constexpr COLORREF kSelectFill = RGB(205, 226, 252);
  static constexpr COLORREF kSelectFrame = RGB(102, 150, 214);
  static constexpr COLORREF kTextColor = RGB(24, 24, 24);
  static constexpr COLORREF kGrayTextColor = RGB(160, 160, 160);
  static constexpr COLORREF kCheckColor = RGB(32, 76, 140);

  BCMenu() = default;

  // As CMenu's, with the owner-drawn look.
  BOOL CreatePopupMenu();
  BOOL CreateMenu();
  BOOL LoadMenu(UINT id);
  // Gives an existing menu (and its submenus) the look; FALSE for no menu.
  static BOOL SetLook(HMENU menu);
  // True when the menu draws with this look.
  static bool HasLook(HMENU menu);
};
