// The facade, the camera registry and threads, and the engine base logic, over a scripted engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "p2p/P2PCommand.h"
#include "p2p/QNCamera.h"
#include "p2p/QNSettings.h"
#include "p2p/QNThread.h"
#include "p2p/QuillonImpl.h"
#include "tests/p2p/FakeEngine.h"
#include "tests/p2p/RecordingListener.h"

namespace quillon::test {
namespace {

using namespace std::chrono_literals;

// Result callbacks are plain functions; they report into one shared log.
struct CallbackCall {
  char which;
  std::string cameraID;
  int result;
  std::vector<uint8_t> payload;
};
// Callbacks arrive on camera threads as well as on the test thread, so the shared log is touched
// only under this lock.
std::mutex g_callbackLock;
std::vector<CallbackCall> g_callbacks;

void record(char which, const char* id, int result, void* payload, int size) {
  std::lock_guard<std::mutex> guard(g_callbackLock);
  auto* bytes = static_cast<uint8_t*>(payload);
  // A null ID is logged as an empty string. A null payload becomes an empty vector whatever size
  // says, because the end pointer then adds 0. The bytes are copied, so the log stays valid after
  // the caller releases its buffer.
  g_callbacks.push_back({which, id ? id : "", result, std::vector<uint8_t>(bytes, bytes + (bytes ? size : 0))});
}
void callbackA(const char* id, int result, void* payload, int size) { record('A', id, result, payload, size); }
void callbackB(const char* id, int result, void* payload, int size) { record('B', id, result, payload, size); }
// Hands out a copy made under the lock, so a test can index it while camera threads go on
// appending.
std::vector<CallbackCall> callbacks() {
  std::lock_guard<std::mutex> guard(g_callbackLock);
  return g_callbacks;
}

// Polls about once a millisecond. The condition is tested before the clock, so one that already
// holds succeeds whatever the timeout, and the last sleep is still followed by one more test. The
// condition runs without a lock, so it has to take its own.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s) {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Lays the values out in the byte order of the host. Some expectations below spell the same words
// as single bytes, such as {1, 0, 0, 0} for 1, so the two forms agree on a little-endian host.
std::vector<uint8_t> words(std::initializer_list<uint32_t> values) {
  std::vector<uint8_t> bytes(values.size() * 4);
  size_t offset = 0;
  for (uint32_t v : values) {
    std::memcpy(bytes.data() + offset, &v, 4);
    offset += 4;
  }
  return bytes;
}

// Tests drive the facade in two ways. Calls on impl post most operations to the camera's thread,
// so their effects are read after drain or a wait. Calls on engine run the base logic on the test
// thread, so results can be checked at once. Both ways end in the event log of the fake engine and
// in the listener.
class FacadeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      // The log is global to the process, so calls left by an earlier test would otherwise be
      // counted in this one.
      std::lock_guard<std::mutex> guard(g_callbackLock);
      g_callbacks.clear();
    }
    impl = std::make_unique<QuillonImpl>(&createFakeEngine);
    // lastFakeEngine returns whatever the factory built most recently, so it has to be asked after
    // the facade is constructed and before another facade is.
    engine = lastFakeEngine();
    impl->setListener(&listener);
    impl->init();
  }

  // Registers through the public call and then looks the record up, so the result is null when
  // registration was refused. Calling it again with the same ID updates the existing record.
  std::shared_ptr<QNCamera> reg(const std::string& id, const char* password = "", int p2pType = 0) {
    impl->registerCamera(id.c_str(), p2pType, "", password, false, "server", nullptr);
    return impl->cameras().findCamera(id.c_str());
  }

  // Matches the whole "event:cameraID" string, so "connect:cam" does not count "connect:cam-1" or
  // "disconnect:cam".
  size_t count(const std::string& event) {
    auto all = engine->events();
    return static_cast<size_t>(std::count(all.begin(), all.end(), event));
  }

  // Returns once the camera thread has run everything posted to it before.
  void drain(const std::string& id) {
    // Uses stopAudio as a marker: messages of one camera run in order, so a new stop event means
    // the earlier ones are done. The count is compared with its old value because former drains
    // leave events too. The marker itself stays in the log, so tests that compare events must
    // expect it. A camera whose type has no engine records nothing and would run into the timeout.
    size_t before = count("stopAudio:" + id);
    ASSERT_EQ(impl->stopAudio(id.c_str()), 0);
    ASSERT_TRUE(waitUntil([&] { return count("stopAudio:" + id) > before; }));
  }

  // Connects directly on the engine, so the session is open on return and no message passes
  // through the camera's thread.
  std::shared_ptr<QNCamera> connected(const std::string& id, const char* password = "") {
    auto camera = reg(id, password);
    EXPECT_EQ(engine->connectCamera(camera.get(), false), 0);
    return camera;
  }

  // Members are destroyed in reverse order of declaration, so this has to stay above impl.
  RecordingListener listener;  // outlives the facade's threads
  std::unique_ptr<QuillonImpl> impl;
  // A plain pointer to the engine the facade uses; the fixture never deletes it.
  FakeEngine* engine = nullptr;
};

