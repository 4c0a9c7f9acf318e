// The shipped library as a host sees it (loaded with dlopen, reached through getQuillon) against test cameras
// that speak the camera side of the protocol: connect, authentication, commands and their results, video in
// order, audio, talk, the relay policy, and cameras that misbehave.
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "p2p/Quillon.h"
#include "tests/p2p/RecordingListener.h"
#include "tests/p2p/TestCamera.h"

namespace quillon::test {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

// Runs the built library as a host would, against test cameras that answer over real sessions. A
// test registers a camera, waits until its thread takes messages, connects and issues calls;
// TestCamera records the requests and replies, and the library's threads report into g_listener
// and the callback log. Both logs last for the whole process and are filtered by camera ID, so a
// new test needs an ID of its own. Calls return before their effect shows, so tests poll with
// waitUntil before they compare.
struct VideoRecord {
  std::string cameraID;
  uint16_t seq;
  bool iFrame;
  uint8_t sessionCount;
  uint32_t timestamp;
  Bytes data;
};

struct AudioRecord {
  std::string cameraID;
  uint16_t seq;
  int codec, sampleRate, channels, bitsPerSample;
  Bytes data;
};

// Keeps the frames' contents as well as the events, and runs a test's action inside the first error or video
// frame of a camera, as a host answering from its callback would.
class HostListener : public RecordingListener {
 public:
  using Action = std::function<void()>;
  // kind: "error" or "video"; the action runs once.
  void actInside(const std::string& kind, const std::string& id, Action action) {
    std::lock_guard<std::mutex> guard(lock_);
    // There is one slot for each kind and camera, so arming a second action before the first has
    // run replaces it.
    actions_[kind + "/" + id] = std::move(action);
  }
  void onP2PError(const char* id, int code) override {
    // The action runs before the error is logged. A test that waits for the logged error therefore
    // also knows that the action has returned.
    runAction("error", id);
    RecordingListener::onP2PError(id, code);
  }
  void onVideoFrame(QNVideoFrame* frame) override {
    runAction("video", frame->cameraID);
    {
      std::lock_guard<std::mutex> guard(lock_);
      // The contents are copied into the record before the base class is handed the frame, and
      // nothing here reads the frame after that.
      videos_.push_back({frame->cameraID, frame->seqNumber, frame->isIFrame != 0, frame->sessionCount,
                         frame->timestamp, Bytes(frame->data, frame->data + frame->dataSize)});
    }
    RecordingListener::onVideoFrame(frame);
  }
  void onAudioFrame(QNAudioFrame* frame) override {
    {
      std::lock_guard<std::mutex> guard(lock_);
      audios_.push_back({frame->cameraID, frame->seqNumber, frame->codec, frame->sampleRate, frame->channels,
                         frame->bitsPerSample, Bytes(frame->data, frame->data + frame->dataSize)});
    }
    RecordingListener::onAudioFrame(frame);
  }
  // Returns a copy made under the lock, so a test can walk through it while library threads go on
  // adding frames.
  std::vector<VideoRecord> videos(const std::string& id) {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<VideoRecord> found;
    for (auto& v : videos_)
      if (v.cameraID == id) found.push_back(v);
    return found;
  }
  std::vector<AudioRecord> audios(const std::string& id) {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<AudioRecord> found;
    for (auto& a : audios_)
      if (a.cameraID == id) found.push_back(a);
    return found;
  }

 private:
  void runAction(const std::string& kind, const std::string& id) {
    Action action;
    {
      std::lock_guard<std::mutex> guard(lock_);
      auto it = actions_.find(kind + "/" + id);
      if (it == actions_.end()) return;
      // The action is taken out under the lock but called after the lock is released. It may
      // disconnect a camera, which can wait for other library threads, and those could be blocked
      // on this lock. Erasing the entry is what makes it run once.
      action = std::move(it->second);
      actions_.erase(it);
    }
    action();
  }

  std::mutex lock_;
  std::map<std::string, Action> actions_;
  std::vector<VideoRecord> videos_;
  std::vector<AudioRecord> audios_;
};

// The library and its threads live until the process ends, so what they call into is never destroyed.
HostListener& g_listener = *new HostListener;

// Result callbacks are plain functions; they report into one log.
struct CallbackCall {
  std::string cameraID;
  int result;
  Bytes payload;
};
std::mutex& g_callbackLock = *new std::mutex;
std::vector<CallbackCall>& g_callbacks = *new std::vector<CallbackCall>;

// Runs on threads of the library, hence the lock. A null payload or a size of 0 or less gives an
// empty range, and a null ID is logged as an empty string.
void recordCallback(const char* id, int result, void* payload, int size) {
  std::lock_guard<std::mutex> guard(g_callbackLock);
  auto* bytes = static_cast<uint8_t*>(payload);
  g_callbacks.push_back({id ? id : "", result, Bytes(bytes, bytes + (bytes && size > 0 ? size : 0))});
}

std::vector<CallbackCall> callbacksOf(const std::string& id) {
  std::lock_guard<std::mutex> guard(g_callbackLock);
  std::vector<CallbackCall> found;
  for (auto& c : g_callbacks)
    if (c.cameraID == id) found.push_back(c);
  return found;
}

// The condition is tested before the deadline, so one that already holds returns without a sleep.
// It is called with no lock held and may take the listener's or the log's lock itself. A false
// result means only that the time ran out; the caller decides whether that fails the test.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s) {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Satisfied by more callbacks than asked for, so a test that forbids extra ones compares the exact
// count afterwards.
bool waitForCallbacks(const std::string& id, size_t count) {
  return waitUntil([&] { return callbacksOf(id).size() >= count; });
}

Quillon* quillon() {
  // The initialiser runs once per process, and all tests share the one object. If loading fails,
  // the null pointer is kept too and later calls return it without trying again.
  static Quillon* q = [] {
    // RTLD_NOW resolves the functions the library needs at load time, so a missing one fails here
    // and not in the middle of a test. RTLD_LOCAL keeps the library's symbols out of later symbol
    // lookups, so the tests reach it through getQuillon alone.
    void* library = dlopen(QUILLON_LIBRARY, RTLD_NOW | RTLD_LOCAL);  // kept: its threads live to the end
    EXPECT_TRUE(library) << dlerror();
    auto get = library ? reinterpret_cast<GetQuillonFunction>(dlsym(library, "getQuillon")) : nullptr;
    Quillon* created = get ? get(&g_listener) : nullptr;
    if (created) created->init();
    return created;
  }();
  return q;
}

std::vector<int> statesOf(const std::string& id) {
  std::vector<int> states;
  for (auto& e : g_listener.of("state", id)) states.push_back(e.value);
  return states;
}

std::vector<int> errorsOf(const std::string& id) {
  std::vector<int> errors;
  for (auto& e : g_listener.of("error", id)) errors.push_back(e.value);
  return errors;
}

// Writes each word with its highest byte first, whatever the machine's own order: 0x01020304
// becomes 01 02 03 04.
Bytes wireWords(std::initializer_list<uint32_t> words) {
  Bytes bytes;
  for (uint32_t word : words)
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(word >> shift));
  return bytes;
}

