// How the users tab and the system tab make their pages: a page exists when "ui.xml" switches it on under the
// tab's class name, its window is created hidden as the tab's child, and an item on the tab's strip leads to
// it when its rights condition holds. Window thread only.
#pragma once

#include <memory>

#include "client/MainTabBaseDlg.h"
#include "client/AppServices.h"

namespace admin_tabs {

inline bool Enabled(const char* tabName, const char* pageName) {
  return AppServices().UiConfig().IsEnabled(tabName, pageName) != 0;
}

// Gives the page the tab's language and creates its window from its template.
inline void CreatePageWindow(CMainTabBaseDlg& tab, TBaseDialog& page, UINT templateId) {
  page.SetLanguage(tab.GetLanguage());
  page.Create(templateId, &tab);
}

// Constructs the page when its switch is on and creates its window hidden; -1 when the pump after it asked to
// stop.
template <typename Page>
int MakePage(CMainTabBaseDlg& tab, const char* tabName, std::unique_ptr<Page>& page, const char* pageName,
             UINT templateId) {
  if (!Enabled(tabName, pageName)) return 0;
  if (page == nullptr) page = std::make_unique<Page>(&tab, tab.GetLanguage());
  if (page->GetSafeHwnd() != nullptr) return 0;
  CreatePageWindow(tab, *page, templateId);
  page->ShowWindow(SW_HIDE);
  return tab.PumpMessages() < 0 ? -1 : 0;
}

// Appends the page's item with its icon to the strip; the first item's page becomes the current page.
inline void AddItem(CMainTabBaseDlg& tab, TBaseDialog& page, UINT templateId, const char* key, const wchar_t* text,
                    TabIcon icon) {
  if (page.GetSafeHwnd() == nullptr) CreatePageWindow(tab, page, templateId);
  tab.AddIconTab(key, text, &page, 0, icon);
  if (tab.m_pCurrentPage == nullptr) tab.m_pCurrentPage = &page;
}

// Destroys the pages' windows and frees them, in the order given.
template <typename... Pages>
void DestroyPages(std::unique_ptr<Pages>&... pages) {
  const auto destroy = [](auto& page) {
    if (page != nullptr && page->GetSafeHwnd() != nullptr) page->DestroyWindow();
    page.reset();
  };
  (destroy(pages), ...);
}

}  // namespace admin_tabs