// ---- Registration and threads ----

TEST_F(FacadeTest, RegistrationAddsOnceAndUpdatesTheRecord) {
  auto first = reg("cam-1", "pw1");
  ASSERT_TRUE(first);
  // Kept to show below that a second registration leaves the same thread in place instead of
  // starting another.
  QNThreadWindows* thread = first->thread.get();
  ASSERT_TRUE(thread);
  EXPECT_TRUE(thread->isRunning());
  EXPECT_EQ(first->state, kStateRegistered);

  // Same ID with other values: the password, the wake-up flag and the key change in place, and the
  // pointer already held stays the current record.
  impl->registerCamera("cam-1", 0, "r", "pw2", true, nullptr, "key");
  auto again = impl->cameras().findCamera("cam-1");
  EXPECT_EQ(first, again);
  EXPECT_EQ(thread, again->thread.get());
  EXPECT_EQ(again->password(), "pw2");
  EXPECT_TRUE(again->wakeUp);
  auto* tnp = dynamic_cast<TNPCamera*>(again.get());
  ASSERT_TRUE(tnp);
  EXPECT_EQ(tnp->serverString(), "server");  // a null server string keeps the old one
  EXPECT_EQ(tnp->p2pKey(), "key");

  // The record keeps its class when the type changes; a null ID or password registers nothing.
  impl->registerCamera("cam-1", 1, "", "", false, nullptr, nullptr);
  EXPECT_TRUE(dynamic_cast<TNPCamera*>(impl->cameras().findCamera("cam-1").get()));
  impl->registerCamera(nullptr, 0, "", "", false, nullptr, nullptr);
  impl->registerCamera("cam-2", 0, "", nullptr, false, nullptr, nullptr);
  EXPECT_FALSE(impl->cameras().findCamera("cam-2"));
  // The count also covers the null ID, which could not be looked up: only cam-1 is registered.
  EXPECT_EQ(impl->cameras().allCameras().size(), 1u);
}

TEST_F(FacadeTest, EachCameraRunsItsMessagesInOrderOnItsOwnThread) {
  reg("cam-a");
  reg("cam-b");
  // Messages for both cameras are posted before either is drained, so the two threads may overlap
  // and only the order within one camera can be checked.
  for (const char* id : {"cam-a", "cam-b"}) {
    ASSERT_EQ(impl->connectCamera(id, false), 0);
    ASSERT_EQ(impl->startAudio(id, nullptr), 0);
    ASSERT_EQ(impl->request1308(id), 0);
    ASSERT_EQ(impl->startVideo(id, 0, nullptr), 0);
  }
  drain("cam-a");
  drain("cam-b");

  std::vector<std::string> ofA;
  for (auto& e : engine->events())
    if (e.ends_with(":cam-a")) ofA.push_back(e);
  // The connect shows up once, so the later messages used the session it opened. The last two
  // entries come from drain: the stop call and the command it sends for the audio that was on.
  EXPECT_EQ(ofA, (std::vector<std::string>{"connect:cam-a", "0x300:cam-a", "0x1308:cam-a", "startVideo:cam-a",
                                           "stopAudio:cam-a", "0x301:cam-a"}));

  std::map<std::string, std::set<std::thread::id>> threadsOf;
  // A set keeps one entry per distinct thread, so a size of 1 means that every recorded call for
  // that camera ran on the same thread.
  for (auto& [id, thread] : engine->threads()) threadsOf[id].insert(thread);
  ASSERT_EQ(threadsOf["cam-a"].size(), 1u);
  ASSERT_EQ(threadsOf["cam-b"].size(), 1u);
  EXPECT_NE(*threadsOf["cam-a"].begin(), *threadsOf["cam-b"].begin());
  EXPECT_EQ(threadsOf["cam-a"].count(std::this_thread::get_id()), 0u);
}

