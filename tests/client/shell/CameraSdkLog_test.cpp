// The camera layer's log in the program's event log: each login has its own budget of lines per minute and the
// lines it skipped are counted in its next entry; past the bound of logins counted at once the rest share one
// budget; and the route writes the layer's lines, made valid UTF-8, as "camsdk" entries.
#include "client/shell/CameraSdkLog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "client/SystemSettings.h"
#include "client/shell/CameraSdk.h"
#include "core/WriteLog.h"
#include "platform/camsdk/SdkLog.h"

namespace {

TEST(SdkLogLimiter, EachLoginHasItsOwnBudgetAndItsSkippedLinesAreCounted) {
  CSdkLogLimiter limiter(3, 1000, 2);
  struct Step {
    long long source;
    uint64_t nowMs;
    bool admitted;
    int64_t skipped;  // reported with an admitted line
  } steps[] = {
      {7, 0, true, 0},     {7, 10, true, 0},     {7, 20, true, 0},
      {7, 30, false, 0},   {7, 999, false, 0},   // the budget of login 7 is spent for this minute
      {8, 40, true, 0},                          // login 8 has its own
      {9, 50, true, 0},    {10, 60, true, 0},    {11, 70, true, 0},
      {12, 80, false, 0},                        // 9 to 12: both windows still run, so they share one budget
      {7, 1000, true, 2},                        // a new minute: the two skipped lines are counted
      {7, 1001, true, 0},
      {13, 2100, true, 0},                       // ended windows make room again
      {13, 2101, true, 0}, {13, 2102, true, 0}, {13, 2103, false, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.source) + " at " + std::to_string(s.nowMs));
    int64_t skipped = -1;
    EXPECT_EQ(limiter.Admit(s.source, s.nowMs, &skipped), s.admitted);
    if (s.admitted) {
      EXPECT_EQ(skipped, s.skipped);
    }
  }
}

std::string ReadEventLogs() {
  std::string all;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("jslog", error)) {
    std::ifstream file(entry.path());
    std::stringstream text;
    text << file.rdbuf();
    all += text.str();
  }
  return all;
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(CameraSdkLog, TheLayersLinesReachTheEventLogWithinTheirBudget) {
  RouteCameraSdkLog();
  const std::string mark = "route-" + std::to_string(::getpid());
  camsdk::LogFor(424242, 1, "login 424242: %s reply answers no request; dropped", mark.c_str());
  camsdk::LogFor(424242, 1, "login 424242: %s name \xD5\xC5\xE4", mark.c_str());
  for (int i = 0; i < 100; ++i) camsdk::LogFor(535353, 1, "login 535353: %s flood %d", mark.c_str(), i);
  UnrouteCameraSdkLog();
  camsdk::LogFor(424242, 1, "login 424242: %s after the route", mark.c_str());
  g_WriteLog.Flush();

  const std::string log = ReadEventLogs();
  EXPECT_EQ(Occurrences(log, mark + " reply answers no request"), 1u);
  EXPECT_NE(log.find("\"ac\":\"camsdk\""), std::string::npos);
  EXPECT_NE(log.find("\"login\":424242"), std::string::npos);
  EXPECT_EQ(Occurrences(log, mark + " name \\ufffd\\ufffd\\ufffd\""), 1u) << "made valid, then escaped";
  EXPECT_EQ(Occurrences(log, mark + " flood"), static_cast<size_t>(kSdkLogLinesPerMinute));
  EXPECT_EQ(Occurrences(log, mark + " after the route"), 0u);
}

// The SDK calls of the start and the release do nothing here: only the routing of the layer's log is watched.
class QuietSdk : public CCameraSdk {
 public:
  LONG PlayerInit() override { return 0; }
  LONG NetInit() override { return 0; }
  LONG TpsInit() override { return 0; }
  LONG EnableHWDecoder(LONG, LONG) override { return 0; }
  LONG EnableDirectShow(LONG, LONG) override { return 0; }
  LONG SetAutoReconnect(LONGLONG, LONG) override { return 0; }
  LONG SetStatusEventCallBack(fStatusEventCallBack, void*) override { return 0; }
  LONG SetAUXResponseCallBack(fAUXResponseCallBack, void*) override { return 0; }
  LONG SetSearchStatusCallBack(fSearchStatusCallBack, void*) override { return 0; }
  LONG PlayerRelease() override { return 0; }
  LONG TpsReleaseAll() override { return 0; }
  LONG NetCleanup() override { return 0; }
};

// Through the program's own start: the start-up routes the layer's lines to the event log, the release ends it.
TEST(CameraSdkLog, TheProgramsStartRoutesTheLayersLinesAndItsReleaseEndsThat) {
  UnrouteCameraSdkLog();  // as a process has it before the start
  const std::string mark = "start-" + std::to_string(::getpid());
  QuietSdk sdk;
  StartCameraSdk(sdk, GetSystemSettings());
  camsdk::LogFor(434343, 1, "login 434343: %s after the start", mark.c_str());
  ReleaseCameraSdk(sdk);
  camsdk::LogFor(434343, 1, "login 434343: %s after the release", mark.c_str());
  g_WriteLog.Flush();

  const std::string log = ReadEventLogs();
  EXPECT_EQ(Occurrences(log, mark + " after the start"), 1u);
  EXPECT_EQ(Occurrences(log, mark + " after the release"), 0u);
}

}  // namespace
