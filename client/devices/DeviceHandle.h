// _DEVICE_HANDLE: the client's one session with one camera: its login handle and its two live streams (slot 0
// the main stream, slot 1 the sub-stream), each opened once with the SDK and fanned out to any number of
// subscribers. A subscriber that joins a running stream first gets the kept stream header; a pinned stream
// stays open for recording when its last viewer leaves.
//
// Ownership: created, owned and deleted by the device registry (CDeviceRegistry); subscribers are not owned.
// Locking: each stream's subscriber list and kept header are guarded by that stream's lock. The SDK's data
// thread (one per stream) takes no lock for a packet: it delivers to a published copy of the list, which every
// subscribe or unsubscribe replaces whole, and it announces the copy it is reading. A replaced copy is freed, and
// the call that replaced it returns, only once the data thread no longer reads it: after an unsubscribe returns,
// no callback of that subscriber runs or will run (so a subscriber must not subscribe or unsubscribe from inside
// its callback). Only a header packet takes the stream's lock, to keep the header. Opening and stopping streams
// is serialised by the session's open lock, never taken on the data thread and never held together with a stream
// lock. SDK calls are made outside the stream locks. Handles are atomics, so any thread may read them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "client/devices/DeviceSdk.h"
#include "platform/win/cstring.h"
#include "platform/win/sync.h"
#include "platform/win/types.h"

struct _DEVICE_INFO;

struct _DEVICE_HANDLE {
  struct Subscriber {
    fRealDataCallBack callBack = nullptr;
    void* user = nullptr;
    std::atomic<int32_t> needsHeader{-1};  // -1 until the subscriber has received a header, then 0; data thread
  };
  // Ordered by user pointer, one entry per user pointer. An entry is shared by the copies that list it, so the
  // data thread's note that a subscriber has its header survives a replacement of the list.
  using SubscriberList = std::vector<std::shared_ptr<Subscriber>>;
  // The copy the data thread delivers to: each subscriber with a callback, its call and user inline.
  struct Delivery {
    fRealDataCallBack callBack;
    void* user;
    Subscriber* state;
  };
  struct Published {
    explicit Published(const SubscriberList& list);
    SubscriberList owners;          // keeps the entries' states
    std::vector<Delivery> entries;  // in the list's order
    // Whether a subscriber may still wait for a header; cleared by the data thread once none does.
    std::atomic<bool> waiting{false};
  };
  struct Stream {
    std::atomic<LONGLONG> playHandle{0};
    std::atomic<int32_t> pinned{0};
    std::atomic<bool> opening{false};  // an open call is under way and has not returned its handle yet
    BYTE header[kStreamHeaderBytes] = {};
    SubscriberList subscribers;  // the list as subscribers change it; guarded by lock
    std::atomic<Published*> published{nullptr};  // the copy the data thread delivers to; null: none
    std::atomic<Published*> reading{nullptr};    // the copy the data thread is delivering to, else null
    CRITICAL_SECTION* lock = nullptr;
  };

  _DEVICE_HANDLE();
  // Clears the pins, empties both maps, then stops the streams and logs out (non-blocking calls first).
  // Subscribers are not told.
  ~_DEVICE_HANDLE();
  _DEVICE_HANDLE(const _DEVICE_HANDLE&) = delete;
  _DEVICE_HANDLE& operator=(const _DEVICE_HANDLE&) = delete;

