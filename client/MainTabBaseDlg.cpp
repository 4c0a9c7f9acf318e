/*
 * Runs a dialog that shows one sub-page at a time beside a strip of tabs. The strip and the
 * sub-pages' windows are made in OnInitDialog, while the tabs are added by CreatePages during the
 * first InitLayout, so a page has no place in the layout before that. A click reaches OnNotify,
 * which hands the tab index to SelectPage; that hides the page in m_pCurrentPage, stores the new
 * one and lays it out. Tab titles are remembered by tab id in m_titles, from which LoadText writes
 * them again in another language.
 */
#include "client/MainTabBaseDlg.h"

#include "platform/ui/app.h"

namespace {

// OnNotify treats a notification as a strip click only when its wParam equals this id.
constexpr int kStripId = 1147;
constexpr int kTabIconSize = 16;

// The icon resources of the image list, in TabIcon order.
constexpr UINT kTabIconResources[kTabIconCount] = {IDI_TAB_CAMERA,   IDI_TAB_FACE,  IDI_TAB_RECORDS,    IDI_TAB_SETTINGS,
                                                   IDI_TAB_SCHEDULE, IDI_TAB_GROUP, IDI_TAB_TEMPERATURE};

}  // namespace

CMainTabBaseDlg::CMainTabBaseDlg(CWnd* parent, const wchar_t* language, int positionMode)
    : TBaseDialog(IDD_MAINTAB_DLG, parent, L"", language), m_nPositionMode(positionMode) {
  // Every mode other than kTabsOnTop counts as tabs on the left, here as in PageArea and
  // LayoutPages.
  m_tab.m_nOrientation = positionMode == kTabsOnTop ? 1 : 2;
}

CMainTabBaseDlg::~CMainTabBaseDlg() = default;

BOOL CMainTabBaseDlg::OnInitDialog() {
  TBaseDialog::OnInitDialog();
  if (m_tab.GetSafeHwnd() == nullptr) m_tab.Create(this, CRect());
  CreateSubPages();
  return TRUE;
}

// Null for an unknown id, and also for a tab whose page is a plain CDialog and not a TBaseDialog,
// because the cast then fails; callers have to test the result.
TBaseDialog* CMainTabBaseDlg::PageOf(int id) {
  const TabItem* item = m_tab.GetTab(id);
  return item != nullptr ? dynamic_cast<TBaseDialog*>(item->pPage) : nullptr;
}

int CMainTabBaseDlg::InitLayout() {
  if (m_tab.GetSafeHwnd() == nullptr) return 0;
  // The tabs are created once, on the first call that finds the strip's window; later calls only
  // lay out and refresh the current page.
  if (m_bCreated == 0) {
    m_tab.ShowWindow(SW_SHOW);
    CreatePages();
    m_bCreated = 1;
    // Every tab page but the current one is hidden here. If CreatePages selected none,
    // m_pCurrentPage is null and all of them stay hidden until SelectPage is called.
    for (int i = 0; i < m_tab.m_nTabCount; ++i) {
      TBaseDialog* page = PageOf(i);
      if (page != nullptr && page->GetSafeHwnd() != nullptr) page->ShowWindow(page == m_pCurrentPage ? SW_SHOW : SW_HIDE);
    }
    if (m_images.GetSafeHandle() != nullptr) m_tab.m_pImageList = &m_images;
  }
  // Placed before the current page's own InitLayout, so that the page arranges its controls within
  // its final size.
  LayoutPages();
  if (m_pCurrentPage != nullptr) {
    m_pCurrentPage->InitLayout();
    m_pCurrentPage->SetLanguage(GetLanguage());
    if (m_pCurrentPage->GetSafeHwnd() != nullptr) m_pCurrentPage->ShowWindow(SW_SHOW);
  }
  return 0;
}

// The area starts one pixel past the strip. For a client of 1000 x 600, tabs on top give (0, 43)
// to (1000, 600), and tabs on the left give (251, 0) to (1000, 600).
CRect CMainTabBaseDlg::PageArea() {
  CRect client;
  GetClientRect(&client);
  if (m_nPositionMode == kTabsOnTop) return CRect(0, kTopStripHeight + 1, client.Width(), client.Height());
  return CRect(kLeftStripWidth + 1, 0, client.Width(), client.Height());
}

int CMainTabBaseDlg::LayoutPages() {
  if (m_tab.GetSafeHwnd() == nullptr) return 0;
  CRect client;
  GetClientRect(&client);
  if (m_nPositionMode == kTabsOnTop) {
    m_tab.MoveWindow(0, 0, client.Width(), kTopStripHeight, TRUE);
  } else {
    m_tab.MoveWindow(0, 0, kLeftStripWidth, client.Height(), TRUE);
  }
  const CRect area = PageArea();
  // Hidden pages are moved as well, so each tab page with a window follows a change of size, not
  // just the visible one.
  for (int i = 0; i < m_tab.m_nTabCount; ++i) {
    TBaseDialog* page = PageOf(i);
    if (page != nullptr && page->GetSafeHwnd() != nullptr) page->MoveWindow(area.left, area.top, area.Width(), area.Height(), TRUE);
  }
  return 0;
}

void CMainTabBaseDlg::OnSize(UINT type, int cx, int cy) {
  TBaseDialog::OnSize(type, cx, cy);
  // A size message can arrive before OnInitDialog has created the strip. LayoutPages is virtual,
  // so the test here also covers an override that does not make it itself.
  if (m_tab.GetSafeHwnd() != nullptr) LayoutPages();
}

