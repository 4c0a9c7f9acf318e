/*
 * Connects the SDK's configuration window to one login. Requests from the window come in through
 * the action methods, which tell the observer and pass them to the SDK. Replies and status events
 * come back through static callbacks that find the bridge in their user pointer. Video takes a
 * third path: RequestStream starts or stops a channel, and StreamDataCallBack forwards its data to
 * the window's callback. A login handle of 0 means closed and turns requests away, so it is set
 * before the window is created and cleared before it is deleted.
 */
#include "client/devices/SDKConfigClss.h"

#include <cstring>
#include <memory>
#include <string>

#include "client/devices/ConfigBridgeModel.h"
#include "client/devices/ConfigRequests.h"
#include "platform/camsdk/NetSdk.h"

namespace {

constexpr LONG kDeviceInfoBytes = 102400;

}  // namespace

CSDKConfigClss::CSDKConfigClss(CPtzActionInterface* observer) : m_pObserver(observer) {
  for (int i = 0; i < kChannels; ++i) {
    Channel& channel = m_channels[static_cast<size_t>(i)];
    channel.index = i;
    // The SDK hands back only a channel pointer with stream data, so the entries must stay at a
    // fixed address while a stream plays.
    channel.bridge = this;
  }
}

// Streams have to end before the members go, because the SDK holds pointers to the channels and
// the window holds this bridge.
CSDKConfigClss::~CSDKConfigClss() { ReleaseChannels(); }

LONG CSDKConfigClss::OpenConfigWindow(const char* language, LONGLONG loginHandle, const RECT* rect, CWnd* parent) {
  // A bridge serves one window at a time, so an earlier window and its streams are closed before
  // the new login handle is stored.
  ReleaseChannels();
  m_lLoginHandle = loginHandle;
  auto info = std::make_unique<char[]>(kDeviceInfoBytes);
  // The result of the call below is not looked at; if it writes nothing, the account is read from
  // an empty text.
  info[0] = '\0';
  IP_NET_DVR_GetDeviceInfo(loginHandle, info.get(), kDeviceInfoBytes);
  std::string user;
  std::string group;
  ReadDeviceInfoAccount(info.get(), kDeviceInfoBytes, "admin", user, group);
  const LONG id =
      m_config.CreateConfigDlg(language, loginHandle, user.c_str(), group.c_str(), parent, kWindowMode, this);
  m_nWindowId = id;
  m_config.CFGSetConfigCallBack(id, &CSDKConfigClss::ConfigCallBack, this);
  m_config.CFGSetEventCallBack(id, &CSDKConfigClss::EventCallBack, this);
  m_config.CFGSetStreamControl(id, &CSDKConfigClss::StreamControlCallBack, this);
  // Shown last, so that the window has its callbacks by the time it appears.
  m_config.ShowConfigDlg(id, rect);
  return id;
}

void CSDKConfigClss::StopChannel(Channel& channel) {
  // Clearing the callback first makes StreamDataCallBack drop data that arrives while the stream
  // is being stopped.
  channel.callBack = nullptr;
  // The exchange hands the play handle to one caller only, so two stops of a channel do not stop
  // the same stream twice.
  const LONGLONG play = channel.playHandle.exchange(0);
  if (play > 0) IP_NET_DVR_StopRealPlay(play);
}

void CSDKConfigClss::ReleaseChannels() {
  for (Channel& channel : m_channels) {
    if (channel.playHandle.load() != 0) StopChannel(channel);
  }
  CloseConfig();
}

void CSDKConfigClss::CloseConfig() {
  const LONG id = m_nWindowId.load();
  if (id >= 0) {
    // Both values are cleared before the delete, so that a request made during it finds no login,
    // a late reply no longer matches, and a repeated close does not delete the window again.
    m_lLoginHandle = 0;
    m_nWindowId = -1;
    m_config.DeleteConfigDlg(id);
  }
  // Runs even when no window was open, and also clears the callbacks of channels that have no play
  // handle.
  for (Channel& channel : m_channels) StopChannel(channel);
}

LONG CSDKConfigClss::WriteAUXStringEx(const char* sMessageType, LONG nCommand, LONG nSubCommand, const char* sText) {
  if (m_pObserver != nullptr) m_pObserver->WriteAUXStringEx(sMessageType, nCommand, nSubCommand, sText);
  // Read once into a local, so that the test and the call use the same handle even if CloseConfig
  // clears the member in between. The observer has been told by then, with or without a login.
  const LONGLONG handle = m_lLoginHandle.load();
  return handle == 0 ? 0 : IP_NET_DVR_WriteAUXStringEx(handle, sMessageType, nCommand, nSubCommand, sText);
}

LONG CSDKConfigClss::PTZControlEx(const char* sText) {
  if (m_pObserver != nullptr) m_pObserver->PTZControlEx(sText);
  const LONGLONG handle = m_lLoginHandle.load();
  return handle == 0 ? 0 : IP_NET_DVR_PTZControlEx(handle, sText);
}

LONG CSDKConfigClss::SystemControl(LONG nCommand, LONG nValue, const char* sData) {
  const LONGLONG handle = m_lLoginHandle.load();
  // Here the observer is passed along instead of being told first, so without a login it hears
  // nothing of the command.
  return handle == 0 ? 0 : configreq::SystemControl(handle, nCommand, nValue, sData, m_pObserver);
}

LONG CSDKConfigClss::GetDVRConfig(LONG nCommand, LONG nChannel, void* pBuffer, LONG nBufferSize, LONG* pReturned) {
  // The observer is called before the request, so pBuffer does not yet hold the answer.
  if (m_pObserver != nullptr) m_pObserver->GetDVRConfig(nCommand, nChannel, pBuffer, nBufferSize, pReturned);
  const LONGLONG handle = m_lLoginHandle.load();
  return handle == 0 ? 0 : configreq::GetDVRConfig(handle, nCommand, nChannel, pBuffer, nBufferSize, pReturned);
}

