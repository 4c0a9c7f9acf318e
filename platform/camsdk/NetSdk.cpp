// The network layer's calls: the registry of logins, the callback lists, the search and the settings that
// apply to every login.
#include "platform/camsdk/NetSdk.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/camsdk/Handlers.h"
#include "platform/camsdk/LanSearch.h"
#include "platform/camsdk/NetworkParams.h"
#include "platform/camsdk/Protocol.h"
#include "platform/camsdk/RealPlay.h"
#include "platform/camsdk/SdkLog.h"
#include "platform/camsdk/Session.h"
#include "platform/camsdk/Snapshot.h"
#include "platform/camsdk/StreamRecording.h"
#include "platform/win/path.h"

namespace camsdk {

namespace {
// Set once per thread and not cleared again. The stop and logout paths read it so that a callback
// does not wait for the thread it is running on.
thread_local bool tlsSdkThread = false;
}

bool OnSdkThread() { return tlsSdkThread; }
void MarkSdkThread() { tlsSdkThread = true; }

namespace {

// A path in the camera's file system, not on this computer.
constexpr const char* kRemoteConfigFile = "/mnt/nand/config.xml";

// The state behind the exported calls: handles mapped to logins and plays, the settings new logins
// inherit, and the current search. mutex_ guards the maps, the settings and the lists of retired
// objects. The methods look up or move out shared pointers under the lock, then start and join
// threads after releasing it, because those threads run callbacks that may call back into this
// class. A login or play that cannot be joined where it is ended goes to a retiring list, and a
// later call joins it.
class Sdk final : public SessionSink {
 public:
  HandlerList<fStatusEventCallBack> statusHandlers;
  HandlerList<fAUXResponseCallBack> replyHandlers;
  HandlerList<fSearchStatusCallBack> searchHandlers;

  void OnStatus(LONGLONG handle, LONG code, std::string& data) override {
    // Read without the lock. Cleanup clears the flag before it stops anything, so events raised
    // after that go no further, even while it is still waiting for the threads.
    if (!initialised_.load()) return;
    statusHandlers.Dispatch(
        [&](fStatusEventCallBack cb, void* user) { cb(handle, code, data.data(), LONG(data.size()), user); });
  }

  void OnReply(LONGLONG handle, DWORD value, std::string& data) override {
    if (!initialised_.load()) return;
    replyHandlers.Dispatch(
        [&](fAUXResponseCallBack cb, void* user) { cb(handle, value, data.data(), LONG(data.size()), user); });
  }

  void OnSearchRecord(LONG status, _IPC_SEARCH_RECORD& record) {
    if (!initialised_.load()) return;
    // An answer belongs to no login, so the callback gets handle 0. It is given the address of the
    // search's own record, not a copy made here.
    searchHandlers.Dispatch(
        [&](fSearchStatusCallBack cb, void* user) { cb(0, status, reinterpret_cast<char*>(&record), user); });
  }

  bool initialised() const { return initialised_.load(); }

  // Sets nothing but the flag, so a second call changes nothing. After a Cleanup it opens the
  // layer again with the handle counter, the auto-reconnect default and the time setting carried
  // over.
  void Init() {
    std::lock_guard<std::mutex> lock(mutex_);
    initialised_.store(true);
  }

  // Empties the maps, asks everything to stop and only then joins, so the threads wind down side
  // by side instead of one after another. Handles given out before are unknown as soon as the
  // first lock is released.
  void Cleanup() {
    std::vector<std::shared_ptr<Session>> ending;
    std::vector<std::shared_ptr<RealPlay>> plays;
    std::shared_ptr<LanSearch> search;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Cleared under the lock that Login, StartPlay and StartSearch hold while they test it, so
      // none of them can add an entry once the maps are emptied.
      initialised_.store(false);
      for (auto& s : sessions_) ending.push_back(s.second);
      sessions_.clear();
      for (auto& p : plays_) plays.push_back(p.second);
      plays_.clear();
      plays.insert(plays.end(), retiringPlays_.begin(), retiringPlays_.end());
      retiringPlays_.clear();
      ending.insert(ending.end(), retiring_.begin(), retiring_.end());
      retiring_.clear();
      search = std::move(search_);
      proposals_.clear();
    }
    for (auto& s : ending) s->RequestStop();
    for (auto& p : plays) p->RequestStop();
    if (search) search->Stop();
    CloseStreamRecordings();
    if (OnSdkThread()) {
      // Called from a callback: the threads end by themselves; keep them until a later cleanup.
      std::lock_guard<std::mutex> lock(mutex_);
      retiring_.insert(retiring_.end(), ending.begin(), ending.end());
      retiringPlays_.insert(retiringPlays_.end(), plays.begin(), plays.end());
      // On an SDK thread Stop returns without waiting, so the search must outlive this call;
      // letting go of the last reference could destroy it underneath its own callback. The handler
      // lists are also left as they are on this path.
      searchGraveyard_.push_back(std::move(search));
      return;
    }
    for (auto& s : ending) s->Join();
    for (auto& p : plays) p->Join();
    // The lists are emptied after the joins, when no login or play thread is left to dispatch
    // through them.
    statusHandlers.Clear();
    replyHandlers.Clear();
    searchHandlers.Clear();
    std::lock_guard<std::mutex> lock(mutex_);
    searchGraveyard_.clear();
  }

