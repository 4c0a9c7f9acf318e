/*
 * Shows one camera's live video in a child window. PlayVideo logs in if needed and subscribes;
 * StreamCallBack then passes packets to OnRecvData, where a header opens the player through
 * OpenPlayerStream and video and audio are fed to it, and to a running recording. StopVideo takes
 * this down again, subscription before player stream. A start moves m_nPlayState from 0 through 1
 * (starting) and 2 (subscribed) to 3 (playing), and changes are posted to the owner. The player
 * key is the object's own address. m_dataLock guards the cached header, the display objects and
 * the display-finish callback.
 */
#include "client/video/PlayBase.h"

#include <json/json.h>

#include <cstring>

#include "core/Globals.h"
#include "core/LockPtr.h"
#include "BaseClass/PictureEx.h"
#include "core/TextConvert.h"
#include "client/SystemSettings.h"
#include "client/AppServices.h"
#include "client/devices/DeviceRegistry.h"
#include "client/video/VideoMessages.h"
#include "client/video/VideoSdk.h"
#include "client/video/VideoText.h"
#include "platform/ui/dc.h"
#include "platform/win/codepage.h"
#include "platform/win/thread.h"

namespace {

// Byte offsets into m_header, which keeps the header packet as raw bytes. kHeaderVideo and
// kHeaderAudio are where the parts handed to the player's OpenStream begin.
constexpr int kHeaderVideoPresent = 32;
constexpr int kHeaderAudioPresent = 34;
constexpr int kHeaderVideo = 36;
constexpr int kHeaderWidth = 292;
constexpr int kHeaderHeight = 296;
constexpr int kHeaderFrameRate = 304;
constexpr int kHeaderAudio = 572;
// Together with kFullWaitMs this bounds the wait for one frame: 5 tries of 20 ms, so 100 ms at
// most before FeedVideo gives the frame up.
constexpr int kVideoTries = 5;
constexpr int kFullWaitMs = 20;
constexpr int kBufferFullLevel = 3;
constexpr LONG kOpenReserved = 30;
constexpr int kLoadingSeconds = 5;
constexpr int kLoadingSecondsP2P = 15;
constexpr COLORREF kWaitTextColor = RGB(200, 200, 200);
constexpr int kWaitLineHeight = 20;
constexpr COLORREF kLostBandColor = RGB(128, 0, 0);
constexpr COLORREF kLostTextColor = RGB(255, 255, 255);
constexpr COLORREF kRecordMarkColor = RGB(230, 30, 30);
constexpr int kRecordMarkWidth = 84;
constexpr int kRecordMarkHeight = 20;
constexpr int kRecordMarkMargin = 6;
const wchar_t kOnlineSuffix[] = L"(online)";
// Has to equal the length of kOnlineSuffix, since GetCameraName both compares and cuts by it.
constexpr int kOnlineSuffixChars = 8;

// Copied with memcpy because a byte buffer promises no alignment for an int. The offset is not
// checked, so the caller must keep offset + 4 within the buffer.
int ReadInt32(const BYTE* header, int offset) {
  int32_t value = 0;
  std::memcpy(&value, header + offset, sizeof(value));
  return value;
}

int ReadInt16(const BYTE* header, int offset) {
  int16_t value = 0;
  std::memcpy(&value, header + offset, sizeof(value));
  return value;
}

void WriteInt32(BYTE* data, size_t offset, int32_t value) { std::memcpy(data + offset, &value, sizeof(value)); }

// The payload goes under a key chosen by the caller: device errors carry devid, stream errors
// carry phandle.
void LogError(const char* ac, const char* msg, const char* payloadKey, Json::Value payload, const char* func) {
  Json::Value entry;
  entry["ac"] = ac;
  entry["msg"] = msg;
  entry[payloadKey] = payload;
  entry["func"] = func;
  WRITE_LOG(entry, 1);
}

Json::Value PlayerIdValue(void* id) { return static_cast<Json::UInt64>(reinterpret_cast<uintptr_t>(id)); }

}  // namespace

IMPLEMENT_DYNAMIC(CPlayBase, CWnd)

BEGIN_MESSAGE_MAP(CPlayBase, CWnd)
ON_WM_SIZE()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_RBUTTONUP()
ON_MESSAGE(WM_PLAYER_SNAPSHOT, OnSnapshotWritten)
ON_MESSAGE(WM_PLAY_LOADING_HIDE, OnLoadingHide)
ON_MESSAGE(WM_PLAY_LOADING_SHOW, OnLoadingShow)
ON_MESSAGE(WM_PLAY_RECORD_MARK, OnRecordMark)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CPlayBase::CPlayBase(int kind, CWnd* owner, const wchar_t* language)
    : m_strLanguage(language != nullptr ? language : L""), m_nKind(kind), m_pOwner(owner),
      m_pPaneLock(NewLockPtr()) {
  // No window exists yet, so the state change inside posts nothing.
  ResetState();
}