// ---- Argument checks ----

TEST_F(FacadeTest, OperationsCheckTheCameraIDBeforeAnythingElse) {
  reg("known");
  // The fake factory returns an engine for type 0 only, so this camera is registered but has no
  // engine behind it.
  reg("other-kind", "", 1);
  using Op = std::function<int(const char*)>;
  // The operations that take a callback get callbackA, so a call that was wrongly accepted could
  // show up in the callback log as well as in its return value.
  const std::vector<std::pair<const char*, Op>> ops = {
      {"connectCamera", [&](const char* id) { return impl->connectCamera(id, false); }},
      {"disconnectCamera", [&](const char* id) { return impl->disconnectCamera(id); }},
      {"startVideoAt", [&](const char* id) { return impl->startVideoAt(id, 5, 0, callbackA); }},
      {"stopVideo", [&](const char* id) { return impl->stopVideo(id); }},
      {"startAudio", [&](const char* id) { return impl->startAudio(id, callbackA); }},
      {"stopAudio", [&](const char* id) { return impl->stopAudio(id); }},
      {"startTalk", [&](const char* id) { return impl->startTalk(id, 1, 0, callbackA); }},
      {"stopTalk", [&](const char* id) { return impl->stopTalk(id); }},
      {"request1300", [&](const char* id) { return impl->request1300(id, callbackA); }},
      {"switchStream", [&](const char* id) { return impl->switchStream(id, 1, callbackA); }},
      {"request1302", [&](const char* id) { return impl->request1302(id, "t", callbackA); }},
      {"request4014", [&](const char* id) { return impl->request4014(id); }},
      {"sendRawCommand", [&](const char* id) { return impl->sendRawCommand(id, "ab", 2, callbackA); }},
  };
  for (auto& [name, op] : ops) {
    EXPECT_EQ(op(nullptr), kQNInvalidArgument) << name;
    EXPECT_EQ(op(""), kQNInvalidArgument) << name;
    // An ID that is present but not registered gets its own code, distinct from the one for a null
    // or empty ID.
    EXPECT_EQ(op("unknown"), kQNNotRegistered) << name;
  }
  EXPECT_EQ(impl->unsupportedA("known", 1, callbackA), kQNNotSupported);
  // The answer is the same for a null ID, so these two operations reply before they look at the
  // camera.
  EXPECT_EQ(impl->unsupportedB(nullptr, 0, nullptr), kQNNotSupported);
  // Disconnecting needs the engine during the call itself, so the missing engine is reported here.
  // Posted operations return 0 for such a camera, as the next test shows.
  EXPECT_EQ(impl->disconnectCamera("other-kind"), kQNNoEngine);
  EXPECT_FALSE(impl->isConnected(nullptr));
  EXPECT_FALSE(impl->isConnected("unknown"));
  EXPECT_FALSE(impl->isConnected("other-kind"));
  EXPECT_FALSE(impl->isConnected("known"));
  drain("known");
  EXPECT_TRUE(callbacks().empty());  // nothing was posted by a failed check
  // The one event is the marker that drain posted.
  EXPECT_EQ(engine->events().size(), 1u);
}

TEST_F(FacadeTest, CameraWithoutEngineTakesMessagesAndRunsNothing) {
  reg("inert", "", 1);
  reg("live");
  // A result of 0 means only that the message was accepted. The missing engine matters later, when
  // the camera's thread takes the message, and then neither the callback nor the listener hears of
  // it.
  ASSERT_EQ(impl->startAudio("inert", callbackA), 0);
  ASSERT_EQ(impl->connectCamera("inert", true), 0);
  ASSERT_EQ(impl->startAudio("live", callbackA), 0);
  drain("live");
  std::this_thread::sleep_for(50ms);  // the inert camera's thread had as long as the other one
  auto calls = callbacks();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].cameraID, "live");
  EXPECT_TRUE(listener.of("connect", "inert").empty());
}