  // The handle is returned whatever becomes of the connection, so it is no sign that the camera
  // answered; 0 means the layer is not initialised.
  LONGLONG Login(LoginParams params) {
    std::shared_ptr<Session> session;
    std::vector<std::shared_ptr<Session>> ended;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!initialised_.load()) return 0;
      // Reaping here keeps a program that pairs each login with a logout without wait from piling
      // up threads. Only logins that have already ended are taken, so the joins below do not hold
      // up the caller.
      TakeEndedLocked(&ended);
      params.handle = nextHandle_++;
      // The settings are copied and the login registered under one lock. A SetAutoReconnect or
      // SetTimeSync on another thread therefore either comes first and is inherited, or finds the
      // login in the map.
      params.autoReconnect = autoReconnect_;
      session = std::make_shared<Session>(std::move(params), this);
      session->SetTimeSync(timeSync_);
      sessions_[session->handle()] = session;
    }
    // Started only after the handle is in the map, so a callback raised by the new thread can
    // already use it.
    session->Start();
    for (auto& e : ended) e->Join();
    return session->handle();
  }

  // Takes the login out of the map first, so a second logout gets IPC_ERR_NOT_LOGGED_IN. A waiting
  // call from a program thread joins this login and all those retired earlier. Without wait, or on
  // an SDK thread, the login is parked instead, and only retired ones that have already ended are
  // joined.
  LONG Logout(LONGLONG handle, bool wait) {
    std::shared_ptr<Session> session;
    std::vector<std::shared_ptr<Session>> reap;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = sessions_.find(handle);
      if (it == sessions_.end()) return IPC_ERR_NOT_LOGGED_IN;
      session = it->second;
      sessions_.erase(it);
      // The login's streams end with it; their handles stay valid for the program's blocking stop.
      for (auto& p : plays_)
        if (p.second->login() == handle) p.second->RequestStop();
      if (!wait || OnSdkThread()) {
        TakeEndedLocked(&reap);
        // Parked after the ended ones were picked, so this login cannot be among those joined
        // below; the call may be running on its very thread.
        retiring_.push_back(session);
      } else {
        reap.swap(retiring_);
      }
    }
    session->RequestStop();
    if (wait && !OnSdkThread()) session->Join();
    for (auto& r : reap) {
      r->RequestStop();
      r->Join();
    }
    return IPC_OK;
  }

  // Works like Login: registered under the lock, started outside it, and 0 when the layer is not
  // initialised. The handle does not tell whether the stream could be opened.
  LONGLONG StartPlay(RealPlayParams params) {
    std::shared_ptr<RealPlay> play;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!initialised_.load()) return 0;
      params.handle = nextHandle_++;
      // The play reports under its login's handle, through the same path as the login's own
      // events. The captured pointer stays valid because the Sdk object is never destroyed.
      params.raiseStatus = [this](LONGLONG login, LONG code, std::string text) { OnStatus(login, code, text); };
      play = std::make_shared<RealPlay>(std::move(params));
      plays_[play->handle()] = play;
    }
    play->Start();
    return play->handle();
  }

  // wait false only asks; wait true also forgets the handle and returns once no data callback runs (from an SDK
  // thread it cannot wait: the play is joined by a later stop or the cleanup).
  LONG StopPlay(LONGLONG handle, bool wait) {
    std::shared_ptr<RealPlay> play;
    std::vector<std::shared_ptr<RealPlay>> reap;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = plays_.find(handle);
      if (it == plays_.end()) return IPC_ERR_INVALID_ARGUMENT;
      play = it->second;
      // Without wait the handle stays in the map, so the blocking stop that follows still finds
      // it. After a waiting stop the handle is gone, and a second one gets
      // IPC_ERR_INVALID_ARGUMENT.
      if (wait) {
        plays_.erase(it);
        if (OnSdkThread())
          retiringPlays_.push_back(play);
        else
          reap.swap(retiringPlays_);
      }
    }
    play->RequestStop();
    if (wait && !OnSdkThread()) {
      play->Join();
      for (auto& r : reap) {
        r->RequestStop();
        r->Join();
      }
    }
    return IPC_OK;
  }

  std::shared_ptr<RealPlay> FindPlay(LONGLONG handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = plays_.find(handle);
    return it == plays_.end() ? nullptr : it->second;
  }

  // Moves the retired logins whose threads have ended out of retiring_: each holds its wake-up pipe and thread
  // until joined, and a program that only ever logs out without waiting (the tools page's search) would otherwise
  // keep every login it ever made.
  void TakeEndedLocked(std::vector<std::shared_ptr<Session>>* ended) {
    // Running logins move to the front. With A ended, B running and C ended, the list becomes B,
    // A, C; done points at A, and A and C are moved out.
    auto done = std::stable_partition(retiring_.begin(), retiring_.end(), [](const auto& s) { return !s->Ended(); });
    ended->insert(ended->end(), std::make_move_iterator(done), std::make_move_iterator(retiring_.end()));
    retiring_.erase(done, retiring_.end());
  }

  // Null for an unknown handle. The shared pointer keeps the login object alive for the caller
  // even if another thread logs it out meanwhile.
  std::shared_ptr<Session> Find(LONGLONG handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = sessions_.find(handle);
    return it == sessions_.end() ? nullptr : it->second;
  }

  // Handle 0 changes the default for later logins and every login present; any other handle
  // changes that login alone, and an unknown one is ignored.
  void SetAutoReconnect(LONGLONG handle, bool enable) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (handle == 0) {
      autoReconnect_ = enable;
      for (auto& s : sessions_) s.second->SetAutoReconnect(enable);
    } else if (auto it = sessions_.find(handle); it != sessions_.end()) {
      it->second->SetAutoReconnect(enable);
    }
  }

  // There is no form for a single login: the setting becomes the default and goes to all logins
  // present.
  void SetTimeSync(const TimeSyncSetting& setting) {
    std::lock_guard<std::mutex> lock(mutex_);
    timeSync_ = setting;
    for (auto& s : sessions_) s.second->SetTimeSync(setting);
  }

  // Start and stop run outside the lock: a search callback may call into the layer while they wait.
  LONG StartSearch() {
    std::shared_ptr<LanSearch> search;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!initialised_.load()) return IPC_ERR_NOT_INITIALISED;
      // Created at the first start and kept through StopSearch, so KnownControlPort and
      // ProposeAddress can still ask it; Cleanup lets go of it.
      if (!search_)
        search_ = std::make_shared<LanSearch>(
            [this](LONG status, _IPC_SEARCH_RECORD& record) { OnSearchRecord(status, record); });
      search = search_;
    }
    search->Start();
    return IPC_OK;
  }

  LONG StopSearch() {
    std::shared_ptr<LanSearch> search;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      search = search_;
    }
    if (search) search->Stop();
    return IPC_OK;
  }

  // 0 covers both cases, no search to ask and an address it does not know, so callers need a
  // single fallback.
  uint16_t KnownControlPort(const std::string& address) {
    std::lock_guard<std::mutex> lock(mutex_);
    return search_ ? search_->KnownControlPort(address) : 0;
  }

  // A serial keeps its proposal until Cleanup. Proposals made to other serials count as taken
  // along with the addresses the search saw, because a camera that was offered an address may not
  // have moved to it yet. An empty result is not remembered, so the next call tries again.
  std::string ProposeAddress(const std::string& serial) {
    // Read before the lock is taken, so other calls do not wait while the computer's settings are
    // looked up.
    const NetworkParams params = ReadNetworkParams();
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto it = proposals_.find(serial); it != proposals_.end()) return it->second;
    std::set<std::string> taken;
    if (search_) taken = search_->KnownAddresses();
    for (const auto& p : proposals_) taken.insert(p.second);
    std::string proposal = ProposeFreeAddress(params, taken);
    if (!proposal.empty()) proposals_[serial] = proposal;
    return proposal;
  }

 private:
  std::mutex mutex_;
  std::atomic<bool> initialised_{false};
  std::map<LONGLONG, std::shared_ptr<Session>> sessions_;
  std::vector<std::shared_ptr<Session>> retiring_;  // logged out without waiting; joined later
  std::map<LONGLONG, std::shared_ptr<RealPlay>> plays_;
  std::vector<std::shared_ptr<RealPlay>> retiringPlays_;  // stopped from an SDK thread; joined later
  // Logins and plays draw from this one counter, so a number is not used for both. Starting at
  // 0x10001 leaves 0 free to mean failure, and to mean every login in SetAutoReconnect.
  LONGLONG nextHandle_ = 0x10001;
  bool autoReconnect_ = true;
  TimeSyncSetting timeSync_;
  std::shared_ptr<LanSearch> search_;
  std::vector<std::shared_ptr<LanSearch>> searchGraveyard_;
  std::map<std::string, std::string> proposals_;  // serial number -> proposed address
};

