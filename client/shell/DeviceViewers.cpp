// The device panel's viewers in the program: whichever grid, playback manager, AI page and device tabs the main
// window made, looked up on each call, so that a page made or destroyed later is found or dropped without a
// registration.
#include "client/devices/DeviceViewers.h"

#include "client/capture/AIMainDlg.h"
#include "client/devices/pages/DeviceCfgMainDlg.h"
#include "client/devices/pages/DeviceMainDlg.h"
#include "client/video/PlayBackMngDlg.h"
#include "client/video/VideoManagerDlg.h"

namespace {

class CProgramViewers final : public IDeviceViewers {
 public:
  void PlayInCurrentPane(int64_t deviceId, const CString& name) override {
    if (g_pVideoManagerDlg != nullptr) g_pVideoManagerDlg->PlayVideoInCurWnd(deviceId, name);
  }
  int PaneFromPoint(POINT screen) override {
    return g_pVideoManagerDlg != nullptr ? g_pVideoManagerDlg->GetWndIndexFromPoint(screen) : -1;
  }
  int PaneCount() override { return g_pVideoManagerDlg != nullptr ? g_pVideoManagerDlg->ShownCount() : 0; }
  // A drop changes which camera is where, as opening in the current pane does: the layout file follows 10 s later,
  // so a restart after a crash brings the pane back.
  void PlayInPane(int pane, int64_t deviceId, const CString& name, int stream) override {
    if (g_pVideoManagerDlg == nullptr) return;
    if (g_pVideoManagerDlg->PlayVideoInWnd(pane, deviceId, name, stream) == 0) g_pVideoManagerDlg->ArmSave();
  }
  void SelectPaneOf(int64_t deviceId) override {
    if (g_pVideoManagerDlg != nullptr) g_pVideoManagerDlg->SelectSlot(g_pVideoManagerDlg->SlotOfDevice(deviceId));
  }
  void StopFirstPaneOf(int64_t deviceId) override {
    if (g_pVideoManagerDlg != nullptr) g_pVideoManagerDlg->StopDevicePane(deviceId);
  }
  int SearchPlayback(POINT* screen, int64_t deviceId, const CString& name) override {
    return g_pPlayBackMngDlg != nullptr ? g_pPlayBackMngDlg->SearchDevice(screen, deviceId, name) : -1;
  }
  void PlayInAiPage(int64_t deviceId, const CString& name) override {
    if (g_pAIMainDlg != nullptr) g_pAIMainDlg->PlayDeviceVideo(deviceId, name);
  }
  void SelectInDeviceTab(int page, _DEVICE_INFO* device, bool sameItem) override {
    if (page == 4 && g_pDeviceMainDlg != nullptr) g_pDeviceMainDlg->SelectDevice(device, sameItem);
    if (page == 9 && g_pDeviceCfgMainDlg != nullptr) g_pDeviceCfgMainDlg->SelectDevice(device, sameItem);
  }
  CWnd* LiveViewWindow() override { return g_pVideoManagerDlg; }
  CWnd* AiPageWindow() override { return g_pAIMainDlg; }
};

}  // namespace

IDeviceViewers& ProgramDeviceViewers() {
  static CProgramViewers viewers;
  return viewers;
}
