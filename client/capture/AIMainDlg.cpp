/*
 * Builds the AI module's sub-pages, gives the permitted ones a tab and routes play requests to
 * their video windows. CreateSubPages makes the objects and most windows while pumping messages;
 * CreatePages completes what is missing and adds the tabs. A play request goes to the current
 * sub-page, whereas a restart after a login goes to each view that exists. Sub-page pointers may
 * be null, so the routing methods test them first.
 */
#include "client/capture/AIMainDlg.h"

#include "BaseClass/MainDlgServices.h"
#include "client/capture/AIFaceMainDlg.h"
#include "client/capture/AIHtmlPVFDlg.h"
#include "client/capture/AIPVFMainDlg.h"
#include "client/capture/FaceVieoDlg.h"
#include "client/capture/PVFVieoDlg.h"
#include "client/devices/DeviceRegistry.h"
#include "client/capture/TempFilterVieoDlg.h"
#include "client/capture/TemperatureFilterDlg.h"
#include "client/AppServices.h"
#include "client/ShellMessages.h"
#include "client/video/PlayBase.h"
#include "resources/resource.h"

CAIMainDlg* g_pAIMainDlg = nullptr;

BEGIN_MESSAGE_MAP(CAIMainDlg, CMainTabBaseDlg)
  ON_MESSAGE(WM_RESTART_DEVICE_PLAYERS, OnRestartDevicePlayers)
END_MESSAGE_MAP()

bool ReplayDeviceVideo(CPlayBase* player, int64_t deviceId, int stream) {
  // A window that shows another device, or none, is left alone.
  if (player == nullptr || deviceId == 0 || player->m_nDeviceId.load() != deviceId) return false;
  // Without a registry the login counts as 0, which skips the shortcut below, so the play request
  // still goes out.
  const LONGLONG login = DeviceRegistry() != nullptr ? DeviceRegistry()->GetLoginHandle(deviceId) : 0;
  // A window that subscribed on this very login (its own play logged the device in) needs nothing.
  if (login != 0 && player->m_lLoginHandle.load() == login && player->PlayState() >= 2) return false;
  const CString name = player->CameraName();
  player->PlayVideo(deviceId, name, stream < 0 ? player->m_nStreamType : stream);
  return true;
}

CAIMainDlg::CAIMainDlg(CWnd* parent, const wchar_t* language) : CMainTabBaseDlg(parent, language, kTabsOnTop) {
  g_pAIMainDlg = this;
}

CAIMainDlg::~CAIMainDlg() {
  // The global pointer is cleared before the sub-pages go, so nothing reaches them through it
  // during the teardown. If another page has registered itself meanwhile, its entry stays.
  if (g_pAIMainDlg == this) g_pAIMainDlg = nullptr;
  m_pCurrentPage = nullptr;
  for (TBaseDialog* page : std::initializer_list<TBaseDialog*>{m_pFaceDlg, m_pPVFDlg, m_pHtmlDlg, m_pTemperatureDlg}) {
    // The windows are destroyed while the objects are still whole, so that each page's own
    // OnDestroy runs; inside the base destructors that override would no longer be reached.
    if (page != nullptr && ::IsWindow(page->GetSafeHwnd())) page->DestroyWindow();
  }
  delete m_pFaceDlg;
  m_pFaceDlg = nullptr;
  delete m_pPVFDlg;
  m_pPVFDlg = nullptr;
  delete m_pHtmlDlg;
  m_pHtmlDlg = nullptr;
  delete m_pTemperatureDlg;
  m_pTemperatureDlg = nullptr;
}

bool CAIMainDlg::SubPageEnabled(const char* className) {
  return AppServices().UiConfig().IsEnabled("CAIMainDlg", className) != 0;
}

bool CAIMainDlg::SubPageAllowed(const char* subKey) { return AppServices().HasRight("ai", subKey); }

bool CAIMainDlg::PumpStartUp() { return PumpMessages() >= 0; }

bool CAIMainDlg::EnsureWindow(TBaseDialog* page, UINT templateId, bool pump) {
  // A sub-page that was not made counts as done. A window that exists is kept, so calling this
  // repeatedly is harmless; false comes back only when the pump reports a stop.
  if (page == nullptr) return true;
  if (page->GetSafeHwnd() == nullptr) {
    page->SetLanguage(GetLanguage());
    page->Create(templateId, this);
    page->ShowWindow(SW_HIDE);
    if (pump && !PumpStartUp()) return false;
  }
  return true;
}