// Neighbouring bytes differ by 7 modulo 256, so shifted or swapped data shows in a comparison. For
// example, pattern(3, 250) is 250, 1, 8.
Bytes pattern(size_t size, uint8_t seed) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
  return bytes;
}

// A camera thread takes messages once its queue exists; a harmless request posted until it is taken waits for
// that, so that the messages of a test are not lost to a thread still starting (on a loaded machine).
void waitForCameraThread(Quillon* q, const char* id) {
  EXPECT_TRUE(waitUntil([&] { return q->stopAudio(id) == 0; }));
}

// A registered camera, connected through the library, with its test camera on the other side.
class Connected {
 public:
  Connected(const std::string& id, TestCameraOptions options = {}) : camera(id, options) {
    q = quillon();
    // The library is given the same password and key as the test camera, so both sides agree
    // unless a test registers the camera again. The test camera is built first because its server
    // string is needed here.
    q->registerCamera(id.c_str(), 0, "", options.password.c_str(), false, camera.serverString().c_str(),
                      options.key.c_str());
    waitForCameraThread(q, id.c_str());
  }
  ~Connected() {
    // Runs before the camera member is destroyed, so the library lets go while the other side
    // still exists. A test that sets q to null skips this step.
    if (q) q->disconnectCamera(camera.id().c_str());
  }
  // Connects and waits for the result and for the authentication request.
  int connect() {
    // A test may connect the same camera several times, so the wait is for one result more than
    // were there before.
    size_t before = g_listener.of("connect", camera.id()).size();
    // A return of 0 says that the request was taken. The outcome arrives later through the
    // listener.
    EXPECT_EQ(q->connectCamera(camera.id().c_str(), false), 0);
    auto results = g_listener.waitForCount("connect", camera.id(), before + 1) ? g_listener.of("connect", camera.id())
                                                                             : std::vector<ListenerEvent>{};
    if (results.empty()) return -99999;  // no result at all
    // A result of 0 or more is the connect mode, such as 1 for a relayed session; a negative one
    // is the error code.
    int value = results.back().value;
    if (value >= 0) {
      EXPECT_TRUE(camera.waitForRequest(0xFF00));
    }
    return value;
  }
  const char* id() const { return camera.id().c_str(); }

  TestCamera camera;
  Quillon* q = nullptr;
};

// ---- Connect and authentication ----

TEST(TNPHost, ConnectReportsItsStatesAndModeAndEveryRequestIsAuthenticated) {
  TestCameraOptions options;
  options.password = "s3cret-pass";
  options.key = "key-auth-1";
  options.mode = PPPP_MODE_RELAY;
  Connected c("AUTH-1", options);
  // The result must be the mode the test camera was set up with.
  ASSERT_EQ(c.connect(), 1);  // relayed
  EXPECT_EQ(statesOf("AUTH-1"), (std::vector<int>{30, 50, 80}));

  ASSERT_EQ(c.q->request1300(c.id(), &recordCallback), 0);
  ASSERT_TRUE(waitForCallbacks("AUTH-1", 1));
  auto requests = c.camera.requests();
  ASSERT_EQ(requests.size(), 2u);
  const ReceivedRequest& auth = requests[0];
  const ReceivedRequest& command = requests[1];
  EXPECT_EQ(auth.commandType, 0xFF00);
  // The authentication request carries number 0, so the first command of a connection gets number
  // 1.
  EXPECT_EQ(auth.commandNumber, 0);
  EXPECT_EQ(auth.dataSize, 0);
  EXPECT_EQ(auth.tnpVersion, 2);
  EXPECT_EQ(auth.ioType, 3);
  EXPECT_EQ(command.commandType, 0x1300);
  EXPECT_EQ(command.commandNumber, 1);
  for (const auto& request : requests) {
    EXPECT_TRUE(request.authValid) << request.nonce;
    EXPECT_EQ(request.nonce.size(), 15u);
  }
  // The last 7 characters of the nonce stay for the connection; the first 8 are new with every request.
  EXPECT_EQ(auth.nonce.substr(8), command.nonce.substr(8));
  EXPECT_NE(auth.nonce.substr(0, 8), command.nonce.substr(0, 8));
  EXPECT_EQ(callbacksOf("AUTH-1")[0].result, 0);

  // The version of the camera's last header is echoed in the next request.
  c.camera.setTnpVersion(3);
  // This request still goes out with the old version; its reply is what brings version 3 to the
  // library. Only the request after it can echo the 3, which is why the check looks at
  // requests()[3]: authentication, the first command, this one, then the echo.
  ASSERT_EQ(c.q->request1300(c.id(), &recordCallback), 0);
  ASSERT_TRUE(waitForCallbacks("AUTH-1", 2));
  ASSERT_EQ(c.q->request1300(c.id(), &recordCallback), 0);
  ASSERT_TRUE(c.camera.waitForRequests(4));
  EXPECT_EQ(c.camera.requests()[3].tnpVersion, 3);
}

TEST(TNPHost, CameraWithoutPasswordSendsAnEmptyAuthField) {
  Connected c("AUTH-2");
  ASSERT_EQ(c.connect(), 0);
  auto request = c.camera.requestsOf(0xFF00).at(0);
  EXPECT_TRUE(request.authValid);
  EXPECT_EQ(request.rawAuthField[0], ',');
  // The comma and these 31 zeros make up the whole field of 32 bytes.
  EXPECT_EQ(Bytes(31, 0), Bytes(request.rawAuthField.begin() + 1, request.rawAuthField.end()));
}

TEST(TNPHost, WrongConnectKeyIsTheConnectResult) {
  TestCameraOptions options;
  options.key = "right-key";
  // Built without Connected, which would register the camera's own key. Here the two keys have to
  // differ.
  TestCamera camera("KEY-2", options);
  Quillon* q = quillon();
  q->registerCamera("KEY-2", 0, "", "", false, camera.serverString().c_str(), "wrong-key");
  waitForCameraThread(q, "KEY-2");
  ASSERT_EQ(q->connectCamera("KEY-2", false), 0);
  ASSERT_TRUE(g_listener.waitForCount("connect", "KEY-2", 1));
  EXPECT_EQ(g_listener.of("connect", "KEY-2")[0].value, ERROR_PPPP_INVALID_KEY);
  // The list is compared whole, so a failed connect must not pass through 50 or 80.
  EXPECT_EQ(statesOf("KEY-2"), (std::vector<int>{30, 35}));
  EXPECT_FALSE(q->isConnected("KEY-2"));
}

