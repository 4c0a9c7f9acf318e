/*
 * Sets up the SDK layer against a camera simulator for each test and takes it down again. SetUp
 * shortens the layer's timings, starts the simulator and registers static callbacks that carry the
 * test's Recorder as their user pointer; what they deliver is copied there for the test to wait
 * on. Log lines go to one process-wide list instead, because the log hook has no user pointer.
 * Waits are multiplied by TimeScale().
 */
#include "SdkFixture.h"

#include "tools/camsim/Pictures.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace camsdk::test {
namespace {

std::mutex g_logMutex;
std::condition_variable g_logChanged;
std::vector<std::string> g_log;

}  // namespace

void LogCapture::Hook(int level, long long, const char* text) {
  if (std::getenv("TELVANE_CAMSDK_LOG")) std::fprintf(stderr, "camsdk[%d] %s\n", level, text);
  {
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_log.emplace_back(text);
  }
  // Notified after the lock is released, so a woken waiter can take it at once.
  g_logChanged.notify_all();
}

void LogCapture::Clear() {
  std::lock_guard<std::mutex> lock(g_logMutex);
  g_log.clear();
}

bool LogCapture::Contains(const std::string& part) {
  std::lock_guard<std::mutex> lock(g_logMutex);
  for (const std::string& line : g_log)
    if (line.find(part) != std::string::npos) return true;
  return false;
}

int LogCapture::Count(const std::string& part) {
  std::lock_guard<std::mutex> lock(g_logMutex);
  int lines = 0;
  for (const std::string& line : g_log) lines += line.find(part) != std::string::npos ? 1 : 0;
  return lines;
}

// Searches everything logged since the last Clear, so a line that came before the call counts too.
bool LogCapture::WaitFor(const std::string& part, int timeoutMs) {
  std::unique_lock<std::mutex> lock(g_logMutex);
  return g_logChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs * TimeScale()), [&] {
    for (const std::string& line : g_log)
      if (line.find(part) != std::string::npos) return true;
    return false;
  });
}

// Sanitizer runs are several times slower; scripts/test sets TELVANE_TEST_TIME_SCALE for them so that the
// layer's time-outs and the tests' waits stretch with them (a starved thread must not look like a dead camera).
Probe ProbeFile(const std::string& path) {
  Probe p;
  const std::string command = "ffprobe -v error -show_entries stream=codec_type,codec_name,width,height"
                              ":format=duration -of default=nw=1 '" + path + "' 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  // The defaults stay: empty codec names and a duration of -1.
  if (pipe == nullptr) return p;
  char line[256];
  std::string name;
  while (std::fgets(line, sizeof line, pipe)) {
    std::string s(line);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    const auto eq = s.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = s.substr(0, eq), value = s.substr(eq + 1);
    // ffprobe prints a stream's codec_name before its codec_type, so the name is kept until the
    // type tells where it belongs.
    if (key == "codec_name") name = value;
    if (key == "codec_type") (value == "video" ? p.video : p.audio) = name;
    if (key == "width" && value != "N/A") p.width = std::atoi(value.c_str());
    if (key == "height" && value != "N/A") p.height = std::atoi(value.c_str());
    if (key == "duration" && value != "N/A") p.duration = std::atof(value.c_str());
  }
  ::pclose(pipe);
  return p;
}

int TimeScale() {
  const char* text = std::getenv("TELVANE_TEST_TIME_SCALE");
  const int scale = text ? std::atoi(text) : 1;
  // Text that is not a number reads as 0 and falls back to 1, as negative values do. A scale of 4
  // turns a 5000 ms wait into 20 seconds.
  return scale > 0 ? scale : 1;
}

