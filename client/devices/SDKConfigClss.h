// CSDKConfigClss: the bridge between the camera SDK's configuration window and one logged-in camera, for the
// remote configuration window outside the device tabs. It carries out the window's requests with its login
// handle (CPtzActionInterface), plays the streams the window asks for with real plays of its own (keeping each
// stream's last header to replay to a late callback), hands the camera's replies and status events of its login
// to the window, and lets an optional observer hear each action first (the camera tools repeat them on the
// cameras ticked in their list).
//
// Threads: OpenConfigWindow, ReleaseChannels and CloseConfig run on the window thread; the interface operations
// and StreamControlCallBack where the configuration window calls them; OnAuxReply and OnStatusEvent on the
// SDK's callback threads, reading only the login handle and window id (atomics written on the window thread);
// StreamDataCallBack on a channel's real-play thread, writing only that channel's header under its lock. A
// channel's callback is an atomic pointer, cleared before its real play is stopped.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "client/devices/DeviceSdk.h"
#include "platform/camsdk/ConfigManage.h"
#include "platform/camsdk/StreamRecords.h"

class CWnd;

class CSDKConfigClss : public CPtzActionInterface {
 public:
  static constexpr int kChannels = 10;
  static constexpr LONG kWindowMode = 3;

  struct Channel {
    std::atomic<fCFGStreamDataCallBack> callBack{nullptr};
    std::atomic<void*> user{nullptr};
    int index = 0;
    CSDKConfigClss* bridge = nullptr;
    std::atomic<LONGLONG> playHandle{0};
    std::mutex headerLock;
    BYTE header[kStreamHeaderBytes] = {};
    _IPC_CLIENT_RECORD frame{};  // the record the real play hands back; lives as long as the channel
  };

  explicit CSDKConfigClss(CPtzActionInterface* observer);
  ~CSDKConfigClss() override;
  CSDKConfigClss(const CSDKConfigClss&) = delete;
  CSDKConfigClss& operator=(const CSDKConfigClss&) = delete;

  // Makes the configuration window for the login over the rectangle (screen coordinates); its id.
  LONG OpenConfigWindow(const char* language, LONGLONG loginHandle, const RECT* rect, CWnd* parent);
  // Stops every playing channel, then closes the configuration window.
  void ReleaseChannels();
  void CloseConfig();

  // CPtzActionInterface: the observer hears each call first; without a login each returns 0 and calls nothing.
  LONG WriteAUXStringEx(const char* sMessageType, LONG nCommand, LONG nSubCommand, const char* sText) override;
  LONG PTZControlEx(const char* sText) override;
  LONG SystemControl(LONG nCommand, LONG nValue, const char* sData) override;
  LONG GetDVRConfig(LONG nCommand, LONG nChannel, void* pBuffer, LONG nBufferSize, LONG* pReturned) override;
  LONG SetDVRConfig(LONG nCommand, LONG nChannel, const void* pData, LONG nSize) override;
  LONG UploadMediaFile(LONG nFirst, const char* sFile, const char* pData, LONG nSecond) override;

  // The SDK's reply and status handlers (user value: the bridge).
  static LONG OnAuxReply(LONGLONG lLoginHandle, DWORD dwValue, char* pData, LONG nLength, void* pUser);
  static LONG OnStatusEvent(LONGLONG lLoginHandle, LONG nEvent, char* pData, LONG nLength, void* pUser);
  // The configuration window's stream requests (user value: the bridge) and the channels' real-play data.
  static LONG StreamControlCallBack(LONG nChannel, fCFGStreamDataCallBack pData, void* pDataUser, void* pUser);
  static LONG StreamDataCallBack(LONGLONG lPlayHandle, LONG nType, char* pData, LONG nLength,
                                 _IPC_FRAME_RECORD* pFrame);
  static LONG ConfigCallBack(LONG, LONG, LONG, const char*, void*) { return 0; }
  static LONG EventCallBack(LONG, LONG, const char*, void*) { return 0; }

  LONGLONG LoginHandle() const { return m_lLoginHandle.load(); }
  LONG WindowId() const { return m_nWindowId.load(); }
  CConfigManage& Manager() { return m_config; }
  Channel& ChannelAt(int index) { return m_channels[static_cast<size_t>(index)]; }

 private:
  LONG RequestStream(LONG index, fCFGStreamDataCallBack callBack, void* user);
  void StopChannel(Channel& channel);

  CConfigManage m_config;
  std::atomic<LONGLONG> m_lLoginHandle{0};
  std::atomic<LONG> m_nWindowId{-1};
  std::array<Channel, kChannels> m_channels;
  CPtzActionInterface* m_pObserver;  // not owned
};
