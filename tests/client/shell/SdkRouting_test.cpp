// Routing of the SDK's callbacks: which status events become device states, alarms, PTZ texts, record stops,
// talk states and queued reports; which windows an auxiliary reply reaches (record search only with status 0,
// attendance with any status, device texts by login handle); the search record copy rule; and the camera tools
// page's registration.
#include "client/shell/SdkRouting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "client/shell/RecvQueue.h"

namespace {

// Feeds hand-made SDK events and replies to the routing functions and compares what fake hosts
// wrote down, so no device or window is needed. StatusHost turns each call it records into a line
// of text, which makes the order and the arguments of the calls part of the comparison; login
// handle 7 is the one it knows. AuxHost keeps lists of posts and device texts instead. The last
// test runs a handler on a second thread and shares its state through atomics.
struct StatusHost : IStatusEventHost {
  void OfferToConfigPages(LONGLONG, LONG code, const char*) override {
    log.push_back("config " + std::to_string(code));
  }
  int AddAlarm(LONGLONG, const char*, int length, const CString& image) override {
    log.push_back("alarm " + std::to_string(length) + (image.IsEmpty() ? "" : " image"));
    return 0;
  }
  bool StorePtzText(LONGLONG, const std::string& text) override {
    log.push_back("ptz [" + text + "]");
    return true;
  }
  bool CurrentPlayerShows(LONGLONG handle) override { return handle == 7; }
  void PostPtzTextChanged(LONGLONG) override { log.push_back("ptz posted"); }
  // The id is filled in even for an unknown handle, so only the return value tells the caller
  // whether 42 may be used.
  bool FindDeviceIdByLogin(LONGLONG handle, int64_t& id) override {
    id = 42;
    return handle == 7;
  }
  void PostDeviceState(int64_t id, int state) override {
    log.push_back("state " + std::to_string(id) + " " + std::to_string(state));
  }
  void PostRecordStateStop(LONGLONG) override { log.push_back("record stop"); }
  void PostTalkState(LONGLONG, LONG code) override { log.push_back("talk " + std::to_string(code)); }
  bool ReceivingReports() override { return true; }
  void OnDeviceEvent(LONGLONG, LONG code, const char*) override { log.push_back("device " + std::to_string(code)); }
  std::vector<std::string> log;
};

// The whole log is compared, so a missing, extra or reordered call fails the row. Code 23 is the
// one row that ends without OnDeviceEvent. For code 21 the line breaks around the text are
// dropped, "\n\npreset 1\n" arriving as "preset 1", and an empty text is neither stored nor
// posted.
TEST(StatusRoutingTest, EachCodeReachesItsReceivers) {
  using Log = std::vector<std::string>;
  struct Case {
    LONGLONG handle;
    DWORD code;
    std::string data;
    Log expected;
  } cases[] = {
      {7, 5, "", {"config 5", "state 42 11", "device 5"}},
      {7, 212, "", {"config 212", "state 42 0", "device 212"}},
      {7, 213, "", {"config 213", "state 42 1", "device 213"}},
      {8, 4, "", {"config 4", "device 4"}},  // unknown login handle: no state
      {7, 23, std::string(168, 'a'), {"config 23", "alarm 168"}},
      {7, 21, "\n\npreset 1\n", {"config 21", "ptz [preset 1]", "ptz posted", "device 21"}},
      {7, 21, "", {"config 21", "device 21"}},
      {7, 43, "", {"config 43", "record stop", "device 43"}},
      {7, 35, "", {"config 35", "talk 35", "device 35"}},
      {7, 42, "", {"config 42", "device 42"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    StatusHost host;
    CRecvQueue queue;
    std::atomic<int> alarms{0};
    RouteStatusEvent(host, queue, &alarms, c.handle, c.code, c.data.c_str(), static_cast<LONG>(c.data.size()));
    EXPECT_EQ(host.log, c.expected);
    // The counter must rise by one for the alarm row and stay at 0 for the others.
    EXPECT_EQ(alarms.load(), c.code == 23 ? 1 : 0);
  }
}

TEST(StatusRoutingTest, CaptureReportsGoToTheQueueOnly) {
  StatusHost host;
  CRecvQueue queue;
  std::string report = "<r datalen=\"2\"/>";
  // The zeros are appended by count because a literal would end at the first one. The report is
  // then 16 bytes of header, 4 zeros and the 2 bytes that datalen announces, 22 in all.
  report.append(4, '\0');
  report += "JP";
  RouteStatusEvent(host, queue, nullptr, 7, 201, report.data(), static_cast<LONG>(report.size()));
  EXPECT_EQ(queue.ReportCount(), 1u);
  EXPECT_EQ(host.log, std::vector<std::string>{"config 201"});
}

struct AuxHost : IAuxReplyHost {
  void OfferToDevicePages(LONGLONG, DWORD, const char*) override { ++offered; }
  std::vector<_AUX_TARGET> PlaybackWindows() override { return playback; }
  // The text comes as a new[] buffer that this call owns. It is copied into the post before
  // delete[], and a router that handed one buffer to two windows would have it freed twice.
  bool PostRecordSearchReply(void* window, DWORD, char* text) override {
    posts.push_back({window, text});
    delete[] text;
    return true;
  }
  _AUX_TARGET AttendanceRecordPage() override { return attendance; }
  bool PostAttendanceReply(void* window, LONGLONG loginHandle, DWORD command, char* text) override {
    posts.push_back({window, std::to_string(loginHandle) + ":" + std::to_string(command) + ":" + text});
    delete[] text;
    return true;
  }
  bool SetDeviceTextByLogin(LONGLONG handle, const std::string& text) override {
    texts[handle] = text;
    return true;
  }
  int offered = 0;
  std::vector<_AUX_TARGET> playback;
  _AUX_TARGET attendance;
  std::vector<std::pair<void*, std::string>> posts;
  std::map<LONGLONG, std::string> texts;
};

TEST(AuxRoutingTest, RepliesReachTheWindowsThatAsked) {
  // Only the addresses of these variables matter: they stand for four distinct windows and are
  // never read through.
  int windowA, windowB, windowC, record;
  AuxHost host;
  host.playback = {{&windowA, 7}, {&windowB, 7}, {&windowC, 8}};
  host.attendance = {&record, 7};
  const std::string text = "<list/>";
  const LONG n = static_cast<LONG>(text.size());

  RouteAuxReply(host, 7, 1021, text.c_str(), n);
  ASSERT_EQ(host.posts.size(), 2u);  // each playback window of the device gets its own copy
  EXPECT_EQ(host.posts[0], (std::pair<void*, std::string>{&windowA, text}));
  EXPECT_EQ(host.posts[1].first, &windowB);

  host.posts.clear();
  RouteAuxReply(host, 7, (1u << 24) | 1021, text.c_str(), n);  // a failed search reaches no playback window
  EXPECT_TRUE(host.posts.empty());

  // The top byte of the command word is the status, here 3, and the post carries the bare command
  // 760. The length given is 0, yet the whole text must arrive.
  RouteAuxReply(host, 7, (3u << 24) | 760, text.c_str(), 0);  // attendance replies with any status
  RouteAuxReply(host, 8, 761, text.c_str(), n);               // but only for the page's device
  ASSERT_EQ(host.posts.size(), 1u);
  EXPECT_EQ(host.posts[0], (std::pair<void*, std::string>{&record, "7:760:" + text}));  // with its own login

  // The explicit count keeps the embedded zero: 7 characters, the zero and 4 more make 12 bytes.
  // The stored text must end at the zero, and the next reply, with status 1, must not replace it.
  const std::string deviceText("model=X\0junk", 12);
  RouteAuxReply(host, 9, 1020, deviceText.data(), 12);
  RouteAuxReply(host, 9, (1u << 24) | 1020, "other", 5);
  EXPECT_EQ(host.texts[9], "model=X");
  // All six replies above were offered to the device pages, whatever their status and whether or
  // not a window took them.
  EXPECT_EQ(host.offered, 6);
}

// Up to version 1001 only the first 4068 bytes of a record count and the rest of the copy must be
// zero; from 1002 all 4328 are copied. The source is filled with 'r' to its full size, so a copy
// that ran past byte 4067 of a short record would show.
TEST(SearchResultTest, ShortRecordsAreCopiedUpToTheirEnd) {
  for (int32_t version : {1001, 1002}) {
    SCOPED_TRACE(version);
    std::string record(4328, 'r');
    std::memcpy(&record[4032], &version, 4);
    _SEARCH_RESULT_MSG* message = NewSearchResultMessage(3, record.data(), 99);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->value, 3);
    EXPECT_EQ(message->record[4067], 'r');
    EXPECT_EQ(message->record[4068], version <= 1001 ? '\0' : 'r');
    EXPECT_EQ(message->record[4327], version <= 1001 ? '\0' : 'r');
    delete message;
  }
}

// The call is counted before the sleep, so the test can tell that the handler is still inside it.
// After the sleep, withdrawn must still be false.
struct Tools : ICameraToolsHandler {
  void OnStatusEvent(LONGLONG, LONG, const char*, LONG) override {
    ++calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a slow handler: the withdrawal comes meanwhile
    EXPECT_FALSE(withdrawn.load());
  }
  void OnAuxResponse(LONGLONG, DWORD, DWORD, const char*, LONG) override {}
  bool PostSearchResult(_SEARCH_RESULT_MSG*) override { return false; }
  std::atomic<int> calls{0};
  std::atomic<bool> withdrawn{false};
};

TEST(CameraToolsSlotTest, WithdrawalWaitsForARunningCall) {
  CCameraToolsSlot slot;
  Tools tools;
  slot.Register(&tools);
  std::thread caller([&] { slot.Call([](ICameraToolsHandler& page) { page.OnStatusEvent(1, 4, "", 0); }); });
  while (tools.calls.load() == 0) std::this_thread::yield();
  // Must block until the running handler has returned. If it came back early, the flag set next
  // would be seen by the handler after its sleep and fail the expectation there.
  slot.Withdraw();
  tools.withdrawn = true;
  caller.join();
  // After the withdrawal a call finds no handler and is dropped, so the count stays at 1.
  slot.Call([](ICameraToolsHandler& page) { page.OnStatusEvent(1, 4, "", 0); });
  EXPECT_EQ(tools.calls.load(), 1);
}

}  // namespace