// ---- Commands ----

TEST(TNPHost, CommandResultsReachTheCallbackAndErrorsTheListener) {
  Connected c("RESULT-1");
  ASSERT_EQ(c.connect(), 0);
  struct Case {
    std::vector<uint32_t> results;
    int callbackResult;
    int error;  // 0: none
  } cases[] = {{{0}, 0, 0}, {{1}, -3030, -3030}, {{2}, -3031, -3031}, {{4}, -3031, -3031}, {{5}, 0, 0}};
  size_t calls = 0;
  // Results 0 and 5 count as success. Result 1 becomes -3030, and both 2 and 4 become -3031, which
  // the callback and the listener must hear alike. The errors are counted before each request
  // because the log keeps those of earlier rounds.
  for (const auto& k : cases) {
    size_t errors = errorsOf("RESULT-1").size();
    c.camera.setResults(0x1300, k.results);
    ASSERT_EQ(c.q->request1300(c.id(), &recordCallback), 0);
    ASSERT_TRUE(waitForCallbacks("RESULT-1", ++calls));
    EXPECT_EQ(k.callbackResult, callbacksOf("RESULT-1").back().result) << k.results[0];
    // Read without a further wait once the callback is seen, so the library has to report the
    // error and state 85 no later than it calls back.
    auto after = errorsOf("RESULT-1");
    if (k.error) {
      ASSERT_EQ(errors + 1, after.size());
      EXPECT_EQ(k.error, after.back());
      EXPECT_EQ(statesOf("RESULT-1").back(), 85);
    } else {
      EXPECT_EQ(errors, after.size());
    }
  }
}

TEST(TNPHost, ResultThreeResendsTheRequestUnderANewNumber) {
  Connected c("RESEND-1");
  ASSERT_EQ(c.connect(), 0);
  // The results are used up in turn: the first request is answered with 3, its repetition with 0.
  c.camera.setResults(0x1329, {3, 0});
  ASSERT_EQ(c.q->request1329(c.id(), 0x01020304, &recordCallback), 0);
  ASSERT_TRUE(waitForCallbacks("RESEND-1", 1));
  auto sent = c.camera.requestsOf(0x1329);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].commandNumber, 1);
  EXPECT_EQ(sent[1].commandNumber, 2);
  EXPECT_EQ(sent[0].payload, sent[1].payload);  // not converted a second time
  EXPECT_TRUE(sent[1].authValid);
  std::this_thread::sleep_for(50ms);  // a window for a wrong second callback to show
  ASSERT_EQ(callbacksOf("RESEND-1").size(), 1u);
  EXPECT_EQ(callbacksOf("RESEND-1")[0].result, 0);
}

TEST(TNPHost, ResponsesToNoWaitingRequestAreDroppedAndNumberingGoesOn) {
  Connected c("UNKNOWN-1");
  ASSERT_EQ(c.connect(), 0);
  ASSERT_EQ(c.q->request1300(c.id(), &recordCallback), 0);
  ASSERT_TRUE(waitForCallbacks("UNKNOWN-1", 1));
  c.camera.sendResponse(0x1301, 999, 0, {});
  c.camera.sendResponse(0x1301, 1, 0, {});  // answered already
  // Sent last on purpose: its error is what the test can wait for, while the two before it leave
  // no trace of their own.
  c.camera.sendResponse(0x2349, 500, 0, {1});  // the camera's own notice answers nothing and is reported
  ASSERT_TRUE(g_listener.waitForCount("error", "UNKNOWN-1", 1));
  EXPECT_EQ(errorsOf("UNKNOWN-1")[0], -3101);
  ASSERT_EQ(c.q->request1300(c.id(), &recordCallback), 0);
  ASSERT_TRUE(waitForCallbacks("UNKNOWN-1", 2));
  // The stray responses have used up no number, so the second command is number 2.
  EXPECT_EQ(c.camera.requestsOf(0x1300).back().commandNumber, 2);
  EXPECT_EQ(callbacksOf("UNKNOWN-1").size(), 2u);
}

TEST(TNPHost, ResponsePayloadsArriveInHostOrder) {
  Connected c("ORDER-1");
  ASSERT_EQ(c.connect(), 0);
  Bytes status(48, 0);
  status[32] = 0x01, status[33] = 0x02, status[34] = 0x03, status[35] = 0x04;
  c.camera.setPayload(0x130C, status);
  // The reply to 0x1304 is numbered 0x130C, not one higher than the request, so the test camera
  // has to be told.
  c.camera.setResponseNumber(0x1304, 0x130C);
  ASSERT_EQ(c.q->request1304(c.id(), 1, &recordCallback), 0);
  ASSERT_TRUE(waitForCallbacks("ORDER-1", 1));
  Bytes got = callbacksOf("ORDER-1")[0].payload;
  ASSERT_EQ(got.size(), 48u);
  uint32_t word;
  // Copied out as a native word: it equals 0x01020304 only if the library turned the four wire
  // bytes at offset 32 into the machine's order.
  std::memcpy(&word, got.data() + 32, 4);
  EXPECT_EQ(word, 0x01020304u);

  // A conversion at offset 32 would run past this payload, so it has to arrive byte for byte as
  // sent.
  c.camera.setPayload(0x130C, {1, 2, 3, 4});  // the fields lie outside a 4-byte payload
  ASSERT_EQ(c.q->request1304(c.id(), 1, &recordCallback), 0);
  ASSERT_TRUE(waitForCallbacks("ORDER-1", 2));
  EXPECT_EQ(callbacksOf("ORDER-1")[1].payload, (Bytes{1, 2, 3, 4}));

  c.camera.setResponseNumber(0x2347, 0x2348);  // a record list without payload reaches nobody
  ASSERT_EQ(c.q->requestVideoRecords(c.id(), &recordCallback), 0);
  ASSERT_TRUE(c.camera.waitForRequest(0x2347));
  // This command shows that the dropped record list does not hold up the requests after it. Its
  // callback is the third, and a fourth would mean that the list had reached the host.
  ASSERT_EQ(c.q->request1300(c.id(), &recordCallback), 0);
  ASSERT_TRUE(waitForCallbacks("ORDER-1", 3));
  EXPECT_EQ(callbacksOf("ORDER-1").size(), 3u);
}

