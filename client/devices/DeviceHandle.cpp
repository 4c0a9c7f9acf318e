/*
 * Shares one camera login and its two streams among many subscribers. Subscribers are changed
 * under the stream's lock, and each change publishes a new immutable copy that the SDK's data
 * thread reads without a lock; the replaced copy is deleted once that thread has left it.
 * AddCallBack opens a stream on demand, and the last removal stops it unless a recording has
 * pinned it. Opening and stopping are serialised by m_openLock, which is taken before a stream's
 * lock and never while holding one.
 */
#include "client/devices/DeviceHandle.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <thread>

#include "core/DebugLog.h"
#include "core/FileNameUtil.h"
#include "core/LockPtr.h"
#include "client/ProjectRecords.h"
#include "platform/win/barrier.h"
#include "platform/win/codepage.h"

namespace {

constexpr LONG kRecordDurationSeconds = 31536000;  // one year

std::string Narrow(const CString& text) {
  return win::WideToAnsi(std::wstring_view(text.GetString(), static_cast<size_t>(text.GetLength())));
}

// Finds the place of a user value in the sorted list, which may be another user's entry or the
// end, so callers compare before using it. std::less gives unrelated pointers a total order, which
// the plain operator does not promise. The caller holds the stream's lock.
_DEVICE_HANDLE::SubscriberList::iterator LowerBound(_DEVICE_HANDLE::SubscriberList& subscribers, void* user) {
  return std::lower_bound(subscribers.begin(), subscribers.end(), user,
                          [](const std::shared_ptr<_DEVICE_HANDLE::Subscriber>& entry, void* key) {
                            return std::less<void*>()(entry->user, key);
                          });
}

// The data thread's side of the pair of fences whose other side is FlushProcessWriteBuffers: its store of the
// copy it reads is ordered before its second look at the published copy. The thread sanitizer does not know the
// heavy side, so its builds pay a full fence here.
inline void LightFence() {
#if defined(__SANITIZE_THREAD__)
  std::atomic_thread_fence(std::memory_order_seq_cst);
#else
  // Restrains the compiler only and costs no instruction; the processor's ordering is forced from
  // the writer's side by the flush in Retire.
  std::atomic_signal_fence(std::memory_order_seq_cst);
#endif
}

// Stops a play handle: the non-blocking request, or the blocking stop that returns after its last packet.
void StopPlay(LONGLONG playHandle, bool wait) {
  if (playHandle == 0) return;
  DeviceStreamSdk& sdk = GetDeviceStreamSdk();
  if (wait)
    sdk.StopRealPlay(playHandle);
  else
    sdk.StopRealPlayWithoutWait(playHandle);
}

}  // namespace

_DEVICE_HANDLE::_DEVICE_HANDLE() {
  streams[0].lock = NewLockPtr();
  streams[1].lock = NewLockPtr();
}

// Teardown runs in a fixed order: publish empty lists so that no subscriber is called any more,
// ask both streams and the login to stop, wait for the stops, and only then free the copies and
// locks. The data thread uses both until its last packet.
_DEVICE_HANDLE::~_DEVICE_HANDLE() {
  streams[0].pinned = 0;
  streams[1].pinned = 0;
  for (Stream& stream : streams) {
    Published* replaced;
    {
      CLockPtrGuard lock(stream.lock);
      stream.subscribers.clear();
      replaced = Publish(stream);
    }
    Retire(stream, replaced);
  }
  // The requests go out before the first blocking stop, so both streams can wind down at the same
  // time instead of one after the other.
  AskStop();
  StopAndLogout();
  for (Stream& stream : streams) {
    delete stream.published.exchange(nullptr);
    FreeLockPtr(stream.lock);
  }
}