// ---- Connect ----

TEST_F(FacadeTest, ConnectReportsTheModeOnceAndSaysWhenNoAttemptWasMade) {
  reg("cam");
  ASSERT_EQ(impl->connectCamera("cam", false), 0);
  ASSERT_TRUE(listener.waitForCount("connect", "cam", 1));
  // The camera is already connected, so this reports success to the listener without calling the
  // engine again. The attempted flag tells the two cases apart, and the count of connect events
  // stays at 1.
  ASSERT_EQ(impl->connectCamera("cam", false), 0);
  ASSERT_TRUE(listener.waitForCount("connect", "cam", 2));
  auto results = listener.of("connect", "cam");
  EXPECT_EQ(results[0].value, 0);
  EXPECT_TRUE(results[0].attempted);
  EXPECT_EQ(results[1].value, 0);
  EXPECT_FALSE(results[1].attempted);
  EXPECT_EQ(count("connect:cam"), 1u);
  EXPECT_TRUE(impl->isConnected("cam"));

  std::vector<int> states;
  for (auto& e : listener.of("state", "cam")) states.push_back(e.value);
  // These are the three states the fake engine reports, in this order, while a connect succeeds.
  EXPECT_EQ(states, (std::vector<int>{30, 50, 80}));  // no video start: nothing deferred
  EXPECT_EQ(engine->openSessionCount(), 1);
  EXPECT_EQ(impl->disconnectCamera("cam"), 0);
  // Read without waiting, because the disconnect has finished by the time the facade call returns.
  EXPECT_EQ(engine->openSessionCount(), 0);
  EXPECT_FALSE(impl->isConnected("cam"));
}

TEST_F(FacadeTest, SessionLimitRefusesUnforcedConnectsAndReleasesIdleSessionsAfterAForcedOne) {
  std::vector<std::shared_ptr<QNCamera>> cameras;
  char id[16];
  for (int i = 0; i < 257; ++i) {
    std::snprintf(id, sizeof id, "c%03d", i);
    cameras.push_back(reg(id));
  }
  // The limit looks at the sessions open before the connect. Camera 255 sees 255 and passes;
  // camera 256 would see 256 and is refused unless forced.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(engine->connectCamera(cameras[i].get(), false), 0) << i;
  // Set by hand, because no video is started here. It makes c000 busy, so the release further down
  // has to pass over it and take c001.
  cameras[0]->setFlags(kFlagVideoOn);  // busy cameras keep their sessions
  EXPECT_EQ(engine->openSessionCount(), 256);  // the 256th was allowed with 255 open

  EXPECT_EQ(engine->connectCamera(cameras[256].get(), false), kQNTooManySessions);
  auto refused = listener.of("connect", "c256");
  ASSERT_EQ(refused.size(), 1u);
  // A refusal reaches the listener as a connect result like any other, although the engine was
  // never asked to connect.
  EXPECT_EQ(refused[0].value, kQNTooManySessions);
  EXPECT_EQ(count("connect:c256"), 0u);

  EXPECT_EQ(engine->connectCamera(cameras[256].get(), true), 0);
  // The forced connect brings the count to 257, and one idle session is then released to return to
  // 256. The release runs in the background, so the test has to wait for it.
  ASSERT_TRUE(waitUntil([&] { return count("disconnect:c001") == 1 && engine->openSessionCount() == 256; }));
  EXPECT_EQ(count("disconnect:c000"), 0u);
  auto calls = engine->tooManyCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].cameraID, "c256");
  EXPECT_EQ(calls[0].count, 1);
  EXPECT_TRUE(calls[0].asynchronous);
}

