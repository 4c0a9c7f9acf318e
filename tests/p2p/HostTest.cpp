// A host's view of the library: loaded with dlopen, reached only through getQuillon. A test build of it, whose
// engine only opens and closes real sessions of the session library, runs against test cameras (the device side
// of that library) with its session table limited to two. The camera protocol is tested in TNPHostTest.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include "p2p/Quillon.h"
#include "platform/pppp/PPPP_Device.h"
#include "tests/p2p/RecordingListener.h"

namespace quillon::test {
namespace {

using namespace std::chrono_literals;

// Read by the session library of the test build when it is initialised.
const bool g_sessionLimit = [] { return setenv("TELVANE_PPPP_MAX_SESSIONS", "2", 1) == 0; }();

GetQuillonFunction load(const char* path) {
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);  // kept loaded: its threads live until the process ends
  EXPECT_TRUE(library) << dlerror();
  return library ? reinterpret_cast<GetQuillonFunction>(dlsym(library, "getQuillon")) : nullptr;
}

std::set<std::string> exportedSymbols(const char* path) {
  std::set<std::string> names;
  std::string command = std::string("nm -D --defined-only '") + path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return names;
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) {
    char address[64], type[8], name[400];
    if (std::sscanf(line, "%63s %7s %399s", address, type, name) == 3) names.insert(name);
  }
  pclose(pipe);
  return names;
}

RecordingListener g_listener;  // the first listener of every test, so it is the one the library keeps

Quillon* shipped() {
  static GetQuillonFunction get = load(QUILLON_LIBRARY);
  return get ? get(&g_listener) : nullptr;
}

Quillon* sessions() {
  static GetQuillonFunction get = load(QUILLON_SESSION_LIBRARY);
  static Quillon* quillon = [] {
    Quillon* q = get ? get(&g_listener) : nullptr;
    if (q) q->init();
    return q;
  }();
  return quillon;
}

// A test camera listening on loopback.
std::unique_ptr<pppp::Device> camera(const std::string& id, pppp::DeviceOptions options = {}) {
  auto device = std::make_unique<pppp::Device>(id, options);
  EXPECT_EQ(device->listen(), 0);
  return device;
}

void registerDevice(Quillon* q, const pppp::Device& device, const char* key) {
  q->registerCamera(device.cameraId().c_str(), 0, "", "", false, device.serverString().c_str(), key);
}

int lastConnect(const std::string& id) {
  auto results = g_listener.of("connect", id);
  return results.empty() ? 12345 : results.back().value;
}

TEST(Host, LibrariesExportOnlyGetQuillon) {
  EXPECT_EQ(std::set<std::string>{"getQuillon"}, exportedSymbols(QUILLON_LIBRARY));
  EXPECT_EQ(std::set<std::string>{"getQuillon"}, exportedSymbols(QUILLON_SESSION_LIBRARY));
}

TEST(Host, GetQuillonReturnsOneObjectAndKeepsTheFirstListener) {
  GetQuillonFunction get = load(QUILLON_LIBRARY);
  ASSERT_TRUE(get);
  Quillon* first = get(nullptr);
  ASSERT_TRUE(first);
  EXPECT_EQ(first, shipped());

  Quillon* q = sessions();
  ASSERT_TRUE(q);
  RecordingListener other;
  GetQuillonFunction getSessions = load(QUILLON_SESSION_LIBRARY);
  EXPECT_EQ(q, getSessions(&other));
  auto device = camera("KEEP-1");
  registerDevice(q, *device, "");
  ASSERT_EQ(q->connectCamera("KEEP-1", false), 0);
  ASSERT_TRUE(g_listener.waitForCount("connect", "KEEP-1", 1));
  EXPECT_TRUE(other.events().empty());
  EXPECT_EQ(q->disconnectCamera("KEEP-1"), 0);
}

TEST(Host, OperationsCheckTheirArguments) {
  Quillon* q = shipped();
  ASSERT_TRUE(q);
  q->registerCamera("ARGS-1", 0, "", "", false, nullptr, nullptr);
  EXPECT_EQ(q->connectCamera(nullptr, false), kQNInvalidArgument);
  EXPECT_EQ(q->connectCamera("", true), kQNInvalidArgument);
  EXPECT_EQ(q->connectCamera("ARGS-unknown", false), kQNNotRegistered);
  EXPECT_EQ(q->startVideo("", 0, nullptr), kQNInvalidArgument);
  EXPECT_EQ(q->startVideoAt("ARGS-unknown", 10, 0, nullptr), kQNNotRegistered);
  EXPECT_EQ(q->request1355("ARGS-unknown", nullptr), kQNNotRegistered);
  EXPECT_EQ(q->sendRawCommand(nullptr, "x", 1, nullptr), kQNInvalidArgument);
  EXPECT_EQ(q->unsupportedA("ARGS-1", 0, nullptr), kQNNotSupported);
  EXPECT_EQ(q->unsupportedB(nullptr, 7, nullptr), kQNNotSupported);
  // A known camera takes requests; its connect (no server string) fails on its own thread and is reported.
  EXPECT_EQ(q->connectCamera("ARGS-1", false), 0);
  EXPECT_EQ(q->request1300("ARGS-1", nullptr), 0);
  ASSERT_TRUE(g_listener.waitForCount("connect", "ARGS-1", 1));
  EXPECT_GT(0, lastConnect("ARGS-1"));
  EXPECT_EQ(q->disconnectCamera("ARGS-1"), 0);
  EXPECT_FALSE(q->isConnected("ARGS-1"));
  EXPECT_FALSE(q->isConnected(nullptr));
  q->reservedOperation();
  q->setLogLevel(3);
  q->setLogMask(0);
  q->setRelayStreamPolicy(nullptr);
}