// Entries hold raw pointers for fast delivery, while owners shares ownership of the same
// subscribers. A subscriber removed from the list therefore stays alive as long as a copy that
// names it.
_DEVICE_HANDLE::Published::Published(const SubscriberList& list) : owners(list) {
  entries.reserve(list.size());
  bool anyWaiting = false;
  for (const std::shared_ptr<Subscriber>& entry : list) {
    // A subscriber without a callback stays in the list and counts as a viewer, but receives
    // nothing.
    if (entry->callBack == nullptr) continue;
    entries.push_back({entry->callBack, entry->user, entry.get()});
    // Only the data thread ends a wait, so a wait seen here is at worst one that has just ended.
    anyWaiting = anyWaiting || entry->needsHeader.load(std::memory_order_relaxed) != 0;
  }
  waiting.store(anyWaiting, std::memory_order_relaxed);
}

// Swaps in a copy of the current list and returns the old one, which the caller must give to
// Retire. Call it with the stream's lock held, so that copies appear in the order of the changes.
_DEVICE_HANDLE::Published* _DEVICE_HANDLE::Publish(Stream& stream) {
  return stream.published.exchange(new Published(stream.subscribers), std::memory_order_acq_rel);
}

// Waits until the data thread has left the replaced copy, then deletes it. Call it without the
// stream's lock, since a running callback may need that lock. It must not be reached from a
// subscriber's callback on the same stream: that thread would wait for itself. When it returns, a
// removed subscriber is no longer being called.
void _DEVICE_HANDLE::Retire(Stream& stream, Published* replaced) {
  if (replaced == nullptr) return;
  // After the flush the data thread either shows that it reads the replaced copy or will find the new one.
  FlushProcessWriteBuffers();
  while (stream.reading.load(std::memory_order_acquire) == replaced) std::this_thread::yield();
  delete replaced;
}

// Leaves the handles in place for StopAndLogout, which does the blocking part. It takes no lock
// and so does not wait for an open in progress.
void _DEVICE_HANDLE::AskStop() {
  DeviceStreamSdk& sdk = GetDeviceStreamSdk();
  if (const LONGLONG login = loginHandle.load()) sdk.LogoutWithoutWait(login);
  StopPlay(streams[1].playHandle.load(), false);
  StopPlay(streams[0].playHandle.load(), false);
}

void _DEVICE_HANDLE::StopAndLogout() {
  {
    std::lock_guard<std::mutex> open(m_openLock);
    // Exchanging the handle for 0 gives each handle to one blocking stop, so calling this again
    // does nothing. The streams end before the login they were opened with.
    StopPlay(streams[1].playHandle.exchange(0), true);
    StopPlay(streams[0].playHandle.exchange(0), true);
  }
  if (const LONGLONG login = loginHandle.exchange(0)) GetDeviceStreamSdk().Logout(login);
}

LONGLONG _DEVICE_HANDLE::OpenStream(const _DEVICE_INFO* device, int stream) {
  Stream& slot = SlotOf(stream);
  std::lock_guard<std::mutex> open(m_openLock);
  // A running stream is shared: a second viewer gets the same handle and no new connection is
  // made.
  if (const LONGLONG running = slot.playHandle.load()) return running;
  const std::string address = Narrow(device->ip);
  const std::string user = Narrow(device->user);
  const std::string password = Narrow(device->pwd);
  _IPC_CLIENT_RECORD client{};
  client.Port = device->videoport;
  client.Mode = 1;
  client.Stream = stream;
  client.Reserved = 0;
  client.User = this;
  // Set before the SDK call because packets can arrive during it; AdoptOpeningStream accepts an
  // unknown handle only for a slot marked this way.
  slot.opening = true;
  const LONGLONG handle =
      GetDeviceStreamSdk().RealPlayEx(loginHandle.load(), address.c_str(), user.c_str(), password.c_str(),
                                      &_DEVICE_HANDLE::RealDataCallBack, &client, 1);
  // Also clears a handle adopted from an early packet if the open fails and returns 0.
  slot.playHandle = handle;
  slot.opening = false;
  return handle;
}