// Can be called again after a stop: each object is made only while its pointer is null and each
// window only while it has no handle, so a second call carries on where the first one returned -1.
int CAIMainDlg::CreateSubPages() {
  if (GetSafeHwnd() == nullptr) return 0;
  if (m_pFaceDlg == nullptr) m_pFaceDlg = new CAIFaceMainDlg(this, GetLanguage());
  if (!EnsureWindow(m_pFaceDlg, IDD_AIFACEMAIN_DLG, true)) return -1;
  if (SubPageEnabled("CAIPVFMainDlg")) {
    if (m_pPVFDlg == nullptr) m_pPVFDlg = new CAIPVFMainDlg(this, GetLanguage());
    if (!EnsureWindow(m_pPVFDlg, IDD_AIPVFMAIN_DLG, true)) return -1;
  }
  if (SubPageEnabled("CAIHtmlPVFDlg")) {
    if (m_pHtmlDlg == nullptr) m_pHtmlDlg = new CAIHtmlPVFDlg(this, L"zh-cn");
    if (!EnsureWindow(m_pHtmlDlg, IDD_AIHTMLPVF_DLG, true)) return -1;
  }
  // The temperature page's window is made on the page's first show.
  if (SubPageEnabled("CTemperatureFilterDlg") && m_pTemperatureDlg == nullptr)
    m_pTemperatureDlg = new CTemperatureFilterDlg(this, GetLanguage());
  return 0;
}

int CAIMainDlg::CreatePages() {
  CreateSubPages();
  // The face view gets its window even when the loop below gives it no tab, for example when the
  // user lacks the right.
  EnsureWindow(m_pFaceDlg, IDD_AIFACEMAIN_DLG, false);
  struct SubPage {
    const char* className;
    const char* subKey;
    const char* textKey;
    const wchar_t* text;
    TBaseDialog* page;
    UINT templateId;
    TabIcon icon;
  };
  // The web capture page shares the person/vehicle view's right but not its tab text: both tabs can be shown.
  const SubPage pages[] = {
      {"CAIFaceMainDlg", "aiface", "AIMAIN_DLG_USERFACE", L"人脸识别", m_pFaceDlg, IDD_AIFACEMAIN_DLG, kTabIconFace},
      {"CAIPVFMainDlg", "aipvf", "AIMAIN_DLG_TITLE", L"机非人识别", m_pPVFDlg, IDD_AIPVFMAIN_DLG, kTabIconCamera},
      {"CAIHtmlPVFDlg", "aipvf", "AIMAIN_DLG_WEBPVF", L"机非人识别（网页）", m_pHtmlDlg, IDD_AIHTMLPVF_DLG,
       kTabIconCamera},
      {"CTemperatureFilterDlg", "aitemp", "AITEMPERATURE_DLG_TITLE", L"体温筛查", m_pTemperatureDlg,
       CTemperatureFilterDlg::kTemplateId, kTabIconTemperature},
  };
  for (const SubPage& entry : pages) {
    // A tab needs the object, the switch in the configuration and the user's right. Without the
    // "aipvf" right, both the person/vehicle tab and the web tab are left out.
    if (entry.page == nullptr || !SubPageEnabled(entry.className) || !SubPageAllowed(entry.subKey)) continue;
    EnsureWindow(entry.page, entry.templateId, false);
    AddIconTab(entry.textKey, entry.text, entry.page, 0, entry.icon);
    // The first entry that passes becomes the current page, so the order of the table decides
    // which one that is.
    if (m_pCurrentPage == nullptr) m_pCurrentPage = entry.page;
  }
  return 1;
}

// The web page has no branch here because it has no video window; a request while it is current is
// dropped.
void CAIMainDlg::PlayDeviceVideo(int64_t deviceId, const CString& name) {
  if (m_pCurrentPage == nullptr) return;
  if (m_pCurrentPage == m_pFaceDlg) {
    m_pFaceDlg->PlayDeviceVideo(deviceId, name);
  } else if (m_pCurrentPage == m_pPVFDlg) {
    m_pPVFDlg->PlayDeviceVideo(deviceId, name);
  } else if (m_pTemperatureDlg != nullptr && m_pCurrentPage == m_pTemperatureDlg) {
    m_pTemperatureDlg->PlayDeviceVideo(deviceId, name);
  }
}

// The request goes to hidden views as well as the current one; ReplayDeviceVideo decides for each
// window whether it shows the device.
void CAIMainDlg::RestartDevicePlayers(int64_t deviceId) {
  if (m_pFaceDlg != nullptr) ReplayDeviceVideo(m_pFaceDlg->Pane()->Player(), deviceId);
  if (m_pPVFDlg != nullptr && m_pPVFDlg->VideoPane != nullptr) {
    ReplayDeviceVideo(m_pPVFDlg->VideoPane->Player(), deviceId);
  }
  if (m_pTemperatureDlg != nullptr) m_pTemperatureDlg->RestartDevicePlayers(deviceId);
}

LRESULT CAIMainDlg::OnRestartDevicePlayers(WPARAM wParam, LPARAM) {
  RestartDevicePlayers(static_cast<int64_t>(wParam));
  return 0;
}

// Null until the face view is made, so a caller has to test the result; the two getters below
// behave the same way.
ICapturePane* CAIMainDlg::FacePane() { return m_pFaceDlg != nullptr ? m_pFaceDlg->Pane() : nullptr; }

ICapturePane* CAIMainDlg::PersonVehiclePane() { return m_pPVFDlg != nullptr ? m_pPVFDlg->VideoPane : nullptr; }

ICapturePane* CAIMainDlg::TemperaturePane() {
  return m_pTemperatureDlg != nullptr ? m_pTemperatureDlg->CapturePane() : nullptr;
}