// Every command operation: its request number, the payload as it travels, and the response its callback hears.
TEST(TNPHost, EveryCommandOperationSendsItsRequestAndHearsItsResponse) {
  Connected c("CMD-ALL");
  ASSERT_EQ(c.connect(), 0);
  // A video start and its first frame move the session counters: next 1, current 0.
  ASSERT_EQ(c.q->startVideo(c.id(), 0, nullptr), 0);
  ASSERT_TRUE(c.camera.waitForRequest(0x2345));
  c.camera.sendVideo(2, 1, true, pattern(10, 1), 0);
  // The counters move when the frame is handled, not when it is sent, so the table below has to
  // wait for the frame to reach the listener.
  ASSERT_TRUE(waitUntil([&] { return !g_listener.videos("CMD-ALL").empty(); }));

  Quillon* q = c.q;
  const char* id = c.id();
  QuillonResultCallback cb = &recordCallback;
  const uint8_t raw[] = {0xDE, 0xAD, 0x01};
  // The value 1 with its lowest byte first. 0x1329 and 0x132D expect their word in this form and
  // not in the order wireWords makes, and request132D sends 1 although it is called with 5.
  Bytes hostOne = {1, 0, 0, 0};
  // Some rows pin down conversions. 0x1FE and 0x1FF are cut to their low byte, 0xFE and 0xFF. A
  // 64-bit argument travels as its low word and then its high word, so (1 << 32) | 2 becomes 2, 1.
  // In request1305 an argument of 0 is sent as 1, and in request130A an argument of 1 is sent as
  // 0. Of the 6, 7 and 8 given to request1321, only the 6 shows up in its 32 bytes.
  struct Case {
    std::function<int()> call;
    uint16_t request;
    Bytes payload;
    uint16_t response;  // 0: none
  } cases[] = {
      {[&] { return q->request0330(id, cb); }, 0x330, Bytes(4, 0), 0x331},
      {[&] { return q->request1300(id, cb); }, 0x1300, Bytes(4, 0), 0x1301},
      {[&] { return q->requestVideoRecords(id, cb); }, 0x2347, {}, 0x2348},
      {[&] { return q->switchStream(id, 4, cb); }, 0x1311, wireWords({4, 0}), 0x1312},
      {[&] { return q->request1329(id, 1, cb); }, 0x1329, hostOne, 0x132A},
      {[&] { return q->request1321(id, 6, 7, 8, cb); }, 0x1321, [] { Bytes b = wireWords({6}); b.resize(32); return b; }(), 0x1322},
      {[&] { return q->request1302(id, "hello", cb); }, 0x1302, Bytes{'h', 'e', 'l', 'l', 'o', 0}, 0x130F},
      {[&] { return q->request1308(id); }, 0x1308, Bytes(4, 0), 0},
      {[&] { return q->request1309(id, cb); }, 0x1309, Bytes(4, 0), 0x1310},
      {[&] { return q->request1304(id, 0x101, cb); }, 0x1304, wireWords({0}), 0x130C},
      {[&] { return q->request1305(id, 0, cb); }, 0x1305, wireWords({1}), 0x130D},
      {[&] { return q->request131F(id, 0x1FE, cb); }, 0x131F, wireWords({0xFE}), 0x1320},
      {[&] { return q->request130A(id, 1, cb); }, 0x130A, wireWords({0}), 0x130B},
      {[&] { return q->request1315(id, 3, cb); }, 0x1315, wireWords({3}), 0x1316},
      {[&] { return q->request132D(id, 5, cb); }, 0x132D, hostOne, 0x132E},
      {[&] { return q->request132F(id, 0, cb); }, 0x132F, Bytes(4, 0), 0x1330},
      {[&] { return q->request1325(id, 0x1FF, 7, (1ull << 32) | 2, 5, cb); }, 0x1325, wireWords({0xFF, 7, 2, 1, 5, 0}), 0x1326},
      {[&] { return q->request1327(id, cb); }, 0x1327, Bytes(24, 0), 0x1328},
      {[&] { return q->request132B(id, 8, 9, 3, (2ull << 32) | 4, cb); }, 0x132B,
       [] { Bytes b = wireWords({8, 9, 0, 3, 0, 4, 2}); b[8] = 1; return b; }(), 0x132C},
      {[&] { return q->request1335(id, 11, cb); }, 0x1335, wireWords({11}), 0x1336},
      {[&] { return q->request1331(id, 12, cb); }, 0x1331, wireWords({12}), 0x1332},
      {[&] { return q->request1333(id, 13, cb); }, 0x1333, wireWords({13}), 0x1334},
      {[&] { return q->request1337(id, 14, cb); }, 0x1337, wireWords({14, 1}), 0x1338},
      {[&] { return q->request1339(id, cb); }, 0x1339, Bytes(8, 0), 0x133A},
      {[&] { return q->request1341(id, cb); }, 0x1341, Bytes(4, 0), 0x1342},
      {[&] { return q->request1343(id, cb); }, 0x1343, Bytes(4, 0), 0x1344},
      {[&] { return q->request133F(id, 15, cb); }, 0x133F, wireWords({15}), 0x1340},
      {[&] { return q->request1347(id, 16, cb); }, 0x1347, wireWords({16}), 0x1348},
      {[&] { return q->request1349(id, cb); }, 0x1349, Bytes(4, 0), 0x134A},
      {[&] { return q->request1345(id, 17, cb); }, 0x1345, wireWords({17}), 0x1346},
      {[&] { return q->request03C0(id, 18, cb); }, 0x3C0, wireWords({18}), 0x3C1},
      {[&] { return q->request133B(id, 19, cb); }, 0x133B, wireWords({19}), 0x133C},
      {[&] { return q->request133D(id, cb); }, 0x133D, Bytes(4, 0), 0x133E},
      {[&] { return q->request134F(id, 20, cb); }, 0x134F, wireWords({20}), 0x1350},
      {[&] { return q->request1351(id, 21, cb); }, 0x1351, wireWords({21}), 0x1352},
      {[&] { return q->request1355(id, cb); }, 0x1355, {}, 0x1356},
      {[&] { return q->request4000(id, cb); }, 0x4000, {}, 0x4001},
      {[&] { return q->request4002(id, 22, cb); }, 0x4002, wireWords({22}), 0x4003},
      {[&] { return q->request4006(id, 23, cb); }, 0x4006, wireWords({23}), 0x400D},
      {[&] { return q->request4007(id, 24, 25, cb); }, 0x4007, wireWords({24, 25}), 0x4008},
      {[&] { return q->request4009(id, 26, 27, cb); }, 0x4009, wireWords({26, 27}), 0x400A},
      {[&] { return q->request400B(id, 28, cb); }, 0x400B, wireWords({28}), 0x400C},
      {[&] { return q->request4010(id, 29, cb); }, 0x4010, wireWords({29}), 0x4011},
      {[&] { return q->request4012(id, 30, 31); }, 0x4012, wireWords({30, 31}), 0},
      {[&] { return q->request4013(id); }, 0x4013, {}, 0},
      {[&] { return q->request4014(id); }, 0x4014, {}, 0},
      {[&] { return q->request4015(id, 32, 33); }, 0x4015, wireWords({32, 33}), 0},
      {[&] { return q->sendRawCommand(id, raw, 3, cb); }, 0x4500, Bytes{0xDE, 0xAD, 0x01}, 0x4501},
  };
  ASSERT_EQ(48u, sizeof cases / sizeof cases[0]);  // the 47 command operations and the raw command
  for (const auto& k : cases) {
    // Requests without a response are answered with a number the library consumes itself.
    c.camera.setResponseNumber(k.request, k.response ? k.response : 0xFFFF);
    c.camera.setPayload(k.response, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});  // record lists need a payload
    // Taken before the call, so the wait below needs a new callback and cannot be met by one from
    // an earlier row.
    size_t calls = callbacksOf("CMD-ALL").size();
    ASSERT_EQ(k.call(), 0) << std::hex << k.request;
    ASSERT_TRUE(c.camera.waitForRequest(k.request)) << std::hex << k.request;
    // Compares the last request of this number with the bytes as they travel, after any conversion
    // by the library.
    EXPECT_EQ(k.payload, c.camera.requestsOf(k.request).back().payload) << std::hex << k.request;
    if (k.response) {
      ASSERT_TRUE(waitForCallbacks("CMD-ALL", calls + 1)) << std::hex << k.request;
    } else {
      // The next operation's response proves nothing was called back for this one.
      EXPECT_EQ(calls, callbacksOf("CMD-ALL").size());
    }
  }
}