LONGLONG _DEVICE_HANDLE::AddCallBack(const _DEVICE_INFO* device, fRealDataCallBack callBack, int stream, void* user) {
  Stream& slot = SlotOf(stream);
  auto entry = std::make_shared<Subscriber>();
  entry->callBack = callBack;
  entry->user = user;
  Published* replaced;
  {
    CLockPtrGuard guard(slot.lock);
    auto it = LowerBound(slot.subscribers, user);
    // The user value is the key: adding the same one again replaces its entry, so it is not called
    // twice for a packet.
    if (it == slot.subscribers.end() || (*it)->user != user)
      slot.subscribers.insert(it, std::move(entry));
    else
      *it = std::move(entry);
    replaced = Publish(slot);
  }
  Retire(slot, replaced);
  // Without a device the subscriber is only registered, and the result is the present handle, 0 if
  // the stream is not open. With one, the stream opens after the registration, so its first
  // packets already find the subscriber.
  if (device == nullptr) return slot.playHandle.load();
  return OpenStream(device, stream);
}

int _DEVICE_HANDLE::RemoveSubscriber(LONGLONG playHandle, void* user, bool wait) {
  if (playHandle == 0) return 0;
  Stream* slot = StreamOfHandle(playHandle);
  if (slot == nullptr) return 0;
  bool last;
  Published* replaced = nullptr;
  {
    CLockPtrGuard guard(slot->lock);
    auto it = LowerBound(slot->subscribers, user);
    if (it != slot->subscribers.end() && (*it)->user == user) {
      slot->subscribers.erase(it);
      replaced = Publish(*slot);
    }
    // Computed even when the user was not found. A blocking removal after a no-wait one thus still
    // reaches the stop below.
    last = slot->subscribers.empty();
  }
  Retire(*slot, replaced);
  // A recording keeps the stream running without viewers; StopRecord ends it later.
  if (!last || slot->pinned.load() != 0) return 0;
  // Taken only after the stream's lock is released, which keeps the lock order. Between the two a
  // new subscriber may join, hence the second look at the list.
  std::lock_guard<std::mutex> open(m_openLock);
  {
    // A subscriber that joined meanwhile keeps the stream.
    CLockPtrGuard guard(slot->lock);
    if (!slot->subscribers.empty()) return 0;
  }
  // The blocking stop takes the handle out of the slot. The no-wait stop leaves it there, so a
  // later blocking stop can still wait for the same stream.
  if (wait)
    StopPlay(slot->playHandle.exchange(0), true);
  else
    StopPlay(slot->playHandle.load(), false);
  return 0;
}

int _DEVICE_HANDLE::RemoveCallBackNoWait(LONGLONG playHandle, void* user) {
  return RemoveSubscriber(playHandle, user, false);
}

int _DEVICE_HANDLE::RemoveCallBack(LONGLONG playHandle, void* user) { return RemoveSubscriber(playHandle, user, true); }

int _DEVICE_HANDLE::StartRecord(const _DEVICE_INFO* device, int stream, int fileLength, const CString& directory) {
  if (device == nullptr) return -1;
  recordFileLength = fileLength;
  // The folder is named after the address if that is a valid file name, else after the device's
  // name, else after its id text.
  CString folderName = device->idText;
  if (IsValidFileName(device->ip))
    folderName = device->ip;
  else if (IsValidFileName(device->name))
    folderName = device->name;
  const CString folder = MakeDeviceRecordDir(folderName, directory, true);
  const LONGLONG playHandle = OpenStream(device, stream);
  // -1 means no device and -2 that the stream could not be opened; other results come from the
  // SDK.
  if (playHandle == 0) return -2;
  // Pinned before the recording starts, so a last viewer leaving from here on does not stop the
  // stream.
  SlotOf(stream).pinned = 1;
  const std::string narrowFolder = Narrow(folder);
  return GetDeviceStreamSdk().StartRecordEx(playHandle, narrowFolder.c_str(), fileLength, kRecordDurationSeconds, 2,
                                            stream, 1);
}

// Ends the recording and, when nobody watches, the whole stream with it. Returns -10002 when the
// stream is not pinned. Holding m_openLock keeps another thread from opening or stopping the
// stream between the viewer check and the stop.
int _DEVICE_HANDLE::StopRecord(int stream) {
  Stream& slot = SlotOf(stream);
  if (slot.pinned.load() == 0) return -10002;
  std::lock_guard<std::mutex> open(m_openLock);
  bool viewers;
  {
    CLockPtrGuard guard(slot.lock);
    viewers = !slot.subscribers.empty();
  }
  const LONG result = viewers ? GetDeviceStreamSdk().StopRecord(slot.playHandle.load())
                              : GetDeviceStreamSdk().StopRealPlay(slot.playHandle.exchange(0));
  slot.pinned = 0;
  return result;
}

