/*
 * Builds, fills and tears down the device configuration tab. CreateSubPages makes the enabled page
 * objects and then their hidden windows; CreatePages gives a tab to those the user's rights allow
 * and makes the first one current if none is. A click in the device tree reaches the current page
 * through SelectDevice. The pages belong to m_pPages and are deleted through DestroyPage, which
 * also keeps m_pCurrentPage from dangling.
 */
#include "client/devices/pages/DeviceCfgMainDlg.h"

#include <string>

#include "client/devices/pages/DevicePages.h"
#include "client/devices/DeviceSelectTarget.h"
#include "client/AppServices.h"

namespace {

// Objects are made and destroyed in this order; windows follow kWindowOrder, where the remote
// configuration page comes last.
const DevicePage kConstructOrder[] = {kDevFixPosPage, kDevBlackBodyPage, kDevRemoteCfgPage, kDevCompensatePage};
const DevicePage kWindowOrder[] = {kDevFixPosPage, kDevBlackBodyPage, kDevCompensatePage, kDevRemoteCfgPage};

}  // namespace

CDeviceCfgMainDlg* g_pDeviceCfgMainDlg = nullptr;

IMPLEMENT_DYNAMIC(CDeviceCfgMainDlg, CMainTabBaseDlg)

CDeviceCfgMainDlg::CDeviceCfgMainDlg(CWnd* parent, const wchar_t* language)
    : CMainTabBaseDlg(parent, language, kTabsOnTop) {
  g_pDeviceCfgMainDlg = this;
}

CDeviceCfgMainDlg::~CDeviceCfgMainDlg() {
  if (g_pDeviceCfgMainDlg == this) g_pDeviceCfgMainDlg = nullptr;
  for (DevicePage page : kConstructOrder) DestroyPage(page);
}

bool CDeviceCfgMainDlg::Enabled(DevicePage page) const {
  return DevicePageTemplate(page) != 0 &&
         AppServices().UiConfig().IsEnabled("CDeviceCfgMainDlg", DevicePageClass(page)) != 0;
}

// Destroys the window before the object and nulls the slot through the reference, so a second call
// for the same page, as the destructor makes after OnDestroy, finds nothing to do.
void CDeviceCfgMainDlg::DestroyPage(DevicePage page) {
  TBaseDialog*& slot = m_pPages[page];
  if (slot == nullptr) return;
  if (m_pCurrentPage == slot) m_pCurrentPage = nullptr;
  if (slot->GetSafeHwnd() != nullptr) slot->DestroyWindow();
  delete slot;
  slot = nullptr;
}

int CDeviceCfgMainDlg::CreateSubPages() {
  for (DevicePage page : kConstructOrder) {
    if (Enabled(page) && m_pPages[page] == nullptr) m_pPages[page] = NewDevicePage(page, this, GetLanguage());
  }
  for (DevicePage page : kWindowOrder) {
    TBaseDialog* dialog = m_pPages[page];
    if (dialog == nullptr || dialog->GetSafeHwnd() != nullptr) continue;
    dialog->SetLanguage(GetLanguage());
    dialog->Create(DevicePageTemplate(page), this);
    dialog->ShowWindow(SW_HIDE);
    // The pages not yet reached stay without a window; a later call skips the finished ones and
    // continues there.
    if (PumpMessages() == -100) return -1;
  }
  return 0;
}

int CDeviceCfgMainDlg::CreatePages() {
  CreateSubPages();
  const auto tabs = PlanDeviceTabs(
      DeviceCfgTabs(), [this](const char* name) {
        for (DevicePage page : kConstructOrder) {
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
  return 1;
}

void CDeviceCfgMainDlg::OnDestroy() {
  // The remote configuration page goes while the tab's window still exists; the destructor handles
  // the others.
  DestroyPage(kDevRemoteCfgPage);
  CMainTabBaseDlg::OnDestroy();
}

int CDeviceCfgMainDlg::SelectDevice(_DEVICE_INFO* device, bool sameItem) {
  if (auto* target = dynamic_cast<CDeviceSelectTarget*>(m_pCurrentPage)) target->SelectDevice(device, sameItem);
  return 0;
}