  // Subscribes the user pointer to a stream (replacing its entry and making it wait for a header again) and opens
  // the stream when it is not running. The stream's play handle, 0 when the SDK refused (the entry stays, the
  // next subscription tries again).
  LONGLONG AddCallBack(const _DEVICE_INFO* device, fRealDataCallBack callBack, int stream, void* user);
  // Remove a subscriber of the stream named by its play handle; when none is left and the stream is not pinned,
  // the first only asks the SDK to stop (the handle stays set), the second stops and clears the handle. A null
  // or unknown play handle removes nothing. Both return 0.
  int RemoveCallBackNoWait(LONGLONG playHandle, void* user);
  int RemoveCallBack(LONGLONG playHandle, void* user);
  // Records one stream to files in the device's recording folder under the directory, opening and pinning the
  // stream. -1 no device record, -2 the stream cannot be opened, else the SDK's result.
  int StartRecord(const _DEVICE_INFO* device, int stream, int fileLength, const CString& directory);
  // Ends the plan recording of a stream and clears its pin: with viewers left only the recording stops (the
  // SDK's record stop), without them the stream stops and its handle is cleared. The SDK's result; -10002 when
  // the stream is not pinned for recording.
  int StopRecord(int stream);

  // The non-blocking logout and stream stops; the handles stay set.
  void AskStop();
  // The blocking stream stops and logout, clearing each handle.
  void StopAndLogout();

  // The SDK's data callback of every session; runs on the SDK's stream thread.
  static LONG RealDataCallBack(LONGLONG playHandle, LONG dataType, char* buffer, LONG size, _IPC_FRAME_RECORD* frame);
  // Delivers one packet to every subscriber of one stream as the published copy lists them; on the stream's
  // data thread.
  void DoCallBackList(Stream& stream, LONGLONG playHandle, LONG dataType, char* buffer, LONG size,
                      _IPC_FRAME_RECORD* frame);

  Stream& SlotOf(int stream) { return stream == 0 ? streams[0] : streams[1]; }
  // The stream whose play handle this is, or null.
  Stream* StreamOfHandle(LONGLONG playHandle) {
    if (playHandle == 0) return nullptr;
    if (streams[0].playHandle.load() == playHandle) return &streams[0];
    if (streams[1].playHandle.load() == playHandle) return &streams[1];
    return nullptr;
  }
  size_t SubscriberCount(int stream);
  void CopyHeader(int stream, BYTE* out);

  void SetDeviceText(const std::string& text);
  std::string DeviceText();

  int64_t reserved = 0;
  std::atomic<LONGLONG> loginHandle{0};
  // Held from the look at loginHandle to the store of the new one, the SDK's login call included, so that the
  // worker's login of all devices and a pane's play never log one camera in twice.
  std::mutex loginLock;
  std::atomic<int32_t> generation{0};  // registry generation that last placed the device in the tree
  Stream streams[2];
  CString name;
  std::atomic<int32_t> recordFileLength{-1};
  std::atomic<int64_t> droppedPackets{0};  // packets withheld from subscribers still waiting for a header

 private:
  LONGLONG OpenStream(const _DEVICE_INFO* device, int stream);
  // Publishes a copy of the stream's list; the stream's lock is held. The copy it replaces, to be retired.
  static Published* Publish(Stream& stream);
  // Waits until the data thread no longer reads the replaced copy, then frees it; the stream's lock is not held.
  static void Retire(Stream& stream, Published* replaced);
  int RemoveSubscriber(LONGLONG playHandle, void* user, bool wait);
  // The packet path: the stream being opened that takes an unknown play handle (null: none), the kept header,
  // delivery to every subscriber, and to one that still waits for a header.
  Stream* AdoptOpeningStream(LONGLONG playHandle);
  static void KeepHeader(Stream& stream, const char* buffer, LONG size);
  void Deliver(Stream& stream, LONGLONG playHandle, LONG dataType, char* buffer, LONG size, _IPC_FRAME_RECORD* frame);
  void DeliverToWaiting(Published& list, Stream& stream, LONGLONG playHandle, LONG dataType, char* buffer,
                        LONG size, _IPC_FRAME_RECORD* frame);

  std::mutex m_openLock;  // serialises stream opens and stops
  std::mutex m_textLock;
  std::string m_deviceText;  // the camera's last reply to auxiliary command 1020
};

// True when the device's address is a P2P identity: it begins with "p2p:" or the second P2P prefix, compared in
// the system code page, case-sensitive.
bool IsP2PAddress(const _DEVICE_INFO& device);