// The packet path below is one function down to the subscribers' calls: for a live pane (one subscriber) the
// layers of calls cost more than the delivery itself. What only happens at a stream's start is kept out of line.

_DEVICE_HANDLE::Stream* _DEVICE_HANDLE::AdoptOpeningStream(LONGLONG playHandle) {
  // A packet may come before the open call has returned its handle: it belongs to the stream being opened.
  for (Stream& candidate : streams) {
    LONGLONG none = 0;
    // The exchange succeeds only while the slot has no handle, so an opening stream adopts one
    // handle and an unknown second one is not mistaken for it.
    if (candidate.opening.load() && candidate.playHandle.compare_exchange_strong(none, playHandle)) return &candidate;
  }
  return nullptr;
}

// Stores the latest stream header for subscribers that join later. Shorter headers are padded with
// zeros and longer ones cut; a null or empty packet leaves only zeros. The lock is for CopyHeader,
// which reads from other threads.
void _DEVICE_HANDLE::KeepHeader(Stream& stream, const char* buffer, LONG size) {
  CLockPtrGuard guard(stream.lock);
  const size_t kept =
      buffer != nullptr && size > 0 ? std::min<size_t>(static_cast<size_t>(size), kStreamHeaderBytes) : 0;
  if (kept > 0) std::memcpy(stream.header, buffer, kept);
  std::memset(stream.header + kept, 0, kStreamHeaderBytes - kept);
}

// The slower delivery, used while someone still waits for a header, without which the stream's
// data cannot be started. Someone joining between two key frames gets nothing from the packets in
// between; at the next key frame the kept header is sent first and then the frame. Subscribers
// already served get each packet unchanged.
void _DEVICE_HANDLE::DeliverToWaiting(Published& list, Stream& stream, LONGLONG playHandle, LONG dataType,
                                      char* buffer, LONG size, _IPC_FRAME_RECORD* frame) {
  bool anyWaiting = false;
  for (const Delivery& delivery : list.entries) {
    Subscriber& entry = *delivery.state;
    if (entry.needsHeader.load(std::memory_order_relaxed) == 0) {
      frame->User = entry.user;
      entry.callBack(playHandle, dataType, buffer, size, frame);
    } else if (dataType == IPC_STREAM_DATA_HEADER) {
      frame->User = entry.user;
      entry.callBack(playHandle, dataType, buffer, size, frame);
      entry.needsHeader.store(0, std::memory_order_relaxed);
    } else if (dataType == IPC_STREAM_DATA_VIDEO && frame->KeyFrame != 0) {
      // The kept header is written on this thread only, so reading it here needs no lock.
      frame->User = entry.user;
      // The frame record passed along is still the key frame's; only the type, buffer and size
      // describe the header.
      entry.callBack(playHandle, IPC_STREAM_DATA_HEADER, reinterpret_cast<char*>(stream.header),
                     static_cast<LONG>(kStreamHeaderBytes), frame);
      entry.needsHeader.store(0, std::memory_order_relaxed);
      entry.callBack(playHandle, IPC_STREAM_DATA_VIDEO, buffer, size, frame);
    } else {
      anyWaiting = true;
      ++droppedPackets;
      DebugLog("_DEVICE_HANDLE::DoCallBackList", "DevDlg", __LINE__, 0, this,
               "{\"ac\":\"sendvframe\",\"msg\":\"data type is error\"}");
    }
  }
  // Returns this copy to the fast path. A later joiner is not lost, because publishing builds a
  // new copy with its own flag.
  if (!anyWaiting) list.waiting.store(false, std::memory_order_relaxed);
}