TEST_F(FacadeTest, FullSessionTableReleasesIdleSessionsAndRetriesOnce) {
  auto idle = connected("idle");
  auto camera = reg("cam");
  // One result for the first attempt and one for the retry. With a single entry the retry would
  // find the script empty and succeed.
  engine->scriptConnects({kPPPPSessionTableFull, kPPPPSessionTableFull});
  EXPECT_EQ(engine->connectCamera(camera.get(), false), kPPPPSessionTableFull);

  auto calls = engine->tooManyCalls();
  // The first call asks for 3 sessions and finishes before the retry; the second follows the
  // failed retry and runs in the background. The 3 is an upper bound, since just one idle camera
  // exists here.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].count, 3);
  EXPECT_FALSE(calls[0].asynchronous);
  EXPECT_EQ(calls[1].count, 3);
  EXPECT_TRUE(calls[1].asynchronous);
  // The idle camera was released on this thread, between the two attempts.
  auto events = engine->events();
  // Gives the position of the first match, so for connect:cam it finds the first attempt and not
  // the retry.
  auto at = [&](const std::string& e) { return std::find(events.begin(), events.end(), e) - events.begin(); };
  EXPECT_LT(at("connect:cam"), at("disconnect:idle"));
  EXPECT_EQ(count("connect:cam"), 2u);
  // Something was recorded after the release. With two connects of cam in the log and the first
  // one before the release, this places the retry behind it.
  EXPECT_LT(at("disconnect:idle"), static_cast<long>(events.size()) - 1);
  EXPECT_EQ(listener.of("connect", "cam").back().value, kPPPPSessionTableFull);
  EXPECT_EQ(engine->openSessionCount(), 0);
}

TEST_F(FacadeTest, SessionThatFailsItsCheckIsCountedOffOnce) {
  auto other = connected("other");
  auto camera = reg("cam");
  engine->scriptConnects({FakeEngine::kSessionThenFail});
  EXPECT_GT(0, engine->connectCamera(camera.get(), false));
  // The fake closes the session itself before it returns the failure. If the failure path counted
  // it off again, the result would be 0 although the other camera is still connected.
  EXPECT_EQ(engine->openSessionCount(), 1);
  EXPECT_EQ(camera->state, kStateRegistered);

  ASSERT_EQ(impl->disconnectCamera("other"), 0);
  // The same failure with no other session open, where counting off twice could push the count
  // below zero.
  engine->scriptConnects({FakeEngine::kSessionThenFail});
  EXPECT_GT(0, engine->connectCamera(camera.get(), false));
  EXPECT_EQ(engine->openSessionCount(), 0);
}

TEST_F(FacadeTest, ConnectStartsAStoppedEngineFirst) {
  impl->uninit();
  EXPECT_FALSE(engine->isStarted());
  // Taken after uninit, because the engine may have been started before. Only the one start made
  // by the connect should be added.
  int before = engine->starts();
  connected("cam");
  EXPECT_EQ(before + 1, engine->starts());
  EXPECT_TRUE(engine->isStarted());
}

// ---- Video, audio and talk ----

TEST_F(FacadeTest, StopVideoSendsOnlyTheVideoStopAndClearsEveryFlag) {
  auto camera = connected("cam");
  ASSERT_EQ(engine->startVideo(camera.get(), 0, 0), 0);
  ASSERT_EQ(engine->startAudio(camera.get()), 0);
  EXPECT_EQ(camera->state, kStateVideoStarted);
  // Everything sent after this point belongs to the stop. Audio is still on, so a separate audio
  // stop would show as a second command.
  size_t sentBefore = engine->sent().size();
  EXPECT_EQ(engine->stopVideo(camera.get()), 0);
  auto sent = engine->sent();
  ASSERT_EQ(sentBefore + 1, sent.size());
  EXPECT_EQ(sent.back().commandType, kReqStopVideo);
  EXPECT_EQ(std::vector<uint8_t>(8, 0), sent.back().payload);
  // The audio flag goes too, although only the video stop was sent. The state falls back to
  // receiving, so the session remains open.
  EXPECT_EQ(camera->cameraFlags, 0);
  EXPECT_EQ(camera->state, kStateReceiving);
}

TEST_F(FacadeTest, StreamTypeFollowsTheRelayPolicyUnlessKept) {
  auto camera = connected("cam");
  // Set by hand, since the fake engine reports no connect mode.
  camera->connectMode = 1;  // relayed
  RelayStreamPolicy policy{};
  policy.defaultPercent = 100;
  impl->setRelayStreamPolicy(&policy);

  camera->streamType = 1;
  // The keep value leaves the 1 set above alone, even for a relayed camera, and nothing is
  // reported.
  ASSERT_EQ(engine->startVideo(camera.get(), 0, kKeepStreamType), 0);
  EXPECT_EQ(camera->streamType, 1);
  EXPECT_TRUE(listener.of("downgrade", "cam").empty());

  // Type 1 is requested, but the policy turns it into 2 and the listener gets one downgrade
  // report.
  ASSERT_EQ(engine->startVideo(camera.get(), 0, 1), 0);
  EXPECT_EQ(camera->streamType, 2);
  EXPECT_EQ(listener.of("downgrade", "cam").size(), 1u);

  camera->connectMode = 0;  // direct cameras are never moved
  ASSERT_EQ(engine->startVideo(camera.get(), 0, 1), 0);
  EXPECT_EQ(camera->streamType, 1);
}