CPlayBase::~CPlayBase() {
  StopVideo();
  // A picture shown in state 0 keeps its player stream (StopVideo returns early there); it goes with the window.
  if (void* id = m_pPlayerId.exchange(nullptr)) GetVideoSdk().DeleteStream(id);
  // The busy picture is a child of this window, so it is stopped and destroyed while its parent
  // still exists.
  if (m_pBusyPicture) {
    m_pBusyPicture->Kill(0);
    if (m_pBusyPicture->GetSafeHwnd() != nullptr) m_pBusyPicture->DestroyWindow();
  }
  m_pBusyPicture.reset();
  if (GetSafeHwnd() != nullptr) DestroyWindow();
  // Freed last, because StopVideo above may take this lock.
  FreeLockPtr(m_pPaneLock);
}

// Gives 0 until a header has arrived and again after ResetState, so callers must test for a
// positive size before dividing by it.
int CPlayBase::VideoWidth() const {
  std::lock_guard<std::mutex> lock(m_dataLock);
  return ReadInt32(m_header, kHeaderWidth);
}

int CPlayBase::VideoHeight() const {
  std::lock_guard<std::mutex> lock(m_dataLock);
  return ReadInt32(m_header, kHeaderHeight);
}

// The out buffer must hold the whole of m_header. Callers work on the copy, so they need not keep
// m_dataLock while they call the SDK.
void CPlayBase::CopyHeader(BYTE* out) const {
  std::lock_guard<std::mutex> lock(m_dataLock);
  std::memcpy(out, m_header, sizeof(m_header));
}

void CPlayBase::SetPlayState(int state) {
  // The exchange returns the old state, so setting the same state twice posts one message only.
  // Posting also spares the caller from waiting for the owner to handle it.
  if (m_nPlayState.exchange(state) == state) return;
  if (GetSafeHwnd() != nullptr && m_pOwner != nullptr && m_pOwner->GetSafeHwnd() != nullptr) {
    ::PostMessage(m_pOwner->GetSafeHwnd(), WM_PLAY_STATE, static_cast<WPARAM>(state), 0);
  }
}

// Only forgets the player key and the subscription handle and releases neither, so StopVideo calls
// it after both have been given up.
void CPlayBase::ResetState() {
  SetPlayState(0);
  m_pPlayerId = nullptr;
  m_hSubscription = 0;
  {
    std::lock_guard<std::mutex> lock(m_dataLock);
    std::memset(m_header, 0, sizeof(m_header));
  }
  m_bRecording = 0;
  m_bSoundOn = 0;
  m_bDigitalZoom = 0;
}

CString CPlayBase::GetCameraName() const {
  const int length = m_strCameraName.GetLength();
  // "Gate(online)" has 12 characters, of which the first 4 are kept: "Gate". A name that is the
  // suffix alone becomes empty.
  if (length >= kOnlineSuffixChars && m_strCameraName.Right(kOnlineSuffixChars) == kOnlineSuffix) {
    return m_strCameraName.Left(length - kOnlineSuffixChars);
  }
  return m_strCameraName;
}