// ---- Video, audio and talk ----

TEST(TNPHost, VideoArrivesInOrderAcrossChannelsTheWrapAndLateFrames) {
  TestCameraOptions options;
  options.password = "pw-video";
  Connected c("VIDEO-1", options);
  ASSERT_EQ(c.connect(), 0);
  ASSERT_EQ(c.q->startVideo(c.id(), 1, &recordCallback), 0);
  ASSERT_TRUE(c.camera.waitForRequest(0x2345));
  // The second byte is the stream asked for, here 1.
  EXPECT_EQ(c.camera.requestsOf(0x2345)[0].payload, (Bytes{0, 1, 1, 0}));
  ASSERT_TRUE(waitForCallbacks("VIDEO-1", 1));  // the start's message callback
  EXPECT_EQ(callbacksOf("VIDEO-1")[0].result, 0);

  Bytes iFrame = pattern(64, 3);
  // The numbers go out as 65534, 0, 65535, 1, 3, 2 over four channels, each read by a thread of
  // its own. The I-frame comes first because nothing is delivered after a start until one has
  // arrived, and the jump from 65535 to 0 checks the wrap.
  c.camera.sendVideo(2, 65534, true, iFrame, 0);
  c.camera.sendVideo(3, 0, false, pattern(20, 0), 0);
  c.camera.sendVideo(5, 65535, false, pattern(20, 9), 0);
  c.camera.sendVideo(4, 1, false, pattern(20, 1), 0);
  c.camera.sendVideo(3, 3, false, pattern(20, 3), 0);
  c.camera.sendVideo(2, 2, false, pattern(20, 2), 0);
  // The result is ignored so that a timeout ends in the assertion below, which prints the numbers
  // that did arrive.
  waitUntil([&] { return g_listener.videos("VIDEO-1").size() >= 6; });
  auto videos = g_listener.videos("VIDEO-1");
  std::vector<uint16_t> order;
  for (auto& v : videos) order.push_back(v.seq);
  ASSERT_EQ(order.size(), 6u) << ::testing::PrintToString(order);
  EXPECT_EQ(order, (std::vector<uint16_t>{65534, 65535, 0, 1, 2, 3}));
  EXPECT_TRUE(videos[0].iFrame);
  EXPECT_EQ(iFrame, videos[0].data);  // the camera encrypted bytes 4 to 35; the host gets them decrypted
  EXPECT_EQ(videos[1].data, pattern(20, 9));
  // The test camera stamps a frame with 1000 plus its number. The sum of 66534 needs more than 16
  // bits, so a narrower copy would show.
  EXPECT_EQ(videos[0].timestamp, 1000u + 65534);

  ASSERT_EQ(c.q->stopVideo(c.id()), 0);
  ASSERT_TRUE(c.camera.waitForRequest(0x2FF));
  // As number 4 and an I-frame it would be delivered at once if video were still wanted, so
  // nothing but the stop keeps it out.
  c.camera.sendVideo(2, 4, true, pattern(40, 4), 0);  // after the stop: not wanted
  ASSERT_EQ(c.q->request1300(c.id(), &recordCallback), 0);
  ASSERT_TRUE(waitForCallbacks("VIDEO-1", 2));
  EXPECT_EQ(g_listener.videos("VIDEO-1").size(), 6u);
}

TEST(TNPHost, AudioCarriesItsFormatIsDecryptedAndWaitsForTheFirstVideoFrame) {
  TestCameraOptions options;
  options.password = "pw-audio";
  Connected c("AUDIO-1", options);
  ASSERT_EQ(c.connect(), 0);
  ASSERT_EQ(c.q->startAudio(c.id(), nullptr), 0);
  ASSERT_TRUE(c.camera.waitForRequest(0x300));
  // Forty bytes are two whole cipher blocks and a rest of 8, which is carried unencrypted. All
  // three parts have to come out as the pattern.
  Bytes audio = pattern(40, 5);
  c.camera.sendAudio(1, 0x8C, 0x01, audio);        // 8000 Hz, one channel forced, 8 bits
  c.camera.sendAudio(2, 0x8A, 0x07, pattern(16, 6));  // 11025 Hz, two channels, 16 bits
  // Both encrypted frames must be in before the version changes, because the library decides
  // whether to decrypt by the version in the camera's last header.
  ASSERT_TRUE(waitUntil([&] { return g_listener.audios("AUDIO-1").size() >= 2; }));
  c.camera.setTnpVersion(1);                         // version 1: the camera sends plain audio
  c.camera.sendAudio(3, 0x8F, 0x0C, pattern(20, 7));  // 16000 Hz
  ASSERT_TRUE(waitUntil([&] { return g_listener.audios("AUDIO-1").size() >= 3; }));
  auto audios = g_listener.audios("AUDIO-1");
  EXPECT_EQ(audio, audios[0].data);
  EXPECT_EQ((std::vector<int>{0, 8000, 1, 8}),
            (std::vector<int>{audios[0].codec, audios[0].sampleRate, audios[0].channels, audios[0].bitsPerSample}));
  EXPECT_EQ((std::vector<int>{1, 11025, 2, 16}),
            (std::vector<int>{audios[1].codec, audios[1].sampleRate, audios[1].channels, audios[1].bitsPerSample}));
  EXPECT_EQ(audios[1].data, pattern(16, 6));
  // The codes 0x8C, 0x8A and 0x8F reach the host as codecs 0, 1 and 2.
  EXPECT_EQ(audios[2].codec, 2);
  EXPECT_EQ(audios[2].sampleRate, 16000);
  EXPECT_EQ(audios[2].data, pattern(20, 7));

  // Between a video start and its first frame, audio is dropped.
  ASSERT_EQ(c.q->startVideo(c.id(), 0, nullptr), 0);
  ASSERT_TRUE(c.camera.waitForRequest(0x2345));
  c.camera.sendAudio(10, 0x8F, 0, pattern(8, 1));
  std::this_thread::sleep_for(200ms);  // channels are read by threads of their own: let the audio go first
  c.camera.sendVideo(2, 1, true, pattern(40, 2), 0);
  ASSERT_TRUE(waitUntil([&] { return !g_listener.videos("AUDIO-1").empty(); }));
  c.camera.sendAudio(11, 0x8F, 0, pattern(8, 2));
  ASSERT_TRUE(waitUntil([&] { return g_listener.audios("AUDIO-1").size() >= 4; }));
  // The fourth audio frame is number 11, which shows that number 10 was dropped and not merely
  // held back until the video came.
  EXPECT_EQ(g_listener.audios("AUDIO-1")[3].seq, 11);
}