LONG CSDKConfigClss::SetDVRConfig(LONG nCommand, LONG nChannel, const void* pData, LONG nSize) {
  if (m_pObserver != nullptr) m_pObserver->SetDVRConfig(nCommand, nChannel, pData, nSize);
  const LONGLONG handle = m_lLoginHandle.load();
  return handle == 0 ? 0 : IP_NET_DVR_SetDVRConfig(handle, nCommand, nChannel, pData, nSize);
}

LONG CSDKConfigClss::UploadMediaFile(LONG nFirst, const char* sFile, const char* pData, LONG nSecond) {
  if (m_pObserver != nullptr) m_pObserver->UploadMediaFile(nFirst, sFile, pData, nSecond);
  const LONGLONG handle = m_lLoginHandle.load();
  return handle == 0 ? 0 : configreq::UploadMediaFile(handle, nFirst, sFile, pData, nSecond);
}

LONG CSDKConfigClss::OnAuxReply(LONGLONG lLoginHandle, DWORD dwValue, char* pData, LONG nLength, void* pUser) {
  auto* bridge = static_cast<CSDKConfigClss*>(pUser);
  // Drops replies of another login, such as one for handle 7 after the window was reopened on
  // handle 9. The separate test for 0 is needed because a closed bridge stores 0, which would
  // otherwise match.
  if (bridge == nullptr || lLoginHandle == 0 || lLoginHandle != bridge->m_lLoginHandle.load()) return 0;
  return bridge->m_config.AddReply(bridge->m_nWindowId.load(), dwValue, pData, nLength);
}

LONG CSDKConfigClss::OnStatusEvent(LONGLONG lLoginHandle, LONG nEvent, char* pData, LONG, void* pUser) {
  auto* bridge = static_cast<CSDKConfigClss*>(pUser);
  if (bridge == nullptr || lLoginHandle == 0 || lLoginHandle != bridge->m_lLoginHandle.load()) return 0;
  return bridge->m_config.OnStateEvent(bridge->m_nWindowId.load(), nEvent, pData);
}

LONG CSDKConfigClss::StreamControlCallBack(LONG nChannel, fCFGStreamDataCallBack pData, void* pDataUser, void* pUser) {
  auto* bridge = static_cast<CSDKConfigClss*>(pUser);
  return bridge == nullptr ? 0 : bridge->RequestStream(nChannel, pData, pDataUser);
}

// Returns 0 without a login or after a stop, -2 for an index outside the channels, and otherwise
// the play handle. A channel that already plays keeps its stream and only changes its callback.
LONG CSDKConfigClss::RequestStream(LONG index, fCFGStreamDataCallBack callBack, void* user) {
  const LONGLONG handle = m_lLoginHandle.load();
  if (handle == 0) return 0;
  if (index < 0 || index >= kChannels) return -2;
  Channel& channel = m_channels[static_cast<size_t>(index)];
  if (callBack == nullptr) {
    StopChannel(channel);
    return 0;
  }
  const LONGLONG playing = channel.playHandle.load();
  if (playing > 0) {
    // A late callback of a playing channel starts with the header the stream sent at its start.
    BYTE header[kStreamHeaderBytes];
    {
      // Copied under the lock, which is released before the callback runs, so that the window's
      // code never runs while the lock is held.
      std::lock_guard<std::mutex> lock(channel.headerLock);
      std::memcpy(header, channel.header, sizeof(header));
    }
    callBack(IPC_STREAM_DATA_HEADER, reinterpret_cast<char*>(header), static_cast<LONG>(sizeof(header)), 1, 0, user);
  }
  // Stored before the callback because StreamDataCallBack reads them in the opposite order:
  // whoever sees the new callback also sees its user pointer. Both are set before the play call,
  // since data may arrive before that returns.
  channel.user = user;
  channel.callBack = callBack;
  if (playing > 0) return static_cast<LONG>(playing);
  _IPC_PLAY_INFO info{};
  info.Channel = index;
  info.Mode = 1;
  info.Window = nullptr;
  info.MultiCastAddress = const_cast<char*>("");
  // Kept in the channel, not on the stack, because the SDK gets its address for the stream; the
  // channel pointer in it comes back as the frame's User.
  channel.frame = _IPC_CLIENT_RECORD{554, 1, index, 0, &channel};
  const LONGLONG play = IP_NET_DVR_RealPlay(handle, &info, &CSDKConfigClss::StreamDataCallBack, &channel.frame, 1);
  channel.playHandle = play;
  return static_cast<LONG>(play);
}

LONG CSDKConfigClss::StreamDataCallBack(LONGLONG, LONG nType, char* pData, LONG nLength, _IPC_FRAME_RECORD* pFrame) {
  if (pFrame == nullptr) return 0;
  auto* channel = static_cast<Channel*>(pFrame->User);
  if (channel == nullptr) return 0;
  const fCFGStreamDataCallBack callBack = channel->callBack.load();
  if (callBack == nullptr) return 0;
  if (nType == IPC_STREAM_DATA_HEADER && pData != nullptr && nLength > 0) {
    std::lock_guard<std::mutex> lock(channel->headerLock);
    // Kept for a callback that joins later. The copy is limited to the size of the stored header,
    // while the callback below still gets the full data.
    std::memcpy(channel->header, pData, std::min<size_t>(static_cast<size_t>(nLength), sizeof(channel->header)));
  }
  return callBack(nType, pData, nLength, pFrame->KeyFrame, pFrame->TimeStamp, channel->user.load());
}