// Returns 1 once subscribed, which is no promise of a picture yet, and 0 otherwise. An unknown
// device leaves the window stopped. A failed login leaves it in state 1 with m_nDeviceId set and
// the wait text showing, so a later StopVideo still runs its full course.
int CPlayBase::PlayVideo(int64_t deviceId, const CString& name, int streamType) {
  // DisplayImageFile skips a file equal to the last one shown. Forgetting it here lets the same
  // picture come back after live video.
  m_strPictureFile.Empty();
  StopVideo();
  m_strCameraName = name;
  if (DeviceRegistry() == nullptr) return 0;
  _DEVICE_INFO* device = DeviceRegistry()->GetDevice(deviceId);
  if (device == nullptr) {
    LogError("playvideo", "not find device", "devid", static_cast<Json::Int64>(deviceId), "CPlayBase::PlayVideo");
    return 0;
  }
  // Set here as well as in ShowLoading, since the first packet may come before the posted message
  // is handled. OnRecvData then finds the flag set and its hide message queues behind the show
  // message.
  m_bBusy = true;
  if (GetSafeHwnd() != nullptr) {
    PostMessage(WM_PLAY_LOADING_SHOW, IsP2PAddress(*device) ? kLoadingSecondsP2P : kLoadingSeconds, 0);
  }
  m_nDeviceId = deviceId;
  m_nStreamType = streamType;
  SetPlayState(1);
  m_pPlayerId = this;
  LONGLONG login = DeviceRegistry()->GetLoginHandle(deviceId);
  if (login == 0) {
    LogError("playvideo", "device not login,relogin", "devid", static_cast<Json::Int64>(deviceId),
             "CPlayBase::PlayVideo");
    // One attempt only. Its success is judged by the handle asked for next, not by a return value.
    DeviceRegistry()->LoginDevice(device);
    login = DeviceRegistry()->GetLoginHandle(deviceId);
    if (login == 0) {
      LogError("playvideo", "login dev error", "devid", static_cast<Json::Int64>(deviceId), "CPlayBase::PlayVideo");
      WaitForCamera();
      return 0;
    }
  }
  m_lLoginHandle = login;
  // A decoder cannot start on a frame that builds on earlier ones, so FeedVideo skips frames until
  // the first key frame.
  m_bWaitKeyFrame = true;
  // The stream may deliver its header before the subscription returns its handle (OnRecvData then takes the
  // packet's handle as the subscription's).
  m_hSubscription = 0;
  m_bSubscribing = true;
  const LONGLONG subscription =
      DeviceRegistry()->AddRealPlayCallBack(deviceId, &CPlayBase::StreamCallBack, streamType, this);
  // Stored before m_bSubscribing drops. The other way round, a packet arriving in between would
  // meet a zero handle that it may no longer replace, and would be refused.
  m_hSubscription = subscription;
  m_bSubscribing = false;
  if (subscription == 0) {
    // No stream: the camera is not logged in yet. The window stays starting and says it waits for the camera;
    // the camera's login opens it again (WM_RESTART_DEVICE_PLAYERS). The caller hears of the failure.
    LogError("playvideo", "subscribe returned no handle", "devid", static_cast<Json::Int64>(deviceId),
             "CPlayBase::PlayVideo");
    WaitForCamera();
    return 0;
  }
  // A header that came during the subscription has opened the player already (state 3).
  int starting = 1;
  // SetPlayState would store 2 whatever the state is and could pull a window that already plays
  // back from 3. The exchange succeeds only from 1, so the message to the owner is posted here by
  // hand.
  if (m_nPlayState.compare_exchange_strong(starting, 2) && GetSafeHwnd() != nullptr && m_pOwner != nullptr &&
      m_pOwner->GetSafeHwnd() != nullptr) {
    ::PostMessage(m_pOwner->GetSafeHwnd(), WM_PLAY_STATE, 2, 0);
  }
  return 1;
}

LONG CPlayBase::StreamCallBack(LONGLONG handle, LONG type, char* data, LONG length, _IPC_FRAME_RECORD* frame) {
  // User is the window PlayVideo passed when subscribing. A negative length is refused because the
  // cast to DWORD would turn -1 into 4294967295.
  if (frame == nullptr || frame->User == nullptr || length < 0) return 0;
  return static_cast<CPlayBase*>(frame->User)->OnRecvData(handle, type, data, static_cast<DWORD>(length), frame);
}

LONG CPlayBase::OnRecvData(LONGLONG handle, LONG type, const char* data, DWORD length,
                           const _IPC_FRAME_RECORD* frame) {
  constexpr const char* kFunc = "CPlayBase::OnRecvData";
  // The exchange lets only the first packet after a start post the hide message, whatever its
  // type.
  if (m_bBusy.exchange(false) && GetSafeHwnd() != nullptr) PostMessage(WM_PLAY_LOADING_HIDE, 0, 0);
  LONGLONG subscription = m_hSubscription.load();
  if (subscription == 0 && m_bSubscribing.load()) {
    // Only the stream being subscribed reaches the window before its handle is known.
    m_hSubscription.compare_exchange_strong(subscription, handle);
    // Read again because PlayVideo may have stored the handle first, in which case the exchange
    // changed nothing. Either way the packet is compared with the stored handle.
    subscription = m_hSubscription.load();
  }
  const bool ours = handle == subscription;
  switch (type) {
    case IPC_STREAM_DATA_VIDEO:
      if (!ours) {
        LogError("video", "recv vframe but handle is different", "phandle", PlayerIdValue(m_pPlayerId), kFunc);
        return 0;
      }
      // The camera is back: the next pictures replace the last one and its "offline" line.
      if (m_bCameraLost.exchange(false) && GetSafeHwnd() != nullptr) Invalidate(TRUE);
      FeedVideo(data, length, frame);
      return 0;
    case IPC_STREAM_DATA_AUDIO: {
      if (!ours) {
        LogError("audio", "recv aframe but handle is different", "phandle", PlayerIdValue(m_pPlayerId), kFunc);
        return 0;
      }
      const VideoSdk& sdk = GetVideoSdk();
      // The audio goes to the recording with 0 where FeedVideo passes 1, which marks it as sound,
      // and with a fixed 1 in the key-frame place, as no audio packet waits for a key frame here.
      if (m_bRecording.load() != 0 && m_hRecord.load() != 0) {
        sdk.InputRecordStream(m_hRecord, reinterpret_cast<const BYTE*>(data), static_cast<LONG>(length), 0, 1,
                              frame->TimeStamp);
      }
      sdk.InputAudioData(m_pPlayerId, reinterpret_cast<const BYTE*>(data), static_cast<LONG>(length),
                         frame->TimeStamp);
      return 0;
    }
    case IPC_STREAM_DATA_HEADER:
      // A header of another subscription is dropped before it touches the cache.
      if (!ours) {
        LogError("avparam", "recv avparam but handle is different", "phandle", PlayerIdValue(m_pPlayerId), kFunc);
        return 0;
      }
      {
        std::lock_guard<std::mutex> lock(m_dataLock);
        // A longer packet is cut to the cache size. A shorter one has the rest zeroed, so no field
        // of an earlier header survives behind it.
        std::memcpy(m_header, data, std::min<size_t>(length, sizeof(m_header)));
        if (length < sizeof(m_header)) std::memset(m_header + length, 0, sizeof(m_header) - length);
        // A frame rate of 0 or less is replaced by 25 in the cache itself, so the copy that
        // OpenPlayerStream hands to the player has it too.
        if (ReadInt32(m_header, kHeaderFrameRate) < 1) WriteInt32(m_header, kHeaderFrameRate, 25);
      }
      // Set before the player is opened, so the newly opened stream begins with a key frame.
      m_bWaitKeyFrame = true;
      m_pPlayerId = this;
      OpenPlayerStream();
      return 0;
    default: return 0;
  }
}