TEST(TNPHost, TalkGoesToTheCameraOnTheAudioChannel) {
  Connected c("TALK-1");
  ASSERT_EQ(c.connect(), 0);
  ASSERT_EQ(c.q->startTalk(c.id(), 2, 0, &recordCallback), 0);
  ASSERT_TRUE(c.camera.waitForRequest(0x350));
  EXPECT_EQ(c.camera.requestsOf(0x350)[0].payload, wireWords({2}));
  ASSERT_TRUE(waitForCallbacks("TALK-1", 1));

  Bytes audio = {10, 20, 30, 40};
  // No camera is named here: the audio goes to the one that startTalk chose, until stopTalk ends
  // that.
  c.q->sendTalkAudio(audio.data(), 4, true);
  c.q->sendTalkAudio(audio.data(), 4, false);
  ASSERT_TRUE(c.camera.waitForTalk(2));
  auto talk = c.camera.talk();
  EXPECT_EQ(talk[0].ioType, 2);
  // The 24 bytes of frame info are followed by 12 bytes of data: a prefix of 8 bytes beginning
  // with 0x09, then the 4 bytes of audio. The second packet, sent with false, has the audio alone.
  EXPECT_EQ(talk[0].dataSize, 24u + 12);
  EXPECT_EQ(talk[0].info.codec_id, 0x8F);
  EXPECT_EQ(talk[0].info.flags, 0x11);
  EXPECT_EQ(talk[0].info.seqNumber, 0);
  EXPECT_EQ(talk[0].data, (Bytes{0x09, 0, 0, 0, 0, 0, 0, 0, 10, 20, 30, 40}));
  EXPECT_EQ(talk[1].info.flags, 0x02);
  EXPECT_EQ(talk[1].info.seqNumber, 1);
  // The timestamp has moved on by 20 for the second packet, and the sequence number by 1.
  EXPECT_EQ(talk[1].info.timestamp, 20u);
  EXPECT_EQ(audio, talk[1].data);

  ASSERT_EQ(c.q->stopTalk(c.id()), 0);
  ASSERT_TRUE(c.camera.waitForRequest(0x351));
  ASSERT_EQ(c.q->request1300(c.id(), &recordCallback), 0);  // answered: the stop has been handled
  ASSERT_TRUE(waitForCallbacks("TALK-1", 2));
  c.q->sendTalkAudio(audio.data(), 4, false);  // no talk camera any more
  // Two packets are already recorded, so a third within 300 ms would mean that the library still
  // had a talk camera.
  EXPECT_FALSE(c.camera.waitForTalk(3, 300ms));
}

TEST(TNPHost, RelayPolicyMovesARelayedCamerasVideoToStreamTwo) {
  TestCameraOptions options;
  options.mode = PPPP_MODE_RELAY;
  Connected c("RELAY-1", options);
  ASSERT_EQ(c.connect(), 1);
  RelayStreamPolicy policy{};
  // With a share of 100 the draw does not matter, so the test needs no control over the library's
  // clock.
  policy.defaultPercent = 100;
  c.q->setRelayStreamPolicy(&policy);
  ASSERT_EQ(c.q->startVideo(c.id(), 1, nullptr), 0);
  ASSERT_TRUE(c.camera.waitForRequest(0x2345));
  // Stream 1 was asked for, but byte 1 of the start request has to carry 2.
  EXPECT_EQ(c.camera.requestsOf(0x2345)[0].payload[1], 2);
  ASSERT_TRUE(g_listener.waitForCount("downgrade", "RELAY-1", 1));

  policy.defaultPercent = 0;
  // Only the share changes. With 0 no draw can fall below it, so the same relayed camera now gets
  // the stream 1 it asks for.
  c.q->setRelayStreamPolicy(&policy);
  ASSERT_EQ(c.q->switchStream(c.id(), 1, &recordCallback), 0);
  ASSERT_TRUE(c.camera.waitForRequest(0x1311));
  EXPECT_EQ(c.camera.requestsOf(0x1311)[0].payload, wireWords({1, 0}));
  // The policy belongs to the library object that all tests share, so it is put back to all zeros
  // for those that follow.
  RelayStreamPolicy none{};
  c.q->setRelayStreamPolicy(&none);
}

// ---- Misbehaving cameras ----