inline __attribute__((always_inline)) void _DEVICE_HANDLE::Deliver(Stream& stream, LONGLONG playHandle,
                                                                   LONG dataType, char* buffer, LONG size,
                                                                   _IPC_FRAME_RECORD* frame) {
  // Announce the copy, then look again: a writer that replaced it meanwhile either sees the announcement and
  // waits for it, or its new copy is what the second look finds.
  Published* list = stream.published.load(std::memory_order_acquire);
  // If a writer swaps copy A for B after the first load, A may already be gone. It is only
  // compared here, not read; the second look finds B, and the loop announces B instead.
  for (;;) {
    stream.reading.store(list, std::memory_order_relaxed);
    LightFence();
    Published* again = stream.published.load(std::memory_order_acquire);
    if (again == list) break;
    list = again;
  }
  if (list != nullptr) {
    if (!list->waiting.load(std::memory_order_relaxed)) [[likely]] {
      for (const Delivery& entry : list->entries) {
        // The one frame record is reused for each subscriber, so the user value has to be set anew
        // before every call.
        frame->User = entry.user;
        entry.callBack(playHandle, dataType, buffer, size, frame);
      }
    } else {
      DeliverToWaiting(*list, stream, playHandle, dataType, buffer, size, frame);
    }
  }
  // The release store pairs with the acquire load in Retire: the callbacks' use of the copy is
  // finished before the writer deletes it.
  stream.reading.store(nullptr, std::memory_order_release);
}

LONG _DEVICE_HANDLE::RealDataCallBack(LONGLONG playHandle, LONG dataType, char* buffer, LONG size,
                                      _IPC_FRAME_RECORD* frame) {
  if (frame == nullptr) return 0;
  // The user value is the session given to the SDK in OpenStream. It has to be read before the
  // delivery, which overwrites the field with the subscribers' values.
  _DEVICE_HANDLE* session = static_cast<_DEVICE_HANDLE*>(frame->User);
  if (session == nullptr) return 0;
  Stream* slot = session->StreamOfHandle(playHandle);
  if (slot == nullptr) [[unlikely]] {
    slot = session->AdoptOpeningStream(playHandle);
    if (slot == nullptr) return 0;
  }
  // Kept before the delivery, so the stored header is current by the time subscribers are called.
  if (dataType == IPC_STREAM_DATA_HEADER) [[unlikely]]
    session->KeepHeader(*slot, buffer, size);
  session->Deliver(*slot, playHandle, dataType, buffer, size, frame);
  return 0;
}

// Gives other callers the same delivery for a known stream, without the handle lookup and without
// storing a header.
void _DEVICE_HANDLE::DoCallBackList(Stream& stream, LONGLONG playHandle, LONG dataType, char* buffer, LONG size,
                                    _IPC_FRAME_RECORD* frame) {
  Deliver(stream, playHandle, dataType, buffer, size, frame);
}

size_t _DEVICE_HANDLE::SubscriberCount(int stream) {
  Stream& slot = SlotOf(stream);
  CLockPtrGuard guard(slot.lock);
  return slot.subscribers.size();
}

// The caller's buffer must hold kStreamHeaderBytes; the full length is copied even if the camera's
// header was shorter.
void _DEVICE_HANDLE::CopyHeader(int stream, BYTE* out) {
  Stream& slot = SlotOf(stream);
  CLockPtrGuard guard(slot.lock);
  std::memcpy(out, slot.header, kStreamHeaderBytes);
}

void _DEVICE_HANDLE::SetDeviceText(const std::string& text) {
  std::lock_guard<std::mutex> lock(m_textLock);
  m_deviceText = text;
}

// Returns a copy, so the text stays valid for the caller while another thread sets a new one.
std::string _DEVICE_HANDLE::DeviceText() {
  std::lock_guard<std::mutex> lock(m_textLock);
  return m_deviceText;
}

// Compares only the beginning of the address with the two prefixes, with case taken into account.
// An address shorter than a prefix does not match it.
bool IsP2PAddress(const _DEVICE_INFO& device) {
  const std::string address = Narrow(device.ip);
  const std::string first = Narrow(DEVICE_P2P_PREFIX);
  const std::string second = Narrow(DEVICE_P2P_PREFIX2);
  return address.compare(0, first.size(), first) == 0 || address.compare(0, second.size(), second) == 0;
}