void CPlayBase::FeedVideo(const char* data, DWORD length, const _IPC_FRAME_RECORD* frame) {
  const VideoSdk& sdk = GetVideoSdk();
  const auto* bytes = reinterpret_cast<const BYTE*>(data);
  // The recording is fed ahead of the key-frame test, so it also receives frames that the player
  // skips. When the recorder answers kRecordStreamStop the recording is ended here.
  if (m_bRecording.load() != 0) {
    if (sdk.InputRecordStream(m_hRecord, bytes, static_cast<LONG>(length), 1, frame->KeyFrame, frame->TimeStamp) ==
        kRecordStreamStop) {
      StopRecord();
    }
  }
  if (m_bWaitKeyFrame.load()) {
    if (frame->KeyFrame == 0) return;
    m_bWaitKeyFrame = false;
  }
  void* id = m_pPlayerId.load();
  // A full buffer costs a 20 ms sleep per try, while a frame the player refuses is offered again
  // at once. The sleeping holds up the stream callback, which is why the tries are few.
  for (int attempt = 0; attempt < kVideoTries; ++attempt) {
    if (sdk.BufferIsFull(id, kBufferFullLevel) != 0) {
      Sleep(kFullWaitMs);
      continue;
    }
    if (sdk.InputVideoData(id, bytes, static_cast<LONG>(length), frame->KeyFrame, frame->TimeStamp) == 0) return;
  }
  LogError("video", "video buffer overflow,clean and skip", "phandle", PlayerIdValue(id), "CPlayBase::OnRecvData");
  // The frames after a dropped one may build on it, so feeding resumes at the next key frame, with
  // the player's buffer emptied.
  m_bWaitKeyFrame = true;
  sdk.ClearBuffer(id);
}

// Runs after the header is in the cache. The streams are opened and the callbacks set before Play,
// and the state becomes 3 only at the end, so the owner hears of playing when the stream is set
// up.
void CPlayBase::OpenPlayerStream() {
  const VideoSdk& sdk = GetVideoSdk();
  BYTE header[IPC_STREAM_HEADER_SIZE];
  CopyHeader(header);
  void* id = m_pPlayerId.load();
  sdk.OpenStream(id, header + kHeaderVideo, IPC_VIDEO_HEADER_SIZE, 0, kOpenReserved);
  if (ReadInt16(header, kHeaderAudioPresent) != 0) {
    sdk.OpenStream(id, header + kHeaderAudio, IPC_AUDIO_HEADER_SIZE, 1, kOpenReserved);
  }
  sdk.SetStatusEventCallBack(id, &CPlayBase::OnPlayerStatus, this);
  fDisplayFinishCallBack displayFinish;
  void* displayContext;
  {
    // Function and context are copied as a pair under the lock and used outside it. std::mutex is
    // not recursive, so a callback asking for VideoWidth during an SDK call made under the lock
    // could block itself.
    std::lock_guard<std::mutex> lock(m_dataLock);
    displayFinish = m_pDisplayFinish;
    displayContext = m_pDisplayFinishContext;
  }
  if (displayFinish != nullptr) sdk.SetDisplayFinishCallBack(id, displayFinish, displayContext);
  sdk.Play(id, GetSafeHwnd());
  sdk.SetBufferTick(id, GetSystemSettings().BufferTick);
  int fullFill = m_nFullFill.load();
  // A negative value means that none has been chosen for this window. The system setting is then
  // stored, so later openings of this window use the same value.
  if (fullFill < 0) {
    fullFill = GetSystemSettings().FullFill;
    m_nFullFill = fullFill;
  }
  sdk.SetFullFillStatus(id, fullFill);
  std::map<std::string, std::array<BYTE, kDisplayObjectBytes>> objects;
  {
    std::lock_guard<std::mutex> lock(m_dataLock);
    // AddDisplayObjects takes m_dataLock through VideoWidth and also scales its argument in place.
    // Working on a copy avoids locking twice and keeps the stored objects in video coordinates for
    // the next opening.
    objects = m_displayObjects;
  }
  for (auto& [name, object] : objects) AddDisplayObjects(name, object.data());
  SetPlayState(3);
  if (m_pOwner != nullptr && m_pOwner->GetSafeHwnd() != nullptr) ::InvalidateRect(m_pOwner->GetSafeHwnd(), nullptr, TRUE);
}

