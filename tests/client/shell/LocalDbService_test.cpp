// Starting the local database service on a scripted service manager: each case gives the states the service
// reports, one per status query, and pins the result, the log entries and the calls made.
#include "client/shell/LocalDbService.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

// Drives StartLocalDbService against an in-memory service manager, so no real service, process or
// waiting is involved. A test sets the public knobs and the state list of a ScriptedServices
// object, makes one call, then compares the result code with the recorded calls, log texts and
// sleeps. Handles are small made-up numbers that the fake hands out and never looks at again. The
// knobs have to be set before the call, because the fake consumes states and flips its internal
// flags while it runs.
SC_HANDLE FakeHandle(int n) { return reinterpret_cast<SC_HANDLE>(static_cast<intptr_t>(n)); }

class ScriptedServices : public CServiceApi {
 public:
  bool managerOpens = true;
  bool existsAtFirst = true;
  bool existsAfterInstall = true;
  bool queryWorks = true;
  bool startAccepted = true;
  // Must hold at least one state before a query that works, because Query reads front() without
  // checking for an empty list.
  std::deque<DWORD> states;   // one state per query; the last one repeats
  int stopAfterScCalls = -1;  // a stop request after this many "sc" commands (-1: never)

  std::vector<std::string> calls;
  std::vector<std::string> logs;  // "msg" or "msg/ret"
  std::vector<int> sleeps;

  SC_HANDLE OpenManager() override {
    calls.push_back("OpenSCManager");
    return managerOpens ? FakeHandle(1) : nullptr;
  }
  SC_HANDLE Open(SC_HANDLE, const wchar_t* name) override {
    calls.push_back("OpenService " + std::string(name, name + wcslen(name)));
    // The install command decides which knob counts: existsAtFirst answers until RunHidden has
    // run, existsAfterInstall from then on.
    return (installed ? existsAfterInstall : existsAtFirst) ? FakeHandle(2) : nullptr;
  }
  BOOL Query(SC_HANDLE, SERVICE_STATUS* status) override {
    calls.push_back("QueryServiceStatus");
    // A failing query returns before it touches the list, so it uses up no state and leaves the
    // caller's status unwritten.
    if (!queryWorks) return FALSE;
    *status = SERVICE_STATUS{};
    status->dwCurrentState = states.front();
    status->dwWaitHint = status->dwCurrentState == SERVICE_START_PENDING ? 2000 : 0;
    // The last state is kept, so {STOPPED, RUNNING} answers STOPPED once and RUNNING for every
    // later query, however often the code polls.
    if (states.size() > 1) states.pop_front();
    return TRUE;
  }
  BOOL Start(SC_HANDLE) override {
    calls.push_back("StartService");
    return startAccepted;
  }
  void Close(SC_HANDLE) override { calls.push_back("CloseServiceHandle"); }
  void RunHidden(const CString& line) override {
    // Set whatever the command line says and whether or not the install is meant to work; a failed
    // install is modelled by existsAfterInstall being false.
    installed = true;
    calls.push_back("run " + std::string(CStringA(line).GetString()));
  }
  void RunServiceControl(const CString& line) override {
    calls.push_back(std::string(CStringA(line).GetString()));
    ++scCalls;
  }
  bool Sleep(int ms) override {
    // The time is only recorded, so long waits cost the test nothing. The result is false once a
    // stop is requested, which tells the caller that its wait was cut short.
    sleeps.push_back(ms);
    return !StopRequested();
  }
  bool StopRequested() override { return stopAfterScCalls >= 0 && scCalls >= stopAfterScCalls; }
  void Log(Json::Value& entry, int level) override {
    EXPECT_EQ(level, 1);
    EXPECT_EQ(entry["svrname"].asString(), "zudevudidede");
    std::string text = entry["msg"].asString();
    // The suffix appears only if the entry carries a "ret" member, so "StartService fail" and
    // "StartService fail/-5" are different outcomes.
    if (entry.isMember("ret")) text += "/" + std::to_string(entry["ret"].asInt());
    logs.push_back(text);
  }

 private:
  bool installed = false;
  int scCalls = 0;
};

const CString kInstall = L"\"/opt/telvane/dataserver\\bin\\mysqld.exe\" install zudevudidede";

