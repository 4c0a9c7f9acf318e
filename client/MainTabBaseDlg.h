// CMainTabBaseDlg: the base of the main pages that hold several sub-pages behind a strip of tabs (AI, attendance,
// device management, device configuration, sign-in, system settings, users). The main window creates the page
// as a child and tells it when it is shown (InitLayout) and hidden (OnTabNotify); the base owns the strip, lays
// the strip and the sub-pages out, switches sub-pages when a tab is clicked and passes the show, hide and
// language events on to the current sub-page, and gives the tab titles a new language. A derived page creates its sub-pages (CreateSubPages, when its
// window exists, each that ui.xml enables) and gives tabs to those the user's rights allow (CreatePages, on the
// first show), each tab with its icon. UI thread only; the derived page owns and destroys its sub-pages.
#pragma once

#include <string>
#include <vector>

#include "BaseClass/TBaseDialog.h"
#include "BaseClass/controls/VSTab.h"
#include "client/TabIcons.h"
#include "platform/ui/imagelist.h"
#include "resources/resource.h"

class CMainTabBaseDlg : public TBaseDialog {
 public:
  static constexpr int kTabsOnTop = 1;
  static constexpr int kLeftStripWidth = 250;
  static constexpr int kTopStripHeight = 42;

  CMainTabBaseDlg(CWnd* parent, const wchar_t* language, int positionMode);
  ~CMainTabBaseDlg() override;

  int InitLayout() override;
  int OnTabNotify(WPARAM a, LPARAM b, LPARAM c) override;
  void OnSize(UINT type, int cx, int cy) override;
  int DrawExtra(CDC* memDc, CDC* targetDc, const CRect& client, bool freshlyRendered) override;
  int LoadText() override;

  virtual int CreatePages() { return 0; }
  virtual int CreateSubPages() { return 0; }
  virtual int LayoutPages();
  // Shows the sub-page of the tab with this id; with updateStrip the strip's selection follows. Returns 0.
  int SelectPage(int index, int updateStrip);
  // Fills the strip's image list (16 x 16, 32-bit with a mask) with the tab icons, in TabIcon order, once, and
  // gives it to the strip. 0, or -1 when the list cannot be made or an icon is missing from the resources.
  int BuildTabImages();
  // Appends a tab with its TabIcon left of the title (the image list built first): the strip's tab count, or -1
  // when the strip refused the tab. The title is the language table's text of the key, in the page's language;
  // the tab keeps the key, so that its title follows a later change of language.
  int AddIconTab(const char* titleKey, const wchar_t* defaultTitle, CDialog* page, int value, TabIcon icon);

  CVSTab m_tab;
  CImageList m_images;
  int m_nPositionMode;
  int m_bCreated = 0;
  TBaseDialog* m_pCurrentPage = nullptr;

 protected:
  BOOL OnInitDialog() override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  // The sub-page area of the layout.
  CRect PageArea();
  TBaseDialog* PageOf(int id);

 private:
  struct TabTitle {
    std::string key;
    CString defaultText;
  };
  std::vector<TabTitle> m_titles;  // by tab id; an empty key: the tab was given a fixed title
};