// Finds the play handle through the device's session, in slot 1 for stream type 1 and in slot 0
// for other types. m_nDeviceId must therefore still be set when this runs. The shared pointer
// keeps the session alive during the call.
void CPlayBase::RemoveSubscription(bool wait) {
  const int64_t deviceId = m_nDeviceId.load();
  if (DeviceRegistry() == nullptr || deviceId == 0) return;
  std::shared_ptr<_DEVICE_HANDLE> session = DeviceRegistry()->GetSession(deviceId);
  if (!session) return;
  const LONGLONG play = session->SlotOf(m_nStreamType == 1 ? 1 : 0).playHandle.load();
  if (wait) {
    session->RemoveCallBack(play, this);
  } else {
    session->RemoveCallBackNoWait(play, this);
  }
}

// Stops in two rounds: CloseStream asks session and player to close without waiting, then
// RemoveSubscription(true) and DeleteStream finish the work. PlayVideo calls it first, so a window
// already playing can be started again directly.
BOOL CPlayBase::StopVideo() {
  if (m_bWaitCamera) {
    m_bWaitCamera = false;
    if (GetSafeHwnd() != nullptr) Invalidate(TRUE);
  }
  m_bCameraLost = false;
  {
    std::lock_guard<std::mutex> lock(m_dataLock);
    // Clears just the two bytes of the video-present field. The picture size stays readable until
    // ResetState wipes the whole header.
    std::memset(m_header + kHeaderVideoPresent, 0, 2);
  }
  m_lLoginHandle = 0;
  CloseStream();
  HideLoading();
  if (m_nPlayState.load() == 0 || DeviceRegistry() == nullptr) return TRUE;
  if (m_nDeviceId.load() != 0) {
    // Goes before DeleteStream: in the other order a packet could still be fed to a stream that
    // has been deleted.
    RemoveSubscription(true);
    m_nDeviceId = 0;
  }
  SetPlayState(2);
  HideLoading();
  m_bSoundOn = 0;
  // RefreshSurface takes the same lock, so it cannot use the player key while the stream is being
  // deleted.
  CLockPtrGuard guard(m_pPaneLock);
  if (void* id = m_pPlayerId.load()) {
    StopRecord();
    GetVideoSdk().DeleteStream(id);
    m_pPlayerId = nullptr;
  }
  if (GetSafeHwnd() != nullptr) {
    ResetState();
    // The player drew into the window's own pixels: without a repaint the last frame would stay.
    Invalidate(TRUE);
    if (CWnd* parent = GetParent()) parent->Invalidate(TRUE);
  }
  return TRUE;
}

// The quick half of a stop: it leaves the play state, the device id and the player key in place,
// so StopVideo can still complete it. FALSE means there was no device or no registry.
BOOL CPlayBase::CloseStream() {
  if (m_nDeviceId.load() <= 0 || DeviceRegistry() == nullptr) return FALSE;
  RemoveSubscription(false);
  if (void* id = m_pPlayerId.load()) GetVideoSdk().CloseStreamWitoutWait(id);
  if (m_pBusyPicture) m_pBusyPicture->Kill(0);
  return TRUE;
}

BOOL CPlayBase::RefreshSurface() {
  CLockPtrGuard guard(m_pPaneLock);
  if (void* id = m_pPlayerId.load()) GetVideoSdk().RefreshSurface(id);
  return TRUE;
}

