// CAIIPCConfigSheetDlg: the remote configuration page of the device tabs. It shows the camera SDK's own
// configuration window (CConfigManage) for the camera clicked in the device tree and supplies what that window
// needs: the login, the user and group it shows, a place to live, the requests it makes of the camera (the
// sheet is its CPtzActionInterface), the camera's replies and events (routed here while the sheet is its tab's
// current page) and the live streams it asks for, which the sheet takes from the client's shared device
// sessions. The window is rebuilt on every selection and every resize; until one is made the sheet shows a tip.
//
// Threads: SelectDevice, OnSize and OnDestroy run on the UI thread. The interface operations and the stream
// requests run where the configuration window calls them and touch only the login handle and the stream slots;
// the relay runs on the shared stream's thread and reads only its slot, whose callback is an atomic pointer
// that a release clears before it unsubscribes. The routing reads the window id and login handle on the SDK's
// threads; both are atomics written on the UI thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "BaseClass/HttpRecordTBaseDialog.h"
#include "client/devices/ConfigReplyRouter.h"
#include "client/devices/DeviceSelectTarget.h"
#include "platform/camsdk/ConfigManage.h"
#include "platform/camsdk/StreamRecords.h"

class CAIIPCConfigSheetDlg : public CHttpRecordTBaseDialog,
                             public CPtzActionInterface,
                             public CDeviceSelectTarget,
                             public CConfigReplyTarget {
  DECLARE_DYNAMIC(CAIIPCConfigSheetDlg)

 public:
  static constexpr int kChannelSlots = 10;
  static constexpr LONG kWindowMode = 3;

  // One stream the configuration window asked for: its data callback and user value, relayed from the device's
  // shared stream (slot 0 the main stream, the others the sub stream).
  struct Slot {
    std::atomic<fCFGStreamDataCallBack> callBack{nullptr};
    std::atomic<void*> user{nullptr};
    int index = 0;
    CAIIPCConfigSheetDlg* sheet = nullptr;
  };

  CAIIPCConfigSheetDlg(CWnd* parent, const wchar_t* language);
  ~CAIIPCConfigSheetDlg() override;

  BOOL OnInitDialog() override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnDestroy() override;
  int InitLayout() override;
  int OnTabNotify(WPARAM a, LPARAM b, LPARAM c) override;
  int LoadText() override;
  // Rebuilds the configuration window for the device: 0, or -1 when the user lacks "devicecfg" or the device has
  // no session or no login (the previous window is gone either way).
  int SelectDevice(_DEVICE_INFO* device, bool sameItem) override;

  // CPtzActionInterface: each returns 0 without a call while no login is known.
  LONG WriteAUXStringEx(const char* sMessageType, LONG nCommand, LONG nSubCommand, const char* sText) override;
  LONG PTZControlEx(const char* sText) override;
  LONG SystemControl(LONG nCommand, LONG nValue, const char* sData) override;
  LONG GetDVRConfig(LONG nCommand, LONG nChannel, void* pBuffer, LONG nBufferSize, LONG* pReturned) override;
  LONG SetDVRConfig(LONG nCommand, LONG nChannel, const void* pData, LONG nSize) override;
  LONG UploadMediaFile(LONG nFirst, const char* sFile, const char* pData, LONG nSecond) override;

  // Routing (SDK threads): replies and events of the sheet's login go to its configuration window.
  int OnConfigReply(int64_t loginHandle, uint32_t value, const char* text) override;
  int OnConfigEvent(int64_t loginHandle, long code, const char* text) override;

  // The configuration window's stream requests and the relay of the shared stream's packets.
  static LONG StreamControl(LONG nChannel, fCFGStreamDataCallBack pData, void* pDataUser, void* pUser);
  static LONG Relay(LONGLONG playHandle, LONG type, char* data, LONG length, _IPC_FRAME_RECORD* frame);
  static LONG ConfigSaved(LONG, LONG, LONG, const char*, void*) { return 0; }

  LONG WindowId() const { return m_nWindowId.load(); }
  int64_t DeviceId() const { return m_nDeviceId.load(); }
  LONGLONG LoginHandle() const { return m_lLoginHandle.load(); }
  CConfigManage& Manager() { return m_config; }
  const Slot& ChannelSlot(int index) const { return m_slots[static_cast<size_t>(index)]; }

 private:
  LONG RequestStream(LONG index, fCFGStreamDataCallBack callBack, void* user);
  void ReleaseChannels();
  void DeleteWindow();
  // The device information's user and group (defaults "admin" / "Administrator").
  void ReadAccount(const char* defaultUser, std::string& user, std::string& group);
  LONG CreateWindowFor(const std::string& user, const std::string& group);

  CConfigManage m_config;
  std::atomic<LONG> m_nWindowId{-1};
  std::atomic<int64_t> m_nDeviceId{0};
  std::atomic<LONGLONG> m_lLoginHandle{0};
  std::array<Slot, kChannelSlots> m_slots;
};