int CMainTabBaseDlg::DrawExtra(CDC*, CDC*, const CRect&, bool) {
  if (m_pCurrentPage != nullptr && m_pCurrentPage->GetSafeHwnd() != nullptr) m_pCurrentPage->Invalidate();
  return 0;
}

int CMainTabBaseDlg::OnTabNotify(WPARAM a, LPARAM b, LPARAM c) {
  if (m_pCurrentPage != nullptr) m_pCurrentPage->OnTabNotify(a, b, c);
  return 0;
}

// Titles are set through m_titles, whose index is the tab id. An entry with an empty key is
// skipped and its tab keeps the title it has.
int CMainTabBaseDlg::LoadText() {
  for (int i = 0; i < m_tab.m_nTabCount; ++i) {
    if (TBaseDialog* page = PageOf(i)) page->SetLanguage(GetLanguage());
  }
  for (size_t id = 0; id < m_titles.size(); ++id) {
    const TabTitle& title = m_titles[id];
    if (!title.key.empty()) m_tab.SetTabTitle(static_cast<int>(id), GetText(title.key.c_str(), title.defaultText));
  }
  return 0;
}

int CMainTabBaseDlg::SelectPage(int index, int updateStrip) {
  if (m_tab.m_nTabCount == 0) return 0;
  TBaseDialog* page = PageOf(index);
  if (page == nullptr) return 0;
  // Done before the test for the current page, so that selecting the page already shown still
  // brings the strip's selection into line.
  if (updateStrip != 0 && index >= 0 && index < m_tab.m_nTabCount) {
    m_tab.m_nSelected = index;
    m_tab.Invalidate();
  }
  if (page == m_pCurrentPage) return 0;
  if (m_pCurrentPage != nullptr) {
    // The outgoing page is told while it is still visible and still current; it receives the
    // pointer of the page that replaces it.
    m_pCurrentPage->OnTabNotify(reinterpret_cast<WPARAM>(page), 0, 0);
    if (m_pCurrentPage->GetSafeHwnd() != nullptr) m_pCurrentPage->ShowWindow(SW_HIDE);
  }
  // Stored even when the page has no window yet: a later InitLayout then shows it once the window
  // exists.
  m_pCurrentPage = page;
  if (page->GetSafeHwnd() == nullptr) return 0;
  const CRect area = PageArea();
  page->ShowWindow(SW_SHOW);
  page->MoveWindow(area.left, area.top, area.Width(), area.Height(), TRUE);
  // Called after MoveWindow, because the page lays out its controls from the size it has now.
  page->InitLayout();
  page->SetLanguage(GetLanguage());
  return 0;
}

int CMainTabBaseDlg::BuildTabImages() {
  if (m_images.GetSafeHandle() != nullptr) return 0;
  // The list starts with room for 4 images and grows by 4, so the seven icons fit after one
  // growth.
  if (!m_images.Create(kTabIconSize, kTabIconSize, ILC_COLOR32 | ILC_MASK, 4, 4)) return -1;
  for (UINT id : kTabIconResources) {
    // Without one icon the later ones would take wrong places: the strip then shows titles only.
    if (m_images.Add(::LoadIcon(AfxGetInstanceHandle(), MAKEINTRESOURCE(id))) < 0) {
      // Deleting the list also clears its handle, so the next AddIconTab tries the whole build
      // again.
      m_images.DeleteImageList();
      return -1;
    }
  }
  m_tab.m_pImageList = &m_images;
  return 0;
}

int CMainTabBaseDlg::AddIconTab(const char* titleKey, const wchar_t* defaultTitle, CDialog* page, int value,
                                TabIcon icon) {
  // The result is ignored on purpose: a tab without its icon is still usable, so a failed build
  // does not stop the tab from being added.
  BuildTabImages();
  const int count = m_tab.AddTab(GetText(titleKey, defaultTitle), page, value);
  if (count <= 0) return count;
  m_tab.SetTabImage(count - 1, icon);
  // The strip's count includes tabs added without this method. If one such tab exists, the first
  // call here gets count 2, m_titles grows to two entries, and entry 0 keeps an empty key that
  // LoadText passes over.
  if (m_titles.size() < static_cast<size_t>(count)) m_titles.resize(static_cast<size_t>(count));
  m_titles[static_cast<size_t>(count - 1)] = TabTitle{titleKey != nullptr ? titleKey : "", defaultTitle};
  return count;
}

BOOL CMainTabBaseDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* notify = reinterpret_cast<_VSTAB_NOTIFY*>(lParam);
  // The id is tested before the record is read as a strip notification, since other controls send
  // other structures through the same lParam.
  if (notify != nullptr && static_cast<int>(wParam) == kStripId &&
      (notify->hdr.code == VSTN_LCLICK || notify->hdr.code == VSTN_RCLICK)) {
    if (notify->hdr.code == VSTN_LCLICK && notify->nIndex >= 0) SelectPage(notify->nIndex, 0);
    // The strip's click record is on the heap and is freed here, after the last use of nIndex.
    // Records that go on to the base class are not freed here.
    delete notify;
    return TRUE;
  }
  return TBaseDialog::OnNotify(wParam, lParam, result);
}
