/*
 * Implements the door camera calls on the camera SDK, with one Door record per address. Login
 * creates the record, OpenStream starts a helper thread that gets the real play running, and the
 * SDK then delivers data to OnRealData, which feeds the player that draws into the window. After
 * each drawn frame OnFrameDrawn passes the device context to the registered callback. The order is
 * Login, OpenStream, then SetDisplayFinishCallBack, because opening a stream clears the callback.
 * Closing waits for the helper thread before it stops the play and deletes the player stream.
 */
#include "client/signin/DoorCameraSdk.h"

#include <json/json.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "core/WriteLog.h"
#include "platform/camsdk/NetSdk.h"
#include "platform/camsdk/PlayerStreams.h"
#include "platform/camsdk/StreamRecords.h"

namespace {

constexpr auto kPlayRetry = std::chrono::milliseconds(200);
constexpr LONG kPlayerBufferTick = 200;
constexpr LONG kStreamNotOpen = -1;

// A value of 0 is left out of the entry.
void LogDoor(int level, const char* msg, const std::string& address, LONGLONG value = 0) {
  Json::Value entry;
  entry["ac"] = "doorcamera";
  entry["msg"] = msg;
  entry["ip"] = address;
  if (value != 0) entry["ret"] = static_cast<Json::Int64>(value);
  WRITE_LOG(entry, level);
}

// One door camera: its login, and while a stream is open its player stream (keyed by this object) and the
// real play that feeds it. The real play starts once the login is up: a helper thread retries it until it
// runs or the stream is closed.
struct Door {
  std::string address;
  std::string user;
  std::string password;
  LONGLONG login = 0;
  // Handle of the real play, 0 for none. The helper thread stores it and Close takes it, hence
  // atomic.
  std::atomic<LONGLONG> play{0};
  // Ends the helper's retry loop and makes OnRealData drop data that still arrives during a close.
  std::atomic<bool> closing{false};
  std::thread starter;
  int stream = 0;
  HWND window = nullptr;
  // Kept here because each stream header opens the player stream afresh and has to apply the value
  // again.
  std::atomic<LONG> fullFill{1};
  // Set as soon as a stream is requested, before a header has created the player stream; it tells
  // Close to delete that stream.
  bool open = false;
  // Guards callback and context as a pair. It is held while the callback runs, so replacing or
  // clearing them waits for a running call; the callback must therefore not set the callback of
  // its own door, which would lock this mutex twice.
  std::mutex callbackMutex;
  DoorDisplayFinish callback = nullptr;
  void* context = nullptr;
};

void OnFrameDrawn(void* key, HDC dc, LONG width, LONG height, void*) {
  auto* door = static_cast<Door*>(key);
  std::lock_guard<std::mutex> lock(door->callbackMutex);
  if (door->callback != nullptr) door->callback(door->context, dc, width, height);
}

LONG OnRealData(LONGLONG, LONG type, char* buffer, LONG size, _IPC_FRAME_RECORD* frame) {
  // User is the Door pointer that OpenStream put into the client record.
  auto* door = frame != nullptr ? static_cast<Door*>(frame->User) : nullptr;
  if (door == nullptr || door->closing.load() || buffer == nullptr) return 0;
  if (type == IPC_STREAM_DATA_HEADER && size >= IPC_STREAM_HEADER_SIZE) {
    // Every header (the first, and again after the stream reconnected) opens the player stream afresh.
    if (IP_TPS_OpenStream(door, reinterpret_cast<const BYTE*>(buffer) + 36, IPC_VIDEO_HEADER_SIZE, 0, 0) != IPC_OK) {
      LogDoor(1, "door camera stream header refused", door->address);
      return 0;
    }
    IP_TPS_SetBufferTick(door, kPlayerBufferTick);
    IP_TPS_SetFullFillStatus(door, door->fullFill.load());
    IP_TPS_SetDisplayFinishCallBack(door, &OnFrameDrawn, nullptr);
    // Play comes last, when buffering, fill mode and the drawing callback are in place for the new
    // player stream.
    IP_TPS_Play(door, door->window);
  } else if (type == IPC_STREAM_DATA_VIDEO) {
    IP_TPS_InputVideoData(door, reinterpret_cast<const BYTE*>(buffer), size, frame->KeyFrame, frame->TimeStamp);
  }
  return 0;
}


class SdkDoor : public IDoorCamera {
 public:
  ~SdkDoor() override {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Close joins each helper thread; destroying a std::thread that is still joinable would end
    // the program.
    for (auto& [address, door] : m_doors) Close(*door);
  }