// FALSE without a player key, and m_bSoundOn then keeps its value. Opening a stream starts no
// sound, so sound has to be turned on again after a restart.
BOOL CPlayBase::EnableSound(bool on) {
  void* id = m_pPlayerId.load();
  if (id == nullptr) return FALSE;
  if (on) {
    GetVideoSdk().PlaySoundShare(id);
    m_bSoundOn = 1;
  } else {
    GetVideoSdk().StopSoundShare(id);
    m_bSoundOn = 0;
  }
  return TRUE;
}

void CPlayBase::SetDisplayFinishCallBack(fDisplayFinishCallBack callback, void* context) {
  {
    std::lock_guard<std::mutex> lock(m_dataLock);
    m_pDisplayFinish = callback;
    m_pDisplayFinishContext = context;
  }
  // The stored pair serves later openings, while a stream already open gets it at once, so this
  // may be called before or after PlayVideo.
  if (void* id = m_pPlayerId.load()) GetVideoSdk().SetDisplayFinishCallBack(id, callback, context);
}

fDisplayFinishCallBack CPlayBase::DisplayFinishCallBack(void** context) const {
  std::lock_guard<std::mutex> lock(m_dataLock);
  // The context may be null when only the function is wanted. Both are read under one lock, so
  // they belong to the same registration.
  if (context != nullptr) *context = m_pDisplayFinishContext;
  return m_pDisplayFinish;
}

// Returns 0 on every path, so the result does not tell whether a picture is shown. An empty file
// name changes nothing on screen but clears m_strPictureFile, so the next picture is shown even if
// it is the same one.
int CPlayBase::DisplayImageFile(int64_t deviceId, const CString& name, const CString& file) {
  m_strCameraName = name;
  if (DeviceRegistry() == nullptr) return 0;
  if (DeviceRegistry()->GetDevice(deviceId) == nullptr) {
    LogError("playvideo", "not find device", "devid", static_cast<Json::Int64>(deviceId),
             "CPlayBase::DisplayImageFile");
    return 0;
  }
  if (!file.IsEmpty() && file != m_strPictureFile) {
    StopVideo();
    m_pPlayerId = this;
    std::string narrow;
    // The player takes a narrow path. Only an exact conversion will do, as a replaced character
    // would name a different file.
    if (WideToAnsiExact(file, &narrow)) {
      GetVideoSdk().PlayLocFile(this, GetSafeHwnd(), narrow.c_str(), 2);
    } else {
      LogError("playvideo", "picture path outside the code page", "devid", static_cast<Json::Int64>(deviceId),
               "CPlayBase::DisplayImageFile");
    }
    HideLoading();
  }
  m_strPictureFile = file;
  return 0;
}

// The corners are in video pixels. Points lie 12 bytes apart from offset 8, so corner1 is at 8 and
// 12 and corner2 at 20 and 24. A new box replaces the earlier one under the same name.
void CPlayBase::SetBoxObject(POINT corner1, POINT corner2) {
  std::array<BYTE, kDisplayObjectBytes> box{};
  WriteInt32(box.data(), 0, 1);
  WriteInt32(box.data(), 4, 3);
  WriteInt32(box.data(), 8, corner1.x);
  WriteInt32(box.data(), 12, corner1.y);
  WriteInt32(box.data(), 20, corner2.x);
  WriteInt32(box.data(), 24, corner2.y);
  WriteInt32(box.data(), 1032, 0x00FF0000);
  {
    std::lock_guard<std::mutex> lock(m_dataLock);
    // Stored before AddDisplayObjects scales the local array, so the map keeps the unscaled
    // corners.
    m_displayObjects["box"] = box;
  }
  AddDisplayObjects("box", box.data());
}

// Converts the points in the caller's buffer from video pixels to the owner's client area: with a
// 1920 wide video and a 960 wide client, x = 400 becomes 400 * 960 / 1920 = 200. Without a video
// size the object is passed on unscaled.
void CPlayBase::AddDisplayObjects(const std::string& name, BYTE* object) {
  const int videoWidth = VideoWidth();
  const int videoHeight = VideoHeight();
  if (m_pOwner != nullptr && m_pOwner->GetSafeHwnd() != nullptr && videoWidth > 0 && videoHeight > 0) {
    CRect client;
    m_pOwner->GetClientRect(&client);
    // The space from offset 8 to 1032 holds 1024 / 12 = 85 whole points. The limit keeps a larger
    // count from running into the field at 1032.
    const int count = std::min(ReadInt32(object, 4), static_cast<int>((1032 - 8) / 12));
    for (int i = 0; i < count; ++i) {
      const size_t at = 8 + static_cast<size_t>(i) * 12;
      WriteInt32(object, at, ReadInt32(object, static_cast<int>(at)) * client.Width() / videoWidth);
      WriteInt32(object, at + 4, ReadInt32(object, static_cast<int>(at + 4)) * client.Height() / videoHeight);
    }
  }
  GetVideoSdk().AddDisplayObject(m_pPlayerId, name.c_str(), object);
}

