/*
 * Makes the sub-pages of the device tab, gives tabs to the allowed ones and destroys them again.
 * CreateSubPages fills the m_pPages slots and creates hidden windows; CreatePages runs it again,
 * plans the tabs from the pages that exist and records where the device list sits. Camera clicks
 * and the automatic add then depend on m_pCurrentPage. DestroyPage empties a slot, so the window's
 * teardown and the destructor can both go through the pages.
 */
#include "client/devices/pages/DeviceMainDlg.h"

#include "client/devices/pages/DeviceCfgSheetDlg.h"
#include "client/devices/pages/DevicePages.h"
#include "client/devices/pages/DeviceRecordDlg.h"
#include "client/devices/DeviceSelectTarget.h"
#include "client/AppServices.h"

namespace {

// The pages made with their windows at once, then the three temperature pages (the remote configuration page is
// made here too when the first pass did not make it).
const DevicePage kWindowPages[] = {kDevOrganPage, kDevListPage, kDevFacePage, kDevRemoteCfgPage, kDevRecordPage};
const DevicePage kLatePages[] = {kDevFixPosPage, kDevBlackBodyPage, kDevCompensatePage};
// Destruction order of the destructor.
const DevicePage kDestroyOrder[] = {kDevListPage,   kDevFacePage,      kDevRemoteCfgPage,
                                    kDevOrganPage,  kDevRecordPage,    kDevFixPosPage,
                                    kDevBlackBodyPage, kDevCompensatePage};

}  // namespace

CDeviceMainDlg* g_pDeviceMainDlg = nullptr;

IMPLEMENT_DYNAMIC(CDeviceMainDlg, CMainTabBaseDlg)

CDeviceMainDlg::CDeviceMainDlg(CWnd* parent, const wchar_t* language)
    : CMainTabBaseDlg(parent, language, kTabsOnTop) {
  g_pDeviceMainDlg = this;
}

CDeviceMainDlg::~CDeviceMainDlg() {
  if (g_pDeviceMainDlg == this) g_pDeviceMainDlg = nullptr;
  for (DevicePage page : kDestroyOrder) DestroyPage(page);
}

// The template is tested first, so the configuration is asked only about pages the program has.
bool CDeviceMainDlg::Enabled(DevicePage page) const {
  return DevicePageTemplate(page) != 0 &&
         AppServices().UiConfig().IsEnabled("CDeviceMainDlg", DevicePageClass(page)) != 0;
}

// The current-page pointer is cleared before the delete, so SelectDevice cannot reach a dead page.
// An empty slot returns at once, which lets the destructor pass over the pages OnDestroy has
// already removed.
void CDeviceMainDlg::DestroyPage(DevicePage page) {
  TBaseDialog*& slot = m_pPages[page];
  if (slot == nullptr) return;
  if (m_pCurrentPage == slot) m_pCurrentPage = nullptr;
  if (slot->GetSafeHwnd() != nullptr) slot->DestroyWindow();
  delete slot;
  slot = nullptr;
}

// Can run more than once: a filled slot keeps its object, and an existing window is left alone. On
// -1 the pages made so far stay in their slots.
int CDeviceMainDlg::CreateSubPages() {
  const auto makeWindow = [this](DevicePage page) {
    TBaseDialog* dialog = m_pPages[page];
    if (dialog == nullptr || dialog->GetSafeHwnd() != nullptr) return 0;
    dialog->SetLanguage(GetLanguage());
    dialog->Create(DevicePageTemplate(page), this);
    dialog->ShowWindow(SW_HIDE);
    return PumpMessages();
  };
  for (DevicePage page : kWindowPages) {
    if (!Enabled(page)) continue;
    if (m_pPages[page] == nullptr) m_pPages[page] = NewDevicePage(page, this, GetLanguage());
    if (makeWindow(page) == -100) return -1;
  }
  for (DevicePage page : kLatePages) {
    if (Enabled(page) && m_pPages[page] == nullptr) m_pPages[page] = NewDevicePage(page, this, GetLanguage());
  }
  for (DevicePage page : kLatePages) {
    if (Enabled(page) && makeWindow(page) == -100) return -1;
  }
  return 0;
}

int CDeviceMainDlg::CreatePages() {
  CreateSubPages();
  // The loop below uses the page of each planned row without a null check, so the first test
  // reports a name only when its page is enabled and its object exists.
  const auto tabs = PlanDeviceTabs(
      DeviceMainTabs(),
      [this](const char* name) {
        for (int i = 0; i < kDevPageCount; ++i) {
          const auto page = static_cast<DevicePage>(i);
          if (std::string(DevicePageClass(page)) == name) return Enabled(page) && m_pPages[page] != nullptr;
        }
        return false;
      },
      [](const char* right) { return AppServices().HasRight("device", right); });
  DevListPageIndex = -1;
  for (const DeviceTabRow* row : tabs) {
    TBaseDialog* page = m_pPages[row->page];
    if (page->GetSafeHwnd() == nullptr) {
      page->SetLanguage(GetLanguage());
      page->Create(DevicePageTemplate(row->page), this);
    }
    AddIconTab(row->titleKey, row->title, page, 0, row->icon);
    if (m_pCurrentPage == nullptr) m_pCurrentPage = page;
  }
  DevListPageIndex = DeviceListTabIndex(tabs);
  return 1;
}

void CDeviceMainDlg::OnDestroy() {
  for (DevicePage page : {kDevListPage, kDevFacePage, kDevRemoteCfgPage, kDevOrganPage, kDevRecordPage}) {
    DestroyPage(page);
  }
  CMainTabBaseDlg::OnDestroy();
}

int CDeviceMainDlg::SelectDevice(_DEVICE_INFO* device, bool sameItem) {
  // A cross-cast: a page that does not implement CDeviceSelectTarget ignores the click, and so
  // does a null current page.
  if (auto* target = dynamic_cast<CDeviceSelectTarget*>(m_pCurrentPage)) target->SelectDevice(device, sameItem);
  return 0;
}

CDeviceCfgSheetDlg* CDeviceMainDlg::DeviceListPage() const {
  return static_cast<CDeviceCfgSheetDlg*>(m_pPages[kDevListPage]);
}

CDeviceRecordDlg* CDeviceMainDlg::RecordPage() const { return static_cast<CDeviceRecordDlg*>(m_pPages[kDevRecordPage]); }

int CDeviceMainDlg::OpenDeviceListForAutoAdd() {
  if (DevListPageIndex >= 0) SelectPage(DevListPageIndex, 1);
  CDeviceCfgSheetDlg* list = DeviceListPage();
  // The automatic add starts only if the list page really became the current one; without a tab
  // for it, another page may still be showing.
  if (list != nullptr && list->GetSafeHwnd() != nullptr && m_pCurrentPage == list) list->AutoAddDevice();
  return 0;
}