TEST_F(FacadeTest, LiveStartDuringPlaybackStopsThePlaybackFirst) {
  // The password decides which playback stop is sent: 0x31a without one and 0x31ae with one.
  for (const char* password : {"", "secret"}) {
    std::string id = std::string("cam-") + (*password ? "pw" : "open");
    auto camera = connected(id, password);
    // A start time other than 0 asks for playback; the 0 in the next start asks for live video.
    ASSERT_EQ(engine->startVideo(camera.get(), 1700000000, 0), 0);
    EXPECT_TRUE(camera->hasFlags(kFlagPlayback));
    ASSERT_EQ(engine->startVideo(camera.get(), 0, 0), 0);
    EXPECT_FALSE(camera->hasFlags(kFlagPlayback));

    std::vector<std::string> mine;
    for (auto& e : engine->events())
      if (e.ends_with(":" + id) && e.rfind("connect", 0) != 0) mine.push_back(e);
    std::string stop = *password ? "0x31ae:" + id : "0x31a:" + id;
    EXPECT_EQ(mine, (std::vector<std::string>{"startVideo:" + id, stop, "startVideo:" + id}));
    auto sent = engine->sent().back();
    // The fake records a video start as an event but not as a sent command, so the last command
    // here is the playback stop. Its six words are the same with and without a password.
    EXPECT_EQ(words({0, 1, 0, 0, 0, 0}), sent.payload);
  }
}

TEST_F(FacadeTest, TalkGoesToTheTalkCameraWithItsPrefixAndCounter) {
  connected("cam");
  ASSERT_EQ(impl->startTalk("cam", 2, 77, callbackA), 0);
  // The talk camera is set when the message runs on the camera's thread, so it is valid to look at
  // only after this.
  drain("cam");
  EXPECT_EQ(impl->cameras().findCamera("cam").get(), impl->talkCamera());
  auto sent = engine->sent();
  auto start = std::find_if(sent.begin(), sent.end(), [](auto& c) { return c.commandType == kReqStartTalk; });
  ASSERT_NE(sent.end(), start);
  // The request carries the third-to-last argument alone: 2 appears as a single word, and 77 is
  // not part of the payload.
  EXPECT_EQ(words({2}), start->payload);

  const uint8_t audio[] = {0xAA, 0xBB};
  // The last argument picks the frame form. With true, eight bytes starting with 0x09 go in front
  // of the audio, so 2 bytes become 10; with false, the bytes are sent unchanged. The frame
  // information differs in its flags as well.
  impl->sendTalkAudio(audio, 2, true);
  impl->sendTalkAudio(audio, 2, false);
  auto frames = engine->talkFrames();
  auto infos = engine->talkInfos();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0], (std::vector<uint8_t>{0x09, 0, 0, 0, 0, 0, 0, 0, 0xAA, 0xBB}));
  EXPECT_EQ(frames[1], (std::vector<uint8_t>{0xAA, 0xBB}));
  EXPECT_EQ(infos[0].codec_id, 0x8F);
  EXPECT_EQ(infos[0].flags, 0x11);
  EXPECT_EQ(infos[1].flags, 0x02);
  EXPECT_EQ(infos[0].seqNumber, 0);
  // Both forms share one counter, so the second frame gets 1 although it is the first of its kind.
  EXPECT_EQ(infos[1].seqNumber, 1);
  EXPECT_EQ(infos[1].timestamp, 20u);

  ASSERT_EQ(impl->stopTalk("cam"), 0);
  drain("cam");
  EXPECT_EQ(impl->talkCamera(), nullptr);
  // With no talk camera the audio is dropped, so the number of frames stays at 2.
  impl->sendTalkAudio(audio, 2, true);
  EXPECT_EQ(engine->talkFrames().size(), 2u);
}