TEST(LocalDbServiceTest, StateSequences) {
  struct Case {
    const char* name;
    std::deque<DWORD> states;
    int expected;
    std::vector<std::string> logs;
    int starts;
  } cases[] = {
      {"running", {SERVICE_RUNNING}, kServiceRunning, {}, 0},
      {"start pending", {SERVICE_START_PENDING}, kServiceWaitFailed, {"StartService fail/-5"}, 0},
      {"paused", {SERVICE_PAUSED}, kServiceWaitFailed, {"StartService fail/-5"}, 0},
      {"stopped, pending, running",
       {SERVICE_STOPPED, SERVICE_START_PENDING, SERVICE_RUNNING},
       kServiceRunning,
       {"StartService ok/10"},
       1},
      {"stopped then running", {SERVICE_STOPPED, SERVICE_RUNNING}, kServiceRunning, {"StartService ok/10"}, 1},
      {"stops once after the start",
       {SERVICE_STOPPED, SERVICE_STOPPED, SERVICE_RUNNING},
       kServiceRunning,
       {"StartService by call api/10", "StartService ok/10"},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServices services;
    services.states = c.states;
    EXPECT_EQ(StartLocalDbService(services, kInstall), c.expected);
    EXPECT_EQ(services.logs, c.logs);
    // The first start adds no entry of its own: the last case has two starts but only one "by call
    // api" entry, written for the second.
    EXPECT_EQ(std::count(services.calls.begin(), services.calls.end(), "StartService"), c.starts);
    // One close for the manager handle and one for the service handle, on the failing paths as
    // well.
    EXPECT_EQ(std::count(services.calls.begin(), services.calls.end(), "CloseServiceHandle"), 2);
  }
}

TEST(LocalDbServiceTest, ServiceThatStopsAfterEveryStartGetsOneMoreStartThenScUntilTheWorkerStops) {
  ScriptedServices services;
  services.states = {SERVICE_STOPPED};
  // The single STOPPED state repeats forever, so only this limit ends the retries: the third "sc"
  // command makes StopRequested true.
  services.stopAfterScCalls = 3;
  EXPECT_EQ(StartLocalDbService(services, kInstall), kServiceWaitFailed);
  const std::vector<std::string> expectedLogs = {"StartService by call api/10", "StartService by sc cmd/10",
                                                 "StartService by sc cmd/10", "StartService by sc cmd/10"};
  EXPECT_EQ(services.logs, expectedLogs);
  EXPECT_EQ(std::count(services.calls.begin(), services.calls.end(), "StartService"), 2);
  EXPECT_EQ(std::count(services.calls.begin(), services.calls.end(), "sc start zudevudidede"), 3);
  // Each start request is followed by a pause of one second.
  EXPECT_EQ(std::count(services.sleeps.begin(), services.sleeps.end(), 1000), 4);
}

TEST(LocalDbServiceTest, FailuresBeforeTheStart) {
  struct Case {
    const char* name;
    bool managerOpens, existsAtFirst, existsAfterInstall, queryWorks, startAccepted;
    int expected;
    std::vector<std::string> logs;
    bool installRuns;
  } cases[] = {
      {"no manager", false, true, true, true, true, kServiceNoManager, {"OpenSCManager return null"}, false},
      {"installed on demand", true, false, true, true, true, kServiceRunning, {"StartService ok/10"}, true},
      {"still missing after the install",
       true,
       false,
       false,
       true,
       true,
       kServiceMissing,
       {"OpenService return null"},
       true},
      {"status unreadable",
       true,
       true,
       true,
       false,
       true,
       kServiceNoStatus,
       {"QueryServiceStatus return false"},
       false},
      {"start refused", true, true, true, true, false, kServiceStartRefused, {"StartService fail"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServices services;
    services.managerOpens = c.managerOpens;
    services.existsAtFirst = c.existsAtFirst;
    services.existsAfterInstall = c.existsAfterInstall;
    services.queryWorks = c.queryWorks;
    services.startAccepted = c.startAccepted;
    // One list serves all the cases: a refused start ends after STOPPED, an accepted one goes on
    // to RUNNING, and the cases that fail earlier never read it.
    services.states = {SERVICE_STOPPED, SERVICE_RUNNING};
    EXPECT_EQ(StartLocalDbService(services, kInstall), c.expected);
    EXPECT_EQ(services.logs, c.logs);
    const std::string install = "run " + std::string(CStringA(kInstall).GetString());
    // Comparing the whole line also pins that the install command is passed on unchanged, and that
    // it runs once at most.
    EXPECT_EQ(std::count(services.calls.begin(), services.calls.end(), install), c.installRuns ? 1 : 0);
  }
}

}  // namespace