TEST(Host, ConnectOpensASessionAndDisconnectClosesIt) {
  Quillon* q = sessions();
  ASSERT_TRUE(q);
  pppp::DeviceOptions options;
  options.key = "cam-key";
  options.mode = PPPP_MODE_RELAY;
  auto device = camera("CONN-1", options);
  registerDevice(q, *device, "cam-key");

  ASSERT_EQ(q->connectCamera("CONN-1", false), 0);
  ASSERT_TRUE(g_listener.waitForCount("connect", "CONN-1", 1));
  auto result = g_listener.of("connect", "CONN-1")[0];
  EXPECT_EQ(result.value, 1);  // relayed
  EXPECT_TRUE(result.attempted);
  EXPECT_NE(std::this_thread::get_id(), result.thread);
  auto session = device->accept(5000);
  ASSERT_TRUE(session);
  EXPECT_TRUE(q->isConnected("CONN-1"));
  std::vector<int> states;
  for (auto& e : g_listener.of("state", "CONN-1")) states.push_back(e.value);
  EXPECT_EQ(states, (std::vector<int>{30, 50, 80}));

  ASSERT_EQ(q->connectCamera("CONN-1", false), 0);
  ASSERT_TRUE(g_listener.waitForCount("connect", "CONN-1", 2));
  EXPECT_FALSE(g_listener.of("connect", "CONN-1")[1].attempted);

  EXPECT_EQ(q->disconnectCamera("CONN-1"), 0);
  EXPECT_FALSE(q->isConnected("CONN-1"));
  char byte;
  int32_t size = 1;
  EXPECT_GT(0, session->read(0, &byte, &size, 5000));  // the camera sees its session end
}

TEST(Host, RefusedKeyIsReportedAsTheConnectResult) {
  Quillon* q = sessions();
  ASSERT_TRUE(q);
  pppp::DeviceOptions options;
  options.key = "right";
  auto device = camera("KEY-1", options);
  registerDevice(q, *device, "wrong");
  ASSERT_EQ(q->connectCamera("KEY-1", false), 0);
  ASSERT_TRUE(g_listener.waitForCount("connect", "KEY-1", 1));
  EXPECT_EQ(lastConnect("KEY-1"), ERROR_PPPP_INVALID_KEY);
  std::vector<int> states;
  for (auto& e : g_listener.of("state", "KEY-1")) states.push_back(e.value);
  EXPECT_EQ(states, (std::vector<int>{30, 35}));
  EXPECT_FALSE(q->isConnected("KEY-1"));
}

TEST(Host, EachCameraHasItsOwnThread) {
  Quillon* q = sessions();
  ASSERT_TRUE(q);
  auto one = camera("THREAD-1");
  auto two = camera("THREAD-2");
  registerDevice(q, *one, "");
  registerDevice(q, *two, "");
  for (int round = 1; round <= 2; ++round) {
    ASSERT_EQ(q->connectCamera("THREAD-1", false), 0);
    ASSERT_EQ(q->connectCamera("THREAD-2", false), 0);
    ASSERT_TRUE(g_listener.waitForCount("connect", "THREAD-1", round));
    ASSERT_TRUE(g_listener.waitForCount("connect", "THREAD-2", round));
  }
  auto first = g_listener.of("connect", "THREAD-1");
  auto second = g_listener.of("connect", "THREAD-2");
  EXPECT_EQ(first[0].thread, first[1].thread);
  EXPECT_EQ(second[0].thread, second[1].thread);
  EXPECT_NE(first[0].thread, second[0].thread);
  EXPECT_EQ(q->disconnectCamera("THREAD-1"), 0);
  EXPECT_EQ(q->disconnectCamera("THREAD-2"), 0);
}

// The session table holds two: a third camera's connect releases the idle ones and succeeds on its retry; a
// camera that refuses for want of resources is reported after its one retry.
TEST(Host, FullSessionTableReleasesIdleCamerasAndRetries) {
  Quillon* q = sessions();
  ASSERT_TRUE(q);
  auto a = camera("LIMIT-A");
  auto b = camera("LIMIT-B");
  auto c = camera("LIMIT-C");
  for (auto* device : {a.get(), b.get(), c.get()}) registerDevice(q, *device, "");
  for (const char* id : {"LIMIT-A", "LIMIT-B"}) {
    ASSERT_EQ(q->connectCamera(id, false), 0);
    ASSERT_TRUE(g_listener.waitForCount("connect", id, 1));
    ASSERT_EQ(lastConnect(id), 0);
  }

  ASSERT_EQ(q->connectCamera("LIMIT-C", false), 0);
  ASSERT_TRUE(g_listener.waitForCount("connect", "LIMIT-C", 1));
  EXPECT_EQ(lastConnect("LIMIT-C"), 0);
  EXPECT_TRUE(q->isConnected("LIMIT-C"));
  EXPECT_FALSE(q->isConnected("LIMIT-A"));
  EXPECT_FALSE(q->isConnected("LIMIT-B"));

  pppp::DeviceOptions options;
  auto d = camera("LIMIT-D", options);
  d->refuseConnects(ERROR_PPPP_OUT_OF_RESOURCES);
  registerDevice(q, *d, "");
  ASSERT_EQ(q->connectCamera("LIMIT-D", false), 0);
  ASSERT_TRUE(g_listener.waitForCount("connect", "LIMIT-D", 1));
  EXPECT_EQ(lastConnect("LIMIT-D"), ERROR_PPPP_OUT_OF_RESOURCES);
  EXPECT_FALSE(q->isConnected("LIMIT-C"));  // released for the retry
}

}  // namespace
}  // namespace quillon::test