// ---- Commands and callbacks ----

TEST_F(FacadeTest, CommandOperationsBuildTheirRequests) {
  auto camera = connected("cam");
  // The two counts differ so that a payload shows which one it used: 1337 carries the 5 and
  // switchStream the 4.
  camera->nextSessionCount = 5;
  camera->curSessionCount = 4;
  struct Case {
    const char* name;
    std::function<int()> op;
    int request;
    std::vector<uint8_t> payload;
  };
  // The odd arguments show how values are narrowed. For 1304, 0x101 keeps its low byte 1 and is
  // then inverted to 0; for 131F, 0x1FE becomes 0xFE; for 132D, 5 becomes a flag of 1. The 64-bit
  // value in 1325 is split with the low word first, giving 2 and then 1.
  const Case cases[] = {
      {"1304 one", [&] { return impl->request1304("cam", 1, callbackA); }, 0x1304, words({0})},
      {"1304 zero", [&] { return impl->request1304("cam", 0, callbackA); }, 0x1304, words({1})},
      {"1304 low byte", [&] { return impl->request1304("cam", 0x101, callbackA); }, 0x1304, words({0})},
      {"131F", [&] { return impl->request131F("cam", 0x1FE, callbackA); }, 0x131F, words({0xFE})},
      {"132D flag", [&] { return impl->request132D("cam", 5, callbackA); }, 0x132D, {1, 0, 0, 0}},
      {"1329", [&] { return impl->request1329("cam", 1, callbackA); }, 0x1329, {1, 0, 0, 0}},
      {"1321", [&] { return impl->request1321("cam", 9, 1, 2, callbackA); }, 0x1321,
       words({9, 0, 0, 0, 0, 0, 0, 0})},
      {"1325", [&] { return impl->request1325("cam", 0x1FF, 7, (1ull << 32) | 2, 3, callbackA); }, 0x1325,
       words({0xFF, 7, 2, 1, 3, 0})},
      {"132B", [&] { return impl->request132B("cam", 1, 2, 6, 1ull << 32, callbackA); }, 0x132B,
       words({1, 2, 5, 6, 0, 0, 1})},
      {"1337", [&] { return impl->request1337("cam", 3, callbackA); }, 0x1337, words({3, 5})},
      {"switchStream", [&] { return impl->switchStream("cam", 1, callbackA); }, 0x1311, words({1, 4})},
      {"1302", [&] { return impl->request1302("cam", "abc", callbackA); }, 0x1302, {'a', 'b', 'c', 0}},
      {"2347", [&] { return impl->requestVideoRecords("cam", callbackA); }, 0x2347, {}},
      {"4015", [&] { return impl->request4015("cam", 1, 2); }, 0x4015, words({1, 2})},
      {"raw", [&] { return impl->sendRawCommand("cam", "\x01\x02\x03", 3, callbackA); }, 0x4500, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.op(), 0) << c.name;
    // Each case is run to its end before the next, so the last command sent is the one it built.
    drain("cam");
    auto sent = engine->sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(c.request, sent.back().commandType) << c.name;
    EXPECT_EQ(c.payload, sent.back().payload) << c.name;
  }
}

TEST_F(FacadeTest, ResponseCallbacksAreSharedAndTheLastRegisteredWins) {
  connected("cam-1");
  connected("cam-2");
  ASSERT_EQ(impl->request1300("cam-1", callbackA), 0);
  // Replaces callbackA for both cameras, because the callback is kept for the response number
  // 0x1301 and not for each camera.
  ASSERT_EQ(impl->request1300("cam-2", callbackB), 0);
  ASSERT_EQ(impl->request4012("cam-1", 1, 2), 0);  // no response number: registers nothing
  drain("cam-1");
  drain("cam-2");

  uint8_t answer[] = {7, 8};
  for (const char* id : {"cam-1", "cam-2"}) {
    P2PCommand* response = P2PCommand::createFrom(0x1301, answer, 2);
    impl->onCommandResponse(impl->cameras().findCamera(id).get(), response, kQNCameraRefused);
    // The test created the command and gives up its own reference here. The callback log has
    // already copied the payload.
    response->release();
  }
  // No request in this test registered a callback for 0x4013, so the log must still hold two calls
  // afterwards.
  P2PCommand* unrelated = P2PCommand::create(0x4013, 0);
  impl->onCommandResponse(impl->cameras().findCamera("cam-1").get(), unrelated, 0);
  unrelated->release();

  auto calls = callbacks();
  ASSERT_EQ(calls.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(calls[i].which, 'B');
    EXPECT_EQ(calls[i].result, kQNCameraRefused);
    EXPECT_EQ(calls[i].payload, (std::vector<uint8_t>{7, 8}));
  }
  EXPECT_EQ(calls[0].cameraID, "cam-1");
}