Sdk& TheSdk() {
  static Sdk* sdk = new Sdk;  // never destroyed: callbacks may still be unwinding at exit
  return *sdk;
}

std::string Text(const char* s) { return s ? std::string(s) : std::string(); }

// Takes either separator, since programs pass Windows paths: C:\cfg\a.bin and /tmp/a.bin both give
// a.bin. A path that ends in a separator gives an empty name.
std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The common way out for text and configuration requests. The limits are checked before the login
// is looked up, so an oversized argument is reported as such even with an unknown handle. The
// command must fit in 24 bits, at most 16777215.
LONG Send(LONGLONG handle, std::string_view type, LONG command, LONG argument, std::string body) {
  if (command < 0 || command > 0x00FFFFFF) return IPC_ERR_INVALID_ARGUMENT;
  if (type.size() > proto::kMaxLabel) return IPC_ERR_INVALID_ARGUMENT;
  if (body.size() > proto::kMaxReplyText) return IPC_ERR_INVALID_ARGUMENT;
  auto session = TheSdk().Find(handle);
  if (!session) return IPC_ERR_NOT_LOGGED_IN;
  return session->SendRequest(type, uint32_t(command), argument, std::move(body));
}

// size must be at least 1, which the callers check; with 0 the subtraction would turn into a huge
// unsigned length. Text that does not fit is cut: ABCDEF into 4 bytes leaves ABC and the
// terminator.
void CopyText(const std::string& text, char* buffer, LONG size) {
  const size_t n = std::min(text.size(), size_t(size - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

}  // namespace
}  // namespace camsdk

using camsdk::TheSdk;

BOOL IP_NET_DVR_Init() {
  TheSdk().Init();
  return TRUE;
}

BOOL IP_NET_DVR_Cleanup() {
  TheSdk().Cleanup();
  return TRUE;
}

LONG IP_NET_DVR_SetAutoReconnect(LONGLONG lLoginHandle, LONG bEnable) {
  TheSdk().SetAutoReconnect(lLoginHandle, bEnable != 0);
  return IPC_OK;
}

// A Cleanup made from a program thread empties the handler lists, so a program that initialises
// the layer again has to set its callbacks again. The same goes for the two setters below.
LONG IP_NET_DVR_SetStatusEventCallBack(fStatusEventCallBack pCallBack, void* pUser) {
  TheSdk().statusHandlers.Set(pCallBack, pUser);
  return IPC_OK;
}

LONG IP_NET_DVR_SetAUXResponseCallBack(fAUXResponseCallBack pCallBack, void* pUser) {
  TheSdk().replyHandlers.Set(pCallBack, pUser);
  return IPC_OK;
}

LONG IP_NET_DVR_SetSearchStatusCallBack(fSearchStatusCallBack pCallBack, void* pUser) {
  TheSdk().searchHandlers.Set(pCallBack, pUser);
  return IPC_OK;
}

LONGLONG IP_NET_DVR_Login(const char* sAddress, LONG nPort, const char* sUser, const char* sPassword, LONG) {
  if (!sAddress || !*sAddress) return 0;
  camsdk::LoginParams params;
  params.host = sAddress;
  // Checked before the cast, which would wrap: 70000 would become 4464. A port outside 1 to 65535
  // gives way to the default.
  params.port = (nPort > 0 && nPort <= 65535) ? uint16_t(nPort) : camsdk::proto::kDefaultControlPort;
  params.user = camsdk::Text(sUser);
  params.password = camsdk::Text(sPassword);
  return TheSdk().Login(std::move(params));
}

// Returns once the login's thread has ended, except from a callback, where it cannot wait and acts
// like the call below.
LONG IP_NET_DVR_Logout(LONGLONG lLoginHandle) { return TheSdk().Logout(lLoginHandle, true); }

LONG IP_NET_DVR_LogoutWithoutWait(LONGLONG lLoginHandle) { return TheSdk().Logout(lLoginHandle, false); }

LONG IP_NET_DVR_SetRecvIPCAlarmType(LONGLONG lLoginHandle, LONG, const char* sAlarmTypes) {
  auto session = TheSdk().Find(lLoginHandle);
  if (!session) return IPC_ERR_NOT_LOGGED_IN;
  session->SetAlarmTypes(camsdk::Text(sAlarmTypes));
  return IPC_OK;
}

LONG IP_NET_DVR_SetRecvReportTypeList(LONGLONG lLoginHandle, const char* sReportTypes) {
  auto session = TheSdk().Find(lLoginHandle);
  if (!session) return IPC_ERR_NOT_LOGGED_IN;
  session->SetReportTypes(camsdk::Text(sReportTypes));
  return IPC_OK;
}

LONG IP_NET_DVR_SetTimeSync(LONG bEnable, LONG nAllowedDiff, LONG nIntervalSeconds) {
  camsdk::TimeSyncSetting s;
  s.enabled = bEnable != 0;
  // A negative difference becomes 0 and an interval below one second becomes 1, so no session is
  // handed a zero or negative interval.
  s.allowedDiffSeconds = nAllowedDiff < 0 ? 0 : nAllowedDiff;
  s.intervalSeconds = nIntervalSeconds < 1 ? 1 : nIntervalSeconds;
  TheSdk().SetTimeSync(s);
  return IPC_OK;
}

LONG IP_NET_DVR_WriteAUXStringEx(LONGLONG lLoginHandle, const char* sMessageType, LONG nCommand, LONG nSubCommand,
                                 const char* sText) {
  if (!sMessageType) return IPC_ERR_INVALID_ARGUMENT;
  return camsdk::Send(lLoginHandle, sMessageType, nCommand, nSubCommand, camsdk::Text(sText));
}

// The buffer is only read: its text goes out as the request. No configuration is in it when the
// call returns, and *pReturned is 0.
LONG IP_NET_DVR_GetDVRConfig(LONGLONG lLoginHandle, LONG nCommand, LONG nChannel, void* pBuffer, LONG nBufferSize,
                             LONG* pReturned) {
  if (pReturned) *pReturned = 0;
  std::string request;
  if (pBuffer) {
    const char* text = static_cast<const char*>(pBuffer);
    // With a size given, the text may fill the buffer without a terminator. Without one the
    // terminator is relied on and looked for within kMaxReplyText bytes.
    const size_t limit = nBufferSize > 0 ? size_t(nBufferSize) : camsdk::proto::kMaxReplyText;
    request.assign(text, strnlen(text, limit));
  }
  return camsdk::Send(lLoginHandle, camsdk::proto::kTypeGetConfig, nCommand, nChannel, std::move(request));
}

LONG IP_NET_DVR_SetDVRConfig(LONGLONG lLoginHandle, LONG nCommand, LONG nChannel, const void* pData, LONG nSize) {
  std::string body;
  if (pData) {
    const char* bytes = static_cast<const char*>(pData);
    // A positive size sends the bytes as they are, zeros included; otherwise the data is text up
    // to its terminator. For a, b, 0, c, d a size of 5 sends all five bytes and a size of 0 sends
    // ab.
    if (nSize > 0)
      body.assign(bytes, size_t(nSize));
    else
      body.assign(bytes, strnlen(bytes, camsdk::proto::kMaxReplyText));
  }
  return camsdk::Send(lLoginHandle, camsdk::proto::kTypeSetConfig, nCommand, nChannel, std::move(body));
}

LONG IP_NET_DVR_PTZControlEx(LONGLONG lLoginHandle, const char* sText) {
  // Answered by a text report (event 21), not by a reply.
  auto session = TheSdk().Find(lLoginHandle);
  if (!session) return IPC_ERR_NOT_LOGGED_IN;
  const std::string text = camsdk::Text(sText);
  // The limit from Send is repeated because the PTZ calls go to the session directly, with a last
  // argument that Send does not pass.
  if (text.size() > camsdk::proto::kMaxReplyText) return IPC_ERR_INVALID_ARGUMENT;
  return session->SendRequest(camsdk::proto::kTypePtzControl, 0, 0, text, true);
}

LONG IP_NET_DVR_PTZControl(LONGLONG lLoginHandle, LONG nCommand, LONG nHorizontalSpeed, LONG nVerticalSpeed) {
  // Values out of range are refused, not clamped: the command must fit in 16 bits, and 0 and 10
  // are both valid speeds.
  if (nCommand < 0 || nCommand > 0xFFFF || nHorizontalSpeed < 0 || nHorizontalSpeed > 10 || nVerticalSpeed < 0 ||
      nVerticalSpeed > 10)
    return IPC_ERR_INVALID_ARGUMENT;
  auto session = TheSdk().Find(lLoginHandle);
  if (!session) return IPC_ERR_NOT_LOGGED_IN;
  // Both speeds are plain integers, so nothing in this text needs XML escaping.
  const std::string body =
      "<PTZ HSpeed=\"" + std::to_string(nHorizontalSpeed) + "\" VSpeed=\"" + std::to_string(nVerticalSpeed) + "\" />";
  return session->SendRequest(camsdk::proto::kTypePtzMove, uint32_t(nCommand), 0, body, true);
}

LONG IP_NET_DVR_PTZPreset(LONGLONG lLoginHandle, LONG nCommand, LONG nPreset) {
  // Only these three commands are let through; the preset number is passed on as given.
  if (nCommand != 39 && nCommand != 8 && nCommand != 9) return IPC_ERR_INVALID_ARGUMENT;
  auto session = TheSdk().Find(lLoginHandle);
  if (!session) return IPC_ERR_NOT_LOGGED_IN;
  return session->SendRequest(camsdk::proto::kTypePtzPreset, uint32_t(nCommand), nPreset, {}, true);
}

// The four unnamed arguments are ignored; talk is started by the login handle alone.
LONG IP_NET_DVR_StartVoiceCom(LONGLONG lLoginHandle, LONG, LONG, LONG, LONG) {
  auto session = TheSdk().Find(lLoginHandle);
  return session ? session->StartTalk() : IPC_ERR_NOT_LOGGED_IN;
}

LONG IP_NET_DVR_StopVoiceCom(LONGLONG lLoginHandle) {
  auto session = TheSdk().Find(lLoginHandle);
  return session ? session->StopTalk() : IPC_ERR_NOT_LOGGED_IN;
}

LONG IP_NET_DVR_IsAudioTalkOn(LONGLONG lLoginHandle) {
  auto session = TheSdk().Find(lLoginHandle);
  // An unknown login counts as not talking, so this call gives 0 there and no error code.
  return session && session->TalkOn() ? 1 : 0;
}

LONG IP_NET_DVR_SystemControl(LONGLONG lLoginHandle, LONG nCommand, LONG nValue, const char* sData) {
  return camsdk::Send(lLoginHandle, camsdk::proto::kTypeSystemControl, nCommand, nValue, camsdk::Text(sData));
}

LONG IP_NET_DVR_UploadMediaFile(LONGLONG lLoginHandle, const char* sFile, LONG nChannel, const char* pData,
                                LONG nSize) {
  if (!sFile) return IPC_ERR_INVALID_ARGUMENT;
  auto session = TheSdk().Find(lLoginHandle);
  if (!session) return IPC_ERR_NOT_LOGGED_IN;
  // The channel names what the camera does with the file: 0 takes it as its configuration, 1 upgrades its firmware
  // with it; any other value stores it as a media file.
  const camsdk::proto::FileKind kind = nChannel == 0   ? camsdk::proto::kFileConfig
                                       : nChannel == 1 ? camsdk::proto::kFileFirmware
                                                       : camsdk::proto::kFileMedia;
  const std::string name = camsdk::BaseName(sFile);
  // The bytes are copied into the upload, so the caller may free its buffer on return. With data
  // given, sFile only supplies the name and is not opened.
  if (pData && nSize > 0) return session->StartUpload(kind, {}, name, std::string(pData, size_t(nSize)), true);
  return session->StartUpload(kind, win::ToNativePath(sFile), name, {}, false);
}

LONG IP_NET_DVR_GetDeviceInfo(LONGLONG lLoginHandle, char* pBuffer, LONG nSize) {
  if (!pBuffer || nSize <= 0) return IPC_ERR_INVALID_ARGUMENT;
  auto session = TheSdk().Find(lLoginHandle);
  // An unknown login and one that has no information yet look the same to the caller: an empty
  // string in the buffer and IPC_ERR_NOT_LOGGED_IN.
  const std::string info = session ? session->DeviceInfo() : std::string();
  camsdk::CopyText(info, pBuffer, nSize);
  return info.empty() ? IPC_ERR_NOT_LOGGED_IN : IPC_OK;
}

LONG IP_NET_DVR_GetSendBufferSize(LONGLONG lLoginHandle) {
  auto session = TheSdk().Find(lLoginHandle);
  return session ? session->QueuedMessages() : IPC_ERR_NOT_LOGGED_IN;
}

LONG IP_NET_DVR_SetFastUploadMode(LONGLONG lLoginHandle, LONG bEnable) {
  auto session = TheSdk().Find(lLoginHandle);
  if (!session) return IPC_ERR_NOT_LOGGED_IN;
  session->SetFastUpload(bEnable != 0);
  return IPC_OK;
}

namespace {
// Shared by the firmware and configuration calls. The name sent along is cut from the path as the
// program wrote it, while the file itself is read through its native form.
LONG UploadFile(LONGLONG handle, const char* path, camsdk::proto::FileKind kind) {
  if (!path || !*path) return IPC_ERR_INVALID_ARGUMENT;
  auto session = TheSdk().Find(handle);
  if (!session) return IPC_ERR_NOT_LOGGED_IN;
  return session->StartUpload(kind, win::ToNativePath(path), camsdk::BaseName(path), {}, false);
}
}  // namespace

LONG IP_NET_DVR_Upgrade(LONGLONG lLoginHandle, const char* sFilePath) {
  return UploadFile(lLoginHandle, sFilePath, camsdk::proto::kFileFirmware);
}

LONG IP_NET_DVR_SetConfigFile(LONGLONG lLoginHandle, const char* sFilePath) {
  return UploadFile(lLoginHandle, sFilePath, camsdk::proto::kFileConfig);
}

// Takes the login's handle, as there is no separate one for an upgrade.
LONG IP_NET_DVR_CloseUpgradeHandle(LONGLONG lLoginHandle) {
  auto session = TheSdk().Find(lLoginHandle);
  return session ? session->CancelUpload() : IPC_ERR_NOT_LOGGED_IN;
}

LONG IP_NET_DVR_GetFileByName(LONGLONG lLoginHandle, LONG nFileType, const char* sRemoteName, const char* sLocalPath) {
  if (!sRemoteName || !*sRemoteName || !sLocalPath || !*sLocalPath) return IPC_ERR_INVALID_ARGUMENT;
  // A name of 1023 characters passes and one of 1024 does not. strnlen stops at the limit, so a
  // longer string is not walked to its end.
  if (strnlen(sRemoteName, 1024) >= 1024) return IPC_ERR_INVALID_ARGUMENT;
  auto session = TheSdk().Find(lLoginHandle);
  if (!session) return IPC_ERR_NOT_LOGGED_IN;
  return session->StartDownload(nFileType, sRemoteName, win::ToNativePath(sLocalPath));
}

LONG IP_NET_DVR_GetConfigFile(LONGLONG lLoginHandle, const char* sLocalPath) {
  return IP_NET_DVR_GetFileByName(lLoginHandle, 0, camsdk::kRemoteConfigFile, sLocalPath);
}

LONG IP_NET_DVR_CaptureJPEGPictureWithIp(const char* sAddress, LONG nPort, LONG nChannel, LONG nQuality,
                                         const char* sUser, const char* sPassword, const char* sFile) {
  if (!sAddress || !*sAddress || !sFile || !*sFile) return IPC_ERR_INVALID_ARGUMENT;
  // Tested directly because no login is involved, so there is no handle lookup that would fail
  // when the layer is closed.
  if (!TheSdk().initialised()) return IPC_ERR_NOT_INITIALISED;
  // The port is chosen in three steps: the one given, else the one the search last reported for
  // this address, else the default. With nPort 0 and 8091 known from the search, 8091 is used.
  uint16_t port = (nPort > 0 && nPort <= 65535) ? uint16_t(nPort) : TheSdk().KnownControlPort(sAddress);
  if (port == 0) port = camsdk::proto::kDefaultControlPort;
  return camsdk::FetchSnapshot(sAddress, port, nChannel, nQuality, camsdk::Text(sUser), camsdk::Text(sPassword),
                               win::ToNativePath(sFile));
}

LONG IP_NET_DVR_StartSearchIPC() { return TheSdk().StartSearch(); }

LONG IP_NET_DVR_StopSearchIPC() { return TheSdk().StopSearch(); }

LONG IP_NET_DVR_ModifyIPCBySN(const char* pRecord, LONG nSize) {
  // The size must match exactly, so a record of another layout is refused before any of it is
  // read.
  if (!pRecord || nSize != IPC_SEARCH_RECORD_SIZE) return IPC_ERR_INVALID_ARGUMENT;
  _IPC_SEARCH_RECORD record;
  // A char pointer promises no alignment, so the fields are read from a local copy.
  std::memcpy(&record, pRecord, sizeof record);
  return camsdk::SendBySerial(false, 0, record);
}

// The same exchange as the call above, except that the caller's status goes along where a
// modification sends 0. Both wait for the camera's answer.
LONG IP_NET_DVR_RestoreIPCEx(LONG nStatus, const char* pRecord, LONG nSize) {
  if (!pRecord || nSize != IPC_SEARCH_RECORD_SIZE) return IPC_ERR_INVALID_ARGUMENT;
  _IPC_SEARCH_RECORD record;
  std::memcpy(&record, pRecord, sizeof record);
  return camsdk::SendBySerial(true, nStatus, record);
}

LONG IP_NET_DVR_GetNetworkParam(LONG nIndex, char* pBuffer, LONG nSize) {
  if (!pBuffer || nSize <= 0 || nIndex < 0 || nIndex > 4) return IPC_ERR_INVALID_ARGUMENT;
  const camsdk::NetworkParams p = camsdk::ReadNetworkParams();
  // The order is the meaning of nIndex: 0 address, 1 mask, 2 gateway, 3 and 4 name servers. The
  // range check above must grow with this array.
  const std::string* values[] = {&p.address, &p.mask, &p.gateway, &p.dns1, &p.dns2};
  camsdk::CopyText(*values[nIndex], pBuffer, nSize);
  return IPC_OK;
}

// The buffer works both ways. It brings in the serial number, which may fill it without a
// terminator, and goes back with the proposed address, or with an empty string and IPC_ERR_NETWORK
// when there is none.
LONG IP_NET_DVR_GetOneIPAddress(char* pBuffer, LONG nSize) {
  if (!pBuffer || nSize <= 0) return IPC_ERR_INVALID_ARGUMENT;
  const std::string serial(pBuffer, strnlen(pBuffer, size_t(nSize)));
  const std::string proposal = TheSdk().ProposeAddress(serial);
  camsdk::CopyText(proposal, pBuffer, nSize);
  return proposal.empty() ? IPC_ERR_NETWORK : IPC_OK;
}

namespace {
// The login's camera and account for a real play: the stream connects where the login does; a user name given with
// the call replaces the login's account.
bool PlayParams(LONGLONG login, const char* user, const char* password, LONG stream, fRealDataCallBack callback,
                void* userValue, camsdk::RealPlayParams* out) {
  if (!callback) return false;
  auto session = TheSdk().Find(login);
  // Knowing the handle is not enough here: a login that is registered but not online is refused as
  // well.
  if (!session || !session->online()) {
    camsdk::Log(1, "real play on login %lld refused: not logged in", (long long)login);
    return false;
  }
  const camsdk::LoginParams& lp = session->params();
  out->login = login;
  out->host = lp.host;
  out->port = lp.port;
  // User and password are replaced as a pair. When a user is given, a null password means an empty
  // one, not the login's.
  out->user = user && *user ? std::string(user) : lp.user;
  out->password = user && *user ? camsdk::Text(password) : lp.password;
  out->stream = stream;
  out->callback = callback;
  out->userValue = userValue;
  return true;
}
}  // namespace

namespace {
// A play without login: the camera at the address (the TPS form reaches the same camera), the search's control
// port for it or the port given, and the account of the call.
bool DirectPlayParams(const char* address, const char* user, const char* password, const _IPC_CLIENT_RECORD& client,
                      fRealDataCallBack callback, camsdk::RealPlayParams* out) {
  if (!callback || !address || !user || !*user) return false;
  std::string host = camsdk::Text(address);
  if (host.rfind("tps://", 0) == 0) host.erase(0, 6);
  if (host.empty() || host.size() > 255) return false;
  // The search's port wins. The one in the client record is looked at, and its range checked, only
  // when the search does not know the host.
  uint16_t port = TheSdk().KnownControlPort(host);
  if (port == 0) {
    if (client.Port <= 0 || client.Port > 65535) return false;
    port = uint16_t(client.Port);
  }
  out->login = 0;
  out->host = host;
  out->port = port;
  out->user = user;
  out->password = camsdk::Text(password);
  out->stream = client.Stream;
  out->callback = callback;
  out->userValue = client.User;
  return true;
}
}  // namespace

// 0 means refused. With a login handle the stream goes to the login's host and port and sAddress
// is ignored; only the play without login uses it.
LONGLONG IP_NET_DVR_RealPlayEx(LONGLONG lLoginHandle, const char* sAddress, const char* sUser, const char* sPassword,
                               fRealDataCallBack pCallBack, const _IPC_CLIENT_RECORD* pClient, LONG) {
  if (!pClient) return 0;
  camsdk::RealPlayParams params;
  if (lLoginHandle == IPC_PLAY_WITHOUT_LOGIN) {
    if (!DirectPlayParams(sAddress, sUser, sPassword, *pClient, pCallBack, &params)) {
      camsdk::Log(1, "real play without login refused: address, port or user missing");
      return 0;
    }
    return TheSdk().StartPlay(std::move(params));
  }
  if (!PlayParams(lLoginHandle, sUser, sPassword, pClient->Stream, pCallBack, pClient->User, &params)) return 0;
  return TheSdk().StartPlay(std::move(params));
}

LONGLONG IP_NET_DVR_RealPlay(LONGLONG lLoginHandle, const _IPC_PLAY_INFO* pInfo, fRealDataCallBack pCallBack,
                             const _IPC_CLIENT_RECORD* pFrame, LONG) {
  if (!pInfo && !pFrame) return 0;
  camsdk::RealPlayParams params;
  // Either record may be null, but not both. pFrame's stream wins over pInfo's channel, and
  // without pFrame the callback gets a null user value.
  const LONG stream = pFrame ? pFrame->Stream : pInfo->Channel;
  if (!PlayParams(lLoginHandle, nullptr, nullptr, stream, pCallBack, pFrame ? pFrame->User : nullptr, &params))
    return 0;
  return TheSdk().StartPlay(std::move(params));
}

// Only asks the play to end. The handle stays registered until IP_NET_DVR_StopRealPlay or a
// cleanup removes it.
LONG IP_NET_DVR_StopRealPlayWithoutWait(LONGLONG lPlayHandle) { return TheSdk().StopPlay(lPlayHandle, false); }

LONG IP_NET_DVR_StartRecordEx(LONGLONG lPlayHandle, const char* sFolder, LONG nFileSeconds, LONG nDuration, LONG,
                              LONG nStream, LONG) {
  auto play = TheSdk().FindPlay(lPlayHandle);
  // A file must last at least one second. nDuration is handed to the play as given, and the two
  // unnamed arguments are ignored.
  if (!play || sFolder == nullptr || *sFolder == 0 || nFileSeconds < 1) return IPC_ERR_INVALID_ARGUMENT;
  camsdk::PlanRecordSettings settings;
  settings.folder = sFolder;
  settings.fileSeconds = nFileSeconds;
  settings.totalSeconds = nDuration;
  settings.stream = nStream;
  return play->StartRecord(settings);
}

// The short form records stream 0.
LONG IP_NET_DVR_StartRecord(LONGLONG lPlayHandle, const char* sFolder, LONG nFileSeconds, LONG nDuration) {
  return IP_NET_DVR_StartRecordEx(lPlayHandle, sFolder, nFileSeconds, nDuration, 0, 0, 0);
}

LONG IP_NET_DVR_StopRecord(LONGLONG lPlayHandle) {
  auto play = TheSdk().FindPlay(lPlayHandle);
  return play ? play->StopRecord() : IPC_ERR_INVALID_ARGUMENT;
}

// Once this returns on a program thread no data callback runs for the handle, so whatever the
// callback's user value points to may be freed then, not earlier.
LONG IP_NET_DVR_StopRealPlay(LONGLONG lPlayHandle) { return TheSdk().StopPlay(lPlayHandle, true); }