TEST(TNPHost, MalformedPacketsAreRefusedAndTheSessionGoesOn) {
  Connected c("BAD-1");
  ASSERT_EQ(c.connect(), 0);
  ASSERT_EQ(c.q->startVideo(c.id(), 0, nullptr), 0);
  ASSERT_TRUE(c.camera.waitForRequest(0x2345));

  c.camera.sendPacket(2, 10, pattern(10, 0));         // a video packet shorter than its frame info
  c.camera.sendPacket(1, 5, pattern(5, 0));           // the same for audio
  c.camera.sendPacket(0, 20, pattern(20, 0));         // a response shorter than its header
  ASSERT_TRUE(g_listener.waitForCount("error", "BAD-1", 1));
  // The whole list is compared, so the short video and audio packets must be dropped without an
  // error and the short response must give exactly one.
  EXPECT_EQ(errorsOf("BAD-1"), (std::vector<int>{-3040}));

  c.camera.sendVideo(2, 1, true, pattern(40, 1), 0);
  // The frame uses channel 2, where a malformed packet came before, so its arrival proves that
  // this channel is still being read.
  ASSERT_TRUE(waitUntil([&] { return g_listener.videos("BAD-1").size() == 1; }));
  size_t calls = callbacksOf("BAD-1").size();
  ASSERT_EQ(c.q->request1300(c.id(), &recordCallback), 0);
  ASSERT_TRUE(waitForCallbacks("BAD-1", calls + 1));

  // The largest packet channel 0 takes, then one that does not fit, which ends command reception.
  c.camera.setPayload(0x1301, Bytes(102399 - 40, 0x5A));
  ASSERT_EQ(c.q->request1300(c.id(), &recordCallback), 0);
  ASSERT_TRUE(waitForCallbacks("BAD-1", calls + 2));
  // The payload is what is left of the packet after a reply header of 40 bytes: 102399 - 40 =
  // 102359.
  EXPECT_EQ(callbacksOf("BAD-1").back().payload.size(), 102399u - 40);
  // Announces its size and sends no body, so the library has to refuse it by the announced length
  // alone.
  c.camera.sendPacket(0, 102400, {});
  ASSERT_TRUE(g_listener.waitForCount("error", "BAD-1", 2));
  EXPECT_EQ(errorsOf("BAD-1").back(), -3040);
}

TEST(TNPHost, AReplyWhoseExtensionRunsPastItsEndCompletesItsRequest) {
  TestCameraOptions options;
  // The reply under test is built by hand, so the test camera must not answer first with a
  // well-formed one. This is also why the authentication request is answered explicitly below.
  options.autoReply = false;
  Connected c("SHORTEXT-1", options);
  ASSERT_EQ(c.connect(), 0);
  c.camera.sendResponse(0xFF01, c.camera.requestsOf(0xFF00).back().commandNumber, 0, {});
  ASSERT_EQ(c.q->request1300(c.id(), &recordCallback), 0);
  ASSERT_TRUE(c.camera.waitForRequest(0x1300));
  // The library finds the waiting request by this number, so it has to be the one really sent.
  const uint16_t number = c.camera.requestsOf(0x1300).back().commandNumber;
  Bytes reply(40, 0);
  // The first two bytes are the response number 0x1301 and the next two the request's number, both
  // with the high byte first.
  reply[0] = 0x13, reply[1] = 0x01;
  reply[2] = static_cast<uint8_t>(number >> 8), reply[3] = static_cast<uint8_t>(number);
  reply[5] = 200;  // an extension of 200 bytes in a reply of 40
  c.camera.sendPacket(0, 40, reply);
  ASSERT_TRUE(waitForCallbacks("SHORTEXT-1", 1)) << "the request never completed";
  EXPECT_EQ(callbacksOf("SHORTEXT-1")[0].result, 0);
  // Nothing follows the 40 bytes of header, so the payload is empty, and the impossible length
  // must neither be read past the end nor be reported as an error.
  EXPECT_TRUE(callbacksOf("SHORTEXT-1")[0].payload.empty());
  EXPECT_TRUE(errorsOf("SHORTEXT-1").empty());
}

TEST(TNPHost, CameraThatClosesOrDropsMidPacketCanBeConnectedAgain) {
  Connected c("BAD-2");
  ASSERT_EQ(c.connect(), 0);
  ASSERT_EQ(c.q->startVideo(c.id(), 0, nullptr), 0);
  ASSERT_TRUE(c.camera.waitForRequest(0x2345));
  c.camera.sendPacket(2, 1000, pattern(100, 0));  // announces 1000 bytes, sends 100, closes
  c.camera.closeSession();
  ASSERT_TRUE(waitUntil([&] { return !c.q->isConnected(c.id()); }));
  EXPECT_TRUE(errorsOf("BAD-2").empty());  // an orderly close ends the loops silently

  ASSERT_EQ(c.connect(), 0);
  // The camera side may count the session a moment after the connect returned.
  EXPECT_TRUE(waitUntil([&] { return c.camera.sessionsAccepted() == 2; }));
  c.camera.sendPacket(0, 100, pattern(30, 0));  // part of a response, then the connection breaks
  // Unlike closeSession above, this breaks the connection, and the same kind of half-sent packet
  // now has to end in an error the host hears.
  c.camera.dropSession();
  ASSERT_TRUE(g_listener.waitForCount("error", "BAD-2", 1));
  EXPECT_EQ(errorsOf("BAD-2")[0], ERROR_PPPP_SESSION_LOST);
  ASSERT_TRUE(waitUntil([&] { return !c.q->isConnected(c.id()); }));

  ASSERT_EQ(c.connect(), 0);
  ASSERT_EQ(c.q->request1300(c.id(), &recordCallback), 0);
  ASSERT_TRUE(waitForCallbacks("BAD-2", 1));
  // Three connects were made, and only the last session may still be open. The wait is needed
  // because the camera side notices a close somewhat later.
  EXPECT_TRUE(waitUntil([&] { return c.camera.device().openSessions() == 1; }));  // the old ones were given back
}

TEST(TNPHost, DisconnectDuringTheConnectBreaksIt) {
  Connected c("BREAK-1");
  // Keeps the session library's connect waiting, so that the disconnect is certain to meet it in
  // progress.
  c.camera.device().holdConnects(true);
  ASSERT_EQ(c.q->connectCamera(c.id(), false), 0);
  ASSERT_TRUE(g_listener.waitForCount("state", "BREAK-1", 1));  // 30: connecting
  // State 30 is reported before the connect call is entered. Without this second wait, the
  // disconnect could come too early and find nothing to break.
  ASSERT_TRUE(waitUntil([&] { return c.camera.device().connectWaiting(); }));  // the session library's connect waits
  EXPECT_EQ(c.q->disconnectCamera(c.id()), 0);
  ASSERT_TRUE(g_listener.waitForCount("connect", "BREAK-1", 1));
  EXPECT_EQ(g_listener.of("connect", "BREAK-1")[0].value, ERROR_PPPP_USER_CONNECT_BREAK);
  // Has to be lifted before the connect at the end, which would otherwise be held as well.
  c.camera.device().holdConnects(false);
  EXPECT_FALSE(c.q->isConnected(c.id()));
  ASSERT_EQ(c.connect(), 0);  // and a later connect works
}

// ---- Calls from inside callbacks ----

// What a disconnect made inside a callback returned; kNotReturned until it has returned.
constexpr int kNotReturned = -99999;
std::atomic<int>& g_disconnectInside = *new std::atomic<int>(kNotReturned);

// The value is stored after disconnectCamera has returned, so any change from kNotReturned proves
// that the call came back. It is atomic because a library thread writes it while the test thread
// polls.
void disconnectInside(const char* id) { g_disconnectInside = quillon()->disconnectCamera(id); }
void disconnectingCallback(const char* id, int, void*, int) { disconnectInside(id); }