  LONG Login(const std::string& address, int port, const std::string& user, const std::string& password) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    Door& door = Find(address);
    // A repeated login gives up the previous handle first. After a refused login the record stays
    // with login 0, and OpenStream then returns kStreamNotOpen.
    if (door.login != 0) IP_NET_DVR_Logout(door.login);
    door.user = user;
    door.password = password;
    door.login = IP_NET_DVR_Login(address.c_str(), port, user.c_str(), password.c_str(), 0);
    if (door.login == 0) LogDoor(1, "door camera login refused", address);
    return door.login != 0 ? 0 : -1;
  }

  LONG Logout(const std::string& address) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_doors.find(address);
    if (found == m_doors.end()) return 0;
    // The play is stopped before the login it runs on is given up, and the record is freed last,
    // when no thread or SDK callback uses it any more. An unknown address counts as logged out.
    Close(*found->second);
    if (found->second->login != 0) IP_NET_DVR_Logout(found->second->login);
    m_doors.erase(found);
    return 0;
  }

  LONG OpenStream(const std::string& address, const std::string& user, const std::string& password, HWND window,
                  int stream) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_doors.find(address);
    if (found == m_doors.end() || found->second->login == 0) return kStreamNotOpen;
    Door& door = *found->second;
    // Ends an earlier stream of this door, including its helper thread, so the fields below can be
    // set without a reader. It also clears the display callback.
    Close(door);
    door.stream = stream;
    door.window = window;
    door.closing = false;
    door.open = true;
    // The reference stays valid because the map holds the Door by pointer and Close joins the
    // thread before the record is erased. User and password are copied, as the caller's strings
    // may be gone by then. OpenStream returns 0 without waiting, so 0 means "being started", not
    // "running".
    door.starter = std::thread([&door, user, password] {
      _IPC_CLIENT_RECORD client{};
      client.Mode = 1;
      client.Stream = door.stream;
      client.User = &door;
      while (!door.closing.load()) {
        const LONGLONG play = IP_NET_DVR_RealPlayEx(door.login, door.address.c_str(), user.c_str(), password.c_str(),
                                                    &OnRealData, &client, 1);
        if (play != 0) {
          door.play = play;
          return;
        }
        std::this_thread::sleep_for(kPlayRetry);
      }
    });
    return 0;
  }

  LONG SetDisplayFinishCallBack(const std::string& address, int, DoorDisplayFinish callback, void* context) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_doors.find(address);
    if (found == m_doors.end()) return -1;
    std::lock_guard<std::mutex> drawing(found->second->callbackMutex);
    found->second->callback = callback;
    found->second->context = context;
    return 0;
  }

  LONG SetFullFill(const std::string& address, int, int fullFill) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_doors.find(address);
    if (found == m_doors.end()) return -1;
    // Stored before it is applied, so a header that arrives in between already takes the new
    // value.
    found->second->fullFill = fullFill;
    IP_TPS_SetFullFillStatus(found->second.get(), fullFill);  // a stream not yet open takes it from its header
    return 0;
  }

  LONG CloseStream(const std::string& address, int) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_doors.find(address);
    if (found != m_doors.end()) Close(*found->second);
    return 0;
  }

 private:
  Door& Find(const std::string& address) {
    // The index operator creates an empty slot for a new address, which is filled just below.
    std::unique_ptr<Door>& slot = m_doors[address];
    if (!slot) {
      slot = std::make_unique<Door>();
      slot->address = address;
    }
    return *slot;
  }

  // Stops the real play (no data callback runs after it) and deletes the player stream (nothing draws after it).
  static void Close(Door& door) {
    door.closing = true;
    // The join waits for an attempt under way and at most one 200 ms pause. After it no new play
    // can appear, so the exchange below sees the final handle; taking it out with 0 makes a second
    // Close harmless.
    if (door.starter.joinable()) door.starter.join();
    const LONGLONG play = door.play.exchange(0);
    if (play != 0) IP_NET_DVR_StopRealPlay(play);
    if (door.open) IP_TPS_DeleteStream(&door);
    door.open = false;
    std::lock_guard<std::mutex> drawing(door.callbackMutex);
    door.callback = nullptr;
    door.context = nullptr;
  }

  // Guards the map and puts the calls in sequence, also while Close waits. OnRealData and
  // OnFrameDrawn do not take it, so they can finish during that wait.
  std::mutex m_mutex;
  std::map<std::string, std::unique_ptr<Door>> m_doors;
};

}  // namespace

IDoorCamera& SdkDoorCamera() {
  // Created at the first call and destroyed at program end, when its destructor closes the streams
  // still open.
  static SdkDoor door;
  return door;
}