LONG CPlayBase::OnPlayerStatus(void* key, LONG event, LONG, void* user) {
  auto* self = static_cast<CPlayBase*>(user);
  // The key test drops events of a stream this window no longer holds. The handler only posts, so
  // the work is done in OnSnapshotWritten.
  if (self != nullptr && key == self->m_pPlayerId.load() && event == IPC_PLAYER_EVENT_SNAPSHOT_DONE &&
      self->GetSafeHwnd() != nullptr) {
    ::PostMessage(self->GetSafeHwnd(), WM_PLAYER_SNAPSHOT, 0, 0);
  }
  return 0;
}

void CPlayBase::ShowLoading(int seconds) {
  if (!m_pBusyPicture) {
    m_pBusyPicture = std::make_unique<CPictureEx>();
    m_pBusyPicture->Create(L"gifPic", WS_CHILD, CRect(0, 0, 0, 0), this, kBusyPictureId);
  }
  m_pBusyPicture->ClearBackground();
  m_pBusyPicture->SetImage(seconds * 1000, L"no_signal.png");
  CenterBusyPicture();
  // Set again because an earlier packet may have cleared the flag before this message was handled.
  // The next packet then hides the picture.
  m_bBusy = true;
  if (m_pBusyPicture->Draw() != 0) m_pBusyPicture->ShowWindow(SW_SHOW);
}

void CPlayBase::HideLoading() {
  if (m_pBusyPicture) {
    m_pBusyPicture->Kill(0);
    if (m_pBusyPicture->GetSafeHwnd() != nullptr) m_pBusyPicture->ShowWindow(SW_HIDE);
  }
  m_bBusy = false;
}

void CPlayBase::CenterBusyPicture() {
  if (!m_pBusyPicture || m_pBusyPicture->GetSafeHwnd() == nullptr || GetSafeHwnd() == nullptr) return;
  CRect client, picture;
  GetClientRect(&client);
  m_pBusyPicture->GetWindowRect(&picture);
  // Only the size is taken from the window rectangle, so its screen coordinates need no
  // conversion. A 200 wide picture in a 640 wide client goes to x = 220.
  m_pBusyPicture->MoveWindow((client.Width() - picture.Width()) / 2, (client.Height() - picture.Height()) / 2,
                             picture.Width(), picture.Height(), TRUE);
}

LRESULT CPlayBase::OnLoadingHide(WPARAM, LPARAM) {
  HideLoading();
  return 0;
}

LRESULT CPlayBase::OnLoadingShow(WPARAM wParam, LPARAM) {
  // Posted by a start that then found no camera: the wait text shows instead.
  if (m_bWaitCamera) return 0;
  const int seconds = static_cast<int>(wParam);
  // Accepts 1 to 3599 seconds; 0 or 4000, for example, becomes 5.
  ShowLoading(seconds >= 1 && seconds <= 3599 ? seconds : kLoadingSeconds);
  return 0;
}

void CPlayBase::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  CenterBusyPicture();
  PlaceRecordMark();
}

// Posted, so the mark is created and shown by the window's own thread whichever thread calls this.
void CPlayBase::PostRecordMark() {
  if (HWND window = GetSafeHwnd()) ::PostMessage(window, WM_PLAY_RECORD_MARK, 0, 0);
}

LRESULT CPlayBase::OnRecordMark(WPARAM, LPARAM) {
  // Read when the message is handled, not when it was posted, so several queued messages settle on
  // the latest state. A mark that was never needed is not created just to be hidden.
  const bool recording = m_bRecording.load() != 0;
  if (!recording && !m_pRecordMark) return 0;
  if (!m_pRecordMark) {
    m_pRecordMark = std::make_unique<CStatic>();
    m_pRecordMark->Create(VideoText("PLAYBASE_RECORD_MARK", L"● 录像"), WS_CHILD | SS_CENTER, CRect(0, 0, 0, 0), this,
                          kRecordMarkId);
  }
  PlaceRecordMark();
  m_pRecordMark->ShowWindow(recording ? SW_SHOW : SW_HIDE);
  return 0;
}