// The answer a host gives to a lost session, or to anything else: it disconnects the camera from the callback
// that told it. The library's receive thread that called must not wait for itself.
TEST(TNPHost, ACallbackThatDisconnectsItsOwnCameraReturnsAndTheCameraConnectsAgain) {
  const char* froms[] = {"result", "error", "video"};
  for (std::string from : froms) {
    SCOPED_TRACE(from);
    const std::string id = "INSIDE-" + from;
    // Held by pointer so that a failing round can abandon the object without running its
    // destructor.
    auto c = std::make_unique<Connected>(id);
    ASSERT_EQ(c->connect(), 0);
    // The round before left a 0 here, which would end the wait below before this round's callback
    // had run.
    g_disconnectInside = kNotReturned;
    if (from == "result") {
      ASSERT_EQ(c->q->request1300(c->id(), &disconnectingCallback), 0);
    } else if (from == "error") {
      // Armed before the session is dropped, because the error may be reported at any moment after
      // that.
      g_listener.actInside("error", id, [id] { disconnectInside(id.c_str()); });
      c->camera.dropSession();  // the session is lost: -3013 on the command channel's thread
    } else {
      g_listener.actInside("video", id, [id] { disconnectInside(id.c_str()); });
      ASSERT_EQ(c->q->startVideo(c->id(), 0, nullptr), 0);
      ASSERT_TRUE(c->camera.waitForRequest(0x2345));
      c->camera.sendVideo(2, 1, true, pattern(40, 1), 0);
    }
    if (!waitUntil([] { return g_disconnectInside != kNotReturned; })) {
      // The thread waits for itself holding the camera: whatever ends the camera would wait too.
      c->q = nullptr;
      // Leaked on purpose: the destructor of Connected and of its test camera could wait for the
      // stuck thread, and the test would hang instead of failing.
      c.release();
      FAIL() << "the disconnect made inside the callback never returned";
    }
    EXPECT_EQ(g_disconnectInside, 0);
    EXPECT_TRUE(waitUntil([&] { return !c->q->isConnected(c->id()); }));
    EXPECT_TRUE(waitUntil([&] { return c->camera.device().openSessions() == 0; }));

    // The actions run once and the next command uses recordCallback, so nothing disconnects the
    // camera again and the new connection can be checked from start to end.
    ASSERT_EQ(c->connect(), 0);
    ASSERT_EQ(c->q->request1300(c->id(), &recordCallback), 0);
    ASSERT_TRUE(waitForCallbacks(id, 1));
    EXPECT_EQ(c->q->disconnectCamera(c->id()), 0);
    EXPECT_FALSE(c->q->isConnected(c->id()));
    EXPECT_TRUE(waitUntil([&] { return c->camera.device().openSessions() == 0; }));  // the camera hears it later
  }
}

// The threads of this process that receive from cameras.
int receiveThreads() {
  // On Linux, /proc/self/task has one directory for each thread of the process, and its comm file
  // holds the thread's name and a newline, which the comparison includes. A thread that ends while
  // the list is read has no file left to open and is skipped. The result is -1 if the list cannot
  // be opened.
  int count = 0;
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return -1;
  while (dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    char name[64] = {};
    std::string path = std::string("/proc/self/task/") + entry->d_name + "/comm";
    if (FILE* file = std::fopen(path.c_str(), "r")) {
      if (std::fgets(name, sizeof name, file) && std::string(name) == "TNP_RECV_DATA\n") ++count;
      std::fclose(file);
    }
  }
  closedir(tasks);
  return count;
}

TEST(TNPHost, ATypeChangeOfAConnectedCameraClosesItsSessionAndItsReceiveThreads) {
  Connected c("TYPE-1");
  // Other cameras in this process may have receive threads too, so the checks count from this
  // number and not from zero.
  const int before = receiveThreads();
  ASSERT_EQ(c.connect(), 0);
  // A connected camera is served by six receive threads.
  ASSERT_TRUE(waitUntil([&] { return receiveThreads() == before + 6; }));

  c.q->registerCamera(c.id(), 1, "", "", false, c.camera.serverString().c_str(), "");
  // Checked without a wait: the threads must have ended by the time registerCamera returns,
  // whereas the camera side may notice the close later.
  EXPECT_EQ(receiveThreads(), before);
  EXPECT_FALSE(c.q->isConnected(c.id()));
  EXPECT_TRUE(waitUntil([&] { return c.camera.device().openSessions() == 0; }));
  EXPECT_EQ(c.q->disconnectCamera(c.id()), -10005);  // no engine serves type 1

  // Registering the type back to 0 gives the camera an engine again, and a new connection must
  // start a full set of six threads.
  c.q->registerCamera(c.id(), 0, "", "", false, c.camera.serverString().c_str(), "");
  ASSERT_EQ(c.connect(), 0);
  EXPECT_TRUE(waitUntil([&] { return receiveThreads() == before + 6; }));
}

TEST(TNPHost, ARequestLongerThanACommandCarriesIsRefusedAtOnce) {
  Connected c("LONG-1");
  ASSERT_EQ(c.connect(), 0);
  Bytes raw(70000, 0x5A);
  std::string text(65535, 'x');  // with its zero byte, one more than a request carries
  EXPECT_EQ(c.q->sendRawCommand(c.id(), raw.data(), 70000, &recordCallback), -10007);
  EXPECT_EQ(c.q->sendRawCommand(c.id(), raw.data(), 65536, &recordCallback), -10007);
  EXPECT_EQ(c.q->request1302(c.id(), text.c_str(), &recordCallback), -10007);
  // An unknown camera is reported as such even when the request is also too long, so the camera is
  // looked up before the length counts.
  EXPECT_EQ(c.q->sendRawCommand("LONG-NONE", raw.data(), 70000, &recordCallback), -10004);

  // The longest that fit go out whole.
  text.pop_back();
  ASSERT_EQ(c.q->request1302(c.id(), text.c_str(), &recordCallback), 0);
  ASSERT_EQ(c.q->sendRawCommand(c.id(), raw.data(), 65535, &recordCallback), 0);
  ASSERT_TRUE(c.camera.waitForRequest(0x4500));
  // A count of one proves that the refused call sent nothing. The raw command was issued after
  // this one, so waiting for it covers both.
  ASSERT_EQ(c.camera.requestsOf(0x1302).size(), 1u);
  EXPECT_EQ(c.camera.requestsOf(0x1302)[0].payload.size(), 65535u);
  ASSERT_EQ(c.camera.requestsOf(0x4500).size(), 1u);
  EXPECT_EQ(c.camera.requestsOf(0x4500)[0].payload, Bytes(raw.begin(), raw.begin() + 65535));
}

}  // namespace
}  // namespace quillon::test