TEST_F(FacadeTest, MessageCallbacksReportTheEngineResultLastOneWins) {
  auto one = connected("cam-1");
  auto two = connected("cam-2");
  ASSERT_EQ(impl->startAudio("cam-1", callbackA), 0);
  drain("cam-1");
  ASSERT_EQ(impl->startAudio("cam-2", callbackB), 0);
  drain("cam-2");
  // Run directly on the test thread. cam-1 was started with callbackA, but callbackB was
  // registered later for the same kind of message, so B gets the report, with cam-1 as its camera.
  impl->processMessage(one.get(), new QNMessage(kMsgStartAudio));

  auto calls = callbacks();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].which, 'A');
  EXPECT_EQ(calls[1].which, 'B');
  EXPECT_EQ(calls[2].which, 'B');
  EXPECT_EQ(calls[2].cameraID, "cam-1");
  EXPECT_EQ(calls[2].result, 0);
  EXPECT_TRUE(calls[2].payload.empty());
}

// ---- Camera-state timer ----

TEST_F(FacadeTest, StatesAfterAVideoStartAreReportedOnceASecondLaterAndTheFirstFrameNever) {
  reg("quiet");
  reg("streaming");
  // There is no connect before this: the video start opens the session itself, and the states of
  // that connect are held back too.
  ASSERT_EQ(impl->startVideo("quiet", 0, callbackA), 0);
  ASSERT_EQ(impl->startVideo("streaming", 0, callbackA), 0);
  drain("quiet");
  drain("streaming");
  auto streaming = impl->cameras().findCamera("streaming");
  QNFrameInfo info;
  info.flags = 1;
  info.seqNumber = 1;
  const uint8_t bytes[] = {1, 2, 3};
  // The frame has to arrive before the timer runs out. It moves the camera to the first-frame
  // state, which is why nothing is reported for it later.
  engine->makeVideoFrame(streaming.get(), bytes, 3, info, 0);
  EXPECT_EQ(streaming->state, kStateFirstFrame);
  EXPECT_TRUE(listener.of("state", "quiet").empty());  // 30, 50, 80 and 90 wait for the timer

  ASSERT_TRUE(listener.waitForCount("state", "quiet", 1, 5s));
  std::this_thread::sleep_for(100ms);  // a window for a wrong second report to show
  auto quiet = listener.of("state", "quiet");
  ASSERT_EQ(quiet.size(), 1u);
  // Only the latest state is reported: the four held back collapse into the last one, 90.
  EXPECT_EQ(quiet[0].value, kStateVideoStarted);
  EXPECT_TRUE(listener.of("state", "streaming").empty());
  EXPECT_EQ(listener.of("video", "streaming").size(), 1u);

  // With the timer spent, reports pass straight through again.
  impl->onCameraState(impl->cameras().findCamera("quiet").get(), kStateConnecting);
  EXPECT_EQ(listener.of("state", "quiet").size(), 2u);
}

// ---- Settings ----

TEST(QNSettings, ConnectKeyComesFromTheEnvironmentElseTheBuiltInValue) {
  // Cleared first, so that a value in the environment of the test run cannot decide the result.
  unsetenv("QUILLON_P2P_KEY");
  EXPECT_EQ(defaultConnectKey().size(), 20u);
  setenv("QUILLON_P2P_KEY", "fromEnvironment", 1);
  EXPECT_EQ(defaultConnectKey(), "fromEnvironment");
  // The environment belongs to the whole process, so a value left here would reach tests that run
  // later.
  unsetenv("QUILLON_P2P_KEY");
  EXPECT_EQ(settingValue("noSuchSetting", "QUILLON_NO_SUCH_SETTING", "builtin"), "builtin");
}

}  // namespace
}  // namespace quillon::test