// The mark sits at the top right, above the video drawn into this window.
void CPlayBase::PlaceRecordMark() {
  if (!m_pRecordMark || m_pRecordMark->GetSafeHwnd() == nullptr || GetSafeHwnd() == nullptr) return;
  CRect client;
  GetClientRect(&client);
  // In a 640 wide client the mark starts at 640 - 84 - 6 = 550, which leaves 6 pixels to the right
  // edge.
  m_pRecordMark->MoveWindow(client.right - kRecordMarkWidth - kRecordMarkMargin, client.top + kRecordMarkMargin,
                            kRecordMarkWidth, kRecordMarkHeight, TRUE);
  ::SetWindowPos(m_pRecordMark->GetSafeHwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

HBRUSH CPlayBase::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  if (wnd == nullptr || dc == nullptr || wnd->GetDlgCtrlID() != static_cast<int>(kRecordMarkId)) {
    return CWnd::OnCtlColor(dc, wnd, ctlColor);
  }
  // Made on first use and kept as a member, because the system paints with the returned brush
  // after this handler has ended.
  if (m_markBrush.GetSafeHandle() == nullptr) m_markBrush.CreateSolidBrush(RGB(0, 0, 0));
  dc->SetTextColor(kRecordMarkColor);
  dc->SetBkColor(RGB(0, 0, 0));
  return reinterpret_cast<HBRUSH>(m_markBrush.GetSafeHandle());
}

BOOL CPlayBase::OnEraseBkgnd(CDC* dc) {
  if (dc != nullptr) {
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, RGB(0, 0, 0));
    // Both texts are drawn while erasing, so a change of either flag shows only after an
    // Invalidate that asks for erasing. The wait text wins if both flags are set.
    if (m_bWaitCamera) {
      DrawWaitText(dc, client);
    } else if (m_bCameraLost.load()) {
      DrawLostText(dc, client);
    }
  }
  return TRUE;
}

void CPlayBase::MarkCameraLost() {
  if (m_nPlayState.load() == 0 || m_bWaitCamera || GetSafeHwnd() == nullptr) return;
  // Repeated reports draw nothing more. The next video packet of the subscription or StopVideo
  // clears the flag.
  if (m_bCameraLost.exchange(true)) return;
  HideLoading();
  // Over the last picture, which stays: the window is not erased.
  CClientDC dc(this);
  CRect client;
  GetClientRect(&client);
  DrawLostText(&dc, client);
}

// "Camera offline" on a dark band across the middle, with the camera's name.
void CPlayBase::DrawLostText(CDC* dc, const CRect& client) {
  const CString text = GetCameraName() + L"  " + VideoText("VIDEO_TIP_CAMERALOST", L"摄像机已离线");
  const int middle = client.top + client.Height() / 2;
  // The band is the line height plus 2 pixels above and below: in a 480 high client it runs from
  // 228 to 252.
  CRect band(client.left, middle - kWaitLineHeight / 2 - 2, client.right, middle + kWaitLineHeight / 2 + 2);
  dc->FillSolidRect(&band, kLostBandColor);
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(kLostTextColor);
  dc->DrawText(text, &band, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
}

void CPlayBase::WaitForCamera() {
  // Set before the repaint, which draws the text from this flag. The play state is left alone, and
  // StopVideo takes the flag down, also at the start of the next PlayVideo.
  m_bWaitCamera = true;
  HideLoading();
  if (GetSafeHwnd() != nullptr) Invalidate(TRUE);
}

// The camera's name over "waiting for the camera", centred.
void CPlayBase::DrawWaitText(CDC* dc, const CRect& client) {
  const CString lines[] = {GetCameraName(), VideoText("VIDEO_TIP_WAITCAMERA", L"等待摄像机上线...")};
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(kWaitTextColor);
  const int middle = client.top + client.Height() / 2;
  const CRect boxes[] = {{client.left, middle - kWaitLineHeight, client.right, middle},
                         {client.left, middle, client.right, middle + kWaitLineHeight}};
  for (int i = 0; i < 2; ++i) {
    // A copy, since DrawText takes a rectangle it may modify.
    CRect box = boxes[i];
    dc->DrawText(lines[i], &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
  }
}

// The pane learns of every click on its video: the press and release are sent on, so that it selects itself and
// drags from the video; only an embedded window passes its double click to its host.
void CPlayBase::OnLButtonDown(UINT, CPoint) {
  // The position is sent as 0, so a parent that needs it has to ask for the cursor itself.
  // SendMessage returns after the parent has handled the press.
  if (CWnd* parent = GetParent()) parent->SendMessage(WM_LBUTTONDOWN, 0, 0);
}

void CPlayBase::OnLButtonUp(UINT, CPoint) {
  if (CWnd* parent = GetParent()) parent->SendMessage(WM_LBUTTONUP, 0, 0);
}

void CPlayBase::OnLButtonDblClk(UINT, CPoint) {
  if (m_nKind == 1) {
    // Posted rather than sent, so the host rearranges its windows after this handler has returned.
    if (CWnd* parent = GetParent()) parent->PostMessage(WM_LBUTTONDBLCLK, 0, 0);
  }
}

void CPlayBase::OnRButtonUp(UINT, CPoint) {
  POINT cursor{};
  // The menu gets the cursor's screen position; the point passed to the handler is relative to
  // this window.
  GetCursorPos(&cursor);
  ShowContextMenu(cursor);
}
