/*
 * Takes each device page through separate steps: object, hidden window, tab, destruction.
 * ConstructPage has to come first, because the later steps pass over an empty slot. AddDeviceTabs
 * then matches the table against the slots, the configuration and the user's rights, and
 * SelectDevice forwards tree clicks to whichever page is current.
 */
#include "client/devices/pages/DeviceTabsDlg.h"

#include <string>

#include "client/devices/pages/DevicePages.h"
#include "client/devices/DeviceSelectTarget.h"
#include "client/AppServices.h"

IMPLEMENT_DYNAMIC(CDeviceTabsDlg, CMainTabBaseDlg)

CDeviceTabsDlg::CDeviceTabsDlg(CWnd* parent, const wchar_t* language, const char* uiClass,
                               const std::vector<DeviceTabRow>& tabs)
    : CMainTabBaseDlg(parent, language, kTabsOnTop), m_szUiClass(uiClass), m_tabs(tabs) {}

CDeviceTabsDlg::~CDeviceTabsDlg() = default;

bool CDeviceTabsDlg::Enabled(DevicePage page) const {
  return DevicePageTemplate(page) != 0 && AppServices().UiConfig().IsEnabled(m_szUiClass, DevicePageClass(page)) != 0;
}

void CDeviceTabsDlg::ConstructPage(DevicePage page) {
  if (Enabled(page) && m_pPages[page] == nullptr) m_pPages[page] = NewDevicePage(page, this, GetLanguage());
}

int CDeviceTabsDlg::MakePageWindow(DevicePage page) {
  TBaseDialog* dialog = m_pPages[page];
  // A page whose window already exists is left alone, so repeated calls are harmless and pump no
  // messages.
  if (dialog == nullptr || dialog->GetSafeHwnd() != nullptr || !Enabled(page)) return 0;
  dialog->SetLanguage(GetLanguage());
  dialog->Create(DevicePageTemplate(page), this);
  dialog->ShowWindow(SW_HIDE);
  return PumpMessages();
}

void CDeviceTabsDlg::DestroyPage(DevicePage page) {
  // A reference to the array element, so that the null assigned at the end lands in m_pPages
  // itself.
  TBaseDialog*& slot = m_pPages[page];
  if (slot == nullptr) return;
  // Cleared before the delete, otherwise SelectDevice would cast a freed page.
  if (m_pCurrentPage == slot) m_pCurrentPage = nullptr;
  if (slot->GetSafeHwnd() != nullptr) slot->DestroyWindow();
  delete slot;
  slot = nullptr;
}

std::vector<const DeviceTabRow*> CDeviceTabsDlg::AddDeviceTabs() {
  const auto tabs = PlanDeviceTabs(
      m_tabs,
      [this](const char* name) {
        for (int i = 0; i < kDevPageCount; ++i) {
          const auto page = static_cast<DevicePage>(i);
          // The first page whose class name matches decides. Requiring an object here is what lets
          // the loop below use the slot without a null test.
          if (std::string(DevicePageClass(page)) == name) return Enabled(page) && m_pPages[page] != nullptr;
        }
        return false;
      },
      [](const char* right) { return AppServices().HasRight("device", right); });
  for (const DeviceTabRow* row : tabs) {
    TBaseDialog* page = m_pPages[row->page];
    if (page->GetSafeHwnd() == nullptr) {
      page->SetLanguage(GetLanguage());
      page->Create(DevicePageTemplate(row->page), this);
    }
    AddIconTab(row->titleKey, row->title, page, 0, row->icon);
    if (m_pCurrentPage == nullptr) m_pCurrentPage = page;
  }
  return tabs;
}

int CDeviceTabsDlg::SelectDevice(_DEVICE_INFO* device, bool sameItem) {
  // The cast gives null both when no page is current and when the page takes no devices.
  if (auto* target = dynamic_cast<CDeviceSelectTarget*>(m_pCurrentPage)) target->SelectDevice(device, sameItem);
  return 0;
}