void SdkTest::SetUp() {
  const int scale = TimeScale();
  Timings t;
  t.connectTimeoutMs = 1000 * scale;
  t.loginTimeoutMs = 1000 * scale;
  t.keepAliveMs = 200 * scale;
  // Leaves room for twelve keep-alive intervals of 200 ms; both stretch by the same factor, so the
  // ratio holds.
  t.deadTimeoutMs = 2500 * scale;
  t.reconnectMs = 100;
  t.searchIntervalMs = 100;
  t.udpAnswerMs = 1000 * scale;  // past the cameras' delay of a refused proof
  t.framesMissingMs = 1000 * scale;
  SetTimings(t);
  LogCapture::Clear();
  SetLogHook(&LogCapture::Hook);
  camsim::PictureFor(0);  // made once per process; not inside a test's time-outs
  sim_ = std::make_unique<camsim::Simulator>();
  // A failure here skips the test body, but TearDown still runs.
  ASSERT_TRUE(sim_->ok());
  // Needs the running simulator, which supplies the address to search.
  SetSearchTargets(sim_->searchTarget().c_str());
  ASSERT_TRUE(IP_NET_DVR_Init());
  IP_NET_DVR_SetAutoReconnect(0, 1);
  IP_NET_DVR_SetStatusEventCallBack(&OnStatus, &rec_);
  IP_NET_DVR_SetAUXResponseCallBack(&OnReply, &rec_);
  IP_NET_DVR_SetSearchStatusCallBack(&OnSearch, &rec_);
}

void SdkTest::TearDown() {
  // Comes first, while the cameras and rec_ still exist. The log hook goes last, so lines written
  // during the shutdown are still captured.
  IP_NET_DVR_Cleanup();
  IP_NET_DVR_SetTimeSync(0, 5, 60);
  sim_.reset();
  SetLogHook(nullptr);
}

LONG SdkTest::OnStatus(LONGLONG handle, LONG code, char* data, LONG length, void* user) {
  // Reads one byte past the given length, which the layer must provide as the terminator. The copy
  // below goes by length, so NULs inside the data survive.
  EXPECT_EQ(data[length], '\0') << "event data must be NUL-terminated";
  static_cast<Recorder*>(user)->Add(StatusEvent{handle, code, std::string(data, size_t(length))});
  return 0;
}

LONG SdkTest::OnReply(LONGLONG handle, DWORD value, char* data, LONG length, void* user) {
  EXPECT_EQ(data[length], '\0') << "reply text must be NUL-terminated";
  static_cast<Recorder*>(user)->Add(Reply{handle, value, std::string(data, size_t(length))});
  return 0;
}

LONG SdkTest::OnSearch(LONGLONG, LONG status, char* record, void* user) {
  // No length is passed, so the record is copied at its full fixed size, NULs included.
  static_cast<Recorder*>(user)->Add(SearchResult{status, std::string(record, sizeof(_IPC_SEARCH_RECORD))});
  return 0;
}

camsim::Camera* SdkTest::AddCamera(camsim::CameraConfig config) {
  camsim::Camera* camera = sim_->AddCamera(std::move(config));
  EXPECT_NE(camera, nullptr);
  return camera;
}

LONGLONG SdkTest::Login(camsim::Camera* camera, const char* user, const char* password) {
  return IP_NET_DVR_Login("127.0.0.1", camera->port(), user, password, 0);
}

LONGLONG SdkTest::LoginOk(camsim::Camera* camera) {
  const LONGLONG handle = Login(camera);
  // EXPECT and not ASSERT, because ASSERT can only be used in functions returning void. After a
  // failure the handle is still returned and the test goes on.
  EXPECT_NE(handle, 0);
  EXPECT_TRUE(rec_.WaitEvent(handle, IPC_EVENT_LOGIN_OK)) << "login did not succeed";
  return handle;
}

void SdkTest::SubscribeAll(LONGLONG handle, camsim::Camera* camera) {
  ASSERT_EQ(IP_NET_DVR_SetRecvIPCAlarmType(handle, 0, "IO_ALARM,MOTION_ALARM,AI_FACEDETECT_REPORT"), IPC_OK);
  ASSERT_EQ(IP_NET_DVR_SetRecvReportTypeList(handle, "0,1,2001,2,2002,3,2003,4,2004,5,2005"), IPC_OK);
  // Polls the camera itself, since accepted calls do not yet show that it has taken the
  // subscription.
  ASSERT_TRUE(Eventually([&] { return camera->Subscribed(5); }));
}

// The condition runs on the test's thread with no lock held, so it must do its own locking for
// shared state.
bool SdkTest::Eventually(const std::function<bool()>& condition, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs * TimeScale());
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // One last look, so a condition that came true during the final sleep still counts.
  return condition();
}

}  // namespace camsdk::test
