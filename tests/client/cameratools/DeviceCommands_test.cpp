// The camera tools' single-device and test helpers without a window: the web address of a camera, the check of
// the rows before a batch configuration, and the timed PTZ step run and IR-cut loop on a virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "client/cameratools/DeviceCommands.h"
#include "client/cameratools/OsdBody.h"
#include "client/cameratools/PtzStepJobs.h"
#include "client/cameratools/TimeConfigBody.h"
#include "platform/win/codepage.h"
#include "tests/support/FormatTrapLang.h"

namespace {

// Turns a CString into UTF-8, so that Chinese status texts can be compared with plain narrow
// literals and read in a failure message.
std::string Narrow(const CString& text) { return win::WideToUtf8(static_cast<const wchar_t*>(text)); }

// An empty text is the refusal. Ports 1 to 65535 are the range under test, with 0 and 65536 just
// outside it, and port 80 is left out of the address because it is the default for http.
TEST(DeviceWebAddress, OnlyAddressesAndPortsInRangeOpen) {
  struct Case {
    const char* address;
    int port;
    const char* url;
  } cases[] = {
      {"127.0.0.1", 80, "http://127.0.0.1"},
      {"192.168.1.20", 8080, "http://192.168.1.20:8080"},
      {"10.0.0.1", 65535, "http://10.0.0.1:65535"},
      {"10.0.0.1", 0, ""},
      {"10.0.0.1", 65536, ""},
      {"10.0.0.1 & calc", 80, ""},
      {"evil.example\" /c", 80, ""},
      {"", 80, ""},
      {"0.0.0.0", 80, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Narrow(DeviceWebAddress(c.address, c.port)), c.url) << c.address;
}

// Versions are compared exactly, so "v1.2.3" and "V1.2.3" differ. A row showing "---" or a first
// row without a serial number counts as unknown.
TEST(BatchConfigRows, TheModelIsTheFirstRowAndEveryVersionMustMatchIt) {
  struct Case {
    const char* name;
    std::vector<CheckedRow> rows;
    BatchConfigCheck check;
    const char* model;
  } cases[] = {
      {"none checked", {}, BatchConfigCheck::kNothingChecked, ""},
      {"one", {{"SN-1", L"V1.2.3"}}, BatchConfigCheck::kOk, "SN-1"},
      {"same", {{"SN-1", L"V1.2.3"}, {"SN-2", L"V1.2.3"}, {"SN-3", L"V1.2.3"}}, BatchConfigCheck::kOk, "SN-1"},
      {"differ", {{"SN-1", L"V1.2.3"}, {"SN-2", L"V1.2.4"}}, BatchConfigCheck::kVersionsDiffer, ""},
      {"case counts", {{"SN-1", L"v1.2.3"}, {"SN-2", L"V1.2.3"}}, BatchConfigCheck::kVersionsDiffer, ""},
      {"not yet known", {{"SN-1", L"V1.2.3"}, {"SN-2", L"---"}}, BatchConfigCheck::kVersionUnknown, ""},
      {"model unknown", {{"SN-1", L"---"}}, BatchConfigCheck::kVersionUnknown, ""},
      {"model without camera", {{"", L"V1.2.3"}}, BatchConfigCheck::kVersionUnknown, ""},
  };
  for (const Case& c : cases) {
    // Fresh for each case, so an expected "" shows that a refused batch names no model.
    std::string model;
    EXPECT_EQ(CheckBatchConfigRows(c.rows, &model), c.check) << c.name;
    EXPECT_EQ(model, c.model) << c.name;
  }
}

// Both ends of each range are accepted and their neighbours refused: 1 to 10000000 for the count,
// 1 to 72000 seconds for the interval. The longest interval is 72000000 ms, which still fits a
// 32-bit int.
TEST(PtzJobInput, CountAndIntervalLimits) {
  for (int count : {0, -1, 10000001}) EXPECT_FALSE(JobCountValid(count)) << count;
  for (int count : {1, 10000000}) EXPECT_TRUE(JobCountValid(count)) << count;
  for (int seconds : {0, -5, 72001}) EXPECT_FALSE(IrCutIntervalValid(seconds)) << seconds;
  for (int seconds : {1, 72000}) EXPECT_TRUE(IrCutIntervalValid(seconds)) << seconds;
}

// A job on a virtual clock whose posts the "UI thread" answers at once; records what was sent and when.
struct VirtualRun {
  CPtzStepJobs jobs;
  // Virtual milliseconds. Just the wait and sleep hooks move it, so a post takes no time and the
  // recorded times are exact.
  long long now = 0;
  bool stopAsked = false;
  // A negative value means that no stop request comes.
  long long stopAt = -1;  // the stop request arrives at this virtual time
  std::vector<std::pair<long long, std::string>> sent;
  // The job's status text as it stood at each post, whatever the post's code was.
  std::vector<CString> statuses;

  // The hooks capture this object by pointer, so it must outlive them and stay where it is. A test
  // may replace single hooks in the returned copy before it starts a run.
  JobHooks Hooks() {
    JobHooks hooks;
    hooks.running = [this] { return !stopAsked; };
    hooks.wait = [this](int ms, int) {
      // A stop that falls within the wait, or exactly at its end, cuts it short. With stopAt 400,
      // a 1000 ms wait begun at 0 ends at 400 and returns false.
      if (stopAt >= 0 && now + ms >= stopAt) {
        // An uninterruptible sleep may already have carried the clock past stopAt, and max keeps
        // time from running backwards.
        now = std::max(now, stopAt);
        stopAsked = true;
        return false;
      }
      now += ms;
      return true;
    };
    // Unlike the wait, this takes no notice of stopAt, so a stop due in the meantime is noticed at
    // the next wait.
    hooks.sleep = [this](int ms) { now += ms; };
    // Ignores the translation key and returns the built-in text, which is why the tests can expect
    // the Chinese wording.
    hooks.text = [](const char*, const wchar_t* text) { return CString(text); };
    hooks.post = [this](int code) {
      statuses.push_back(jobs.Status());
      std::string command;
      CString tip;
      // Taking the hand-off is the window's answer to the worker. The code is tested first, so
      // posts of other kinds leave a waiting command untouched.
      if (code == kAuxStepSend && jobs.TakeHandOff(&command, &tip)) sent.emplace_back(now, command);
      if (code == kAuxStepDay) sent.emplace_back(now, "day");
      if (code == kAuxStepNight) sent.emplace_back(now, "night");
    };
    return hooks;
  }
};

// The count is of single steps, not of passes over the rows: 7 steps over 3 rows run a b c a b c
// a, and with a stop after each that makes 14 commands.
TEST(PtzStepRun, ThreeStepsSevenTimesCycleTheRowsEachFollowedByAStop) {
  VirtualRun run;
  const std::string a = PtzCommandText("up");
  const std::string b = PtzCommandText("left");
  const std::string c = PtzCommandText("zoomtele");
  // Each entry holds a row index, then the command, its run time and the pause after its stop,
  // both in milliseconds.
  run.jobs.SetSteps({{0, {a, 300, 100}}, {1, {b, 200, 0}}, {2, {c, 50, 10}}});
  run.jobs.RunSteps(7, run.Hooks());
  std::vector<std::string> commands;
  for (const auto& entry : run.sent) commands.push_back(entry.second);
  const std::string stop = kPtzStopCommand;
  EXPECT_EQ(commands, (std::vector<std::string>{a, stop, b, stop, c, stop, a, stop, b, stop, c, stop, a, stop}));
  EXPECT_EQ(run.sent[1].first - run.sent[0].first, 300) << "the command is held for its run time";
  EXPECT_EQ(run.sent[2].first - run.sent[1].first, 100) << "then the pause";
  EXPECT_EQ(Narrow(run.statuses.back()), "停止批量PTZ任务.");
  EXPECT_EQ(a, "<xml><cmd>up</cmd><panspeed>10</panspeed><tiltspeed>10</tiltspeed></xml>");
}

// The stop request comes 400 ms into a 1000 ms move. The camera would keep moving without a stop
// command, so one goes out at 400, and since it was taken nothing is left owed.
TEST(PtzStepRun, AStopDuringARunTimeStillStopsThatStepsMove) {
  VirtualRun run;
  run.jobs.SetSteps({{0, {PtzCommandText("right"), 1000, 0}}});
  run.stopAt = 400;
  run.jobs.RunSteps(5, run.Hooks());
  ASSERT_EQ(run.sent.size(), 2u);
  EXPECT_EQ(run.sent[1].second, kPtzStopCommand);
  EXPECT_EQ(run.sent[1].first, 400);
  EXPECT_FALSE(run.jobs.StopOwed());
}

TEST(PtzStepRun, StepsRemovedDuringARunUseUpTheCountWithoutSending) {
  VirtualRun run;
  run.jobs.SetSteps({{0, {PtzCommandText("up"), 10, 0}}});
  JobHooks hooks = run.Hooks();
  // Replaces the wait so that the list is emptied while the first step is running. It returns
  // true, so the run sees no stop request and has to get through the remaining three counts by
  // itself.
  hooks.wait = [&](int ms, int) {
    run.now += ms;
    run.jobs.SetSteps({});  // the user deletes every step meanwhile
    return true;
  };
  run.jobs.RunSteps(4, hooks);
  // Just the first step's move and its stop: the step under way is completed although its row is
  // gone.
  ASSERT_EQ(run.sent.size(), 2u);
  EXPECT_EQ(run.sent[1].second, kPtzStopCommand);
  EXPECT_EQ(Narrow(run.statuses.back()), "停止批量PTZ任务.");
}

// Plays a window that closes while a move is running. The worker's stop command then gets no
// answer, so it must stay in the hand-off for the closing code to take and send.
TEST(PtzStepRun, AnUnansweredStopIsOwedToTheCloser) {
  CPtzStepJobs jobs;
  jobs.SetSteps({{0, {PtzCommandText("up"), 10, 0}}});
  bool closing = false;
  JobHooks hooks;
  hooks.running = [&] { return !closing; };
  hooks.wait = [&](int, int) {
    closing = true;  // the window closes during the run time
    return false;
  };
  hooks.sleep = [](int) {};
  hooks.text = [](const char*, const wchar_t* text) { return CString(text); };
  int answered = 0;
  hooks.post = [&](int code) {
    std::string command;
    CString tip;
    // Once closing is set the hand-off is left alone, as by a window that no longer handles
    // messages. Only the "up" command is therefore answered.
    if (code == kAuxStepSend && !closing && jobs.TakeHandOff(&command, &tip)) ++answered;
  };
  // Tells the worker that no answer will come, so it can give up on the posted stop.
  hooks.abandoned = [&] { return closing; };
  jobs.RunSteps(3, hooks);
  EXPECT_EQ(answered, 1);
  EXPECT_TRUE(jobs.StopOwed());
  std::string command;
  CString tip;
  // The stop command is still there to be taken after the run has returned, together with its own
  // tip text.
  ASSERT_TRUE(jobs.TakeHandOff(&command, &tip));
  EXPECT_EQ(command, kPtzStopCommand);
  EXPECT_EQ(Narrow(tip), "停止命令");
}

TEST(IrCutLoop, CountThreeSwitchesDayNightDayOneIntervalApart) {
  VirtualRun run;
  run.jobs.RunIrCutLoop(3, 60, run.Hooks());
  EXPECT_EQ(run.sent, (std::vector<std::pair<long long, std::string>>{{0, "day"}, {60000, "night"}, {120000, "day"}}));
  // One snapshot for each post: the three switches and two further posts. The assertion also
  // guards the indexing below.
  ASSERT_EQ(run.statuses.size(), 5u);
  EXPECT_EQ(Narrow(run.statuses[3]), "已执行3次，共需执行3次");
  EXPECT_EQ(Narrow(run.statuses[4]), "停止切换IRCUT.");
  EXPECT_EQ(run.now, 180000) << "the last switch is followed by a full interval";
}

// Day goes out at 0 and night at 60000. The stop at 90000 falls in the second interval, so the
// switch due at 120000 does not happen.
TEST(IrCutLoop, AStopEndsTheLoopAtTheNextSlice) {
  VirtualRun run;
  run.stopAt = 90000;
  run.jobs.RunIrCutLoop(10, 60, run.Hooks());
  EXPECT_EQ(run.sent.size(), 2u);
  EXPECT_EQ(Narrow(run.statuses.back()), "停止切换IRCUT.");
}

// The two counting status texts of the worker under translations whose places are all "%s": the numbers fill
// them as text.
TEST(PtzStepRun, CountingStatusTextsFillTheTranslationsPlaces) {
  using telvane::test::FilledTrap;
  // Swaps any text that has a place to fill for the trap translation and passes the others
  // through. A number handed to "%s" as an int would be read as a pointer, so the worker has to
  // turn it into text first.
  const auto trapped = [](const char*, const wchar_t* text) {
    return std::wcschr(text, L'%') != nullptr ? CString(telvane::test::kFormatTrap) : CString(text);
  };
  VirtualRun steps;
  steps.jobs.SetSteps({{0, {PtzCommandText("up"), 300, 0}}});
  JobHooks hooks = steps.Hooks();
  hooks.text = trapped;
  steps.jobs.RunSteps(1, hooks);
  VirtualRun ircut;
  // Assigning new hooks also overwrites the text hook, so it has to be set again. Reusing the old
  // ones would record into the first run.
  hooks = ircut.Hooks();
  hooks.text = trapped;
  ircut.jobs.RunIrCutLoop(2, 1, hooks);
  const struct {
    const char* name;
    const std::vector<CString>& statuses;
    std::string shown;
  } cases[] = {{"step", steps.statuses, FilledTrap({"1", "300"})}, {"ir-cut", ircut.statuses, FilledTrap({"2", "2"})}};
  // The filled text may stand anywhere among the statuses, since other texts are posted around it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> shown;
    for (const CString& status : c.statuses) shown.push_back(Narrow(status));
    EXPECT_NE(std::find(shown.begin(), shown.end(), c.shown), shown.end()) << ::testing::PrintToString(shown);
  }
}

// The title is sent as the hex of its bytes: 495043414d is "IPCAM".
TEST(OsdBody, TheDefaultsGiveTheDocumentedBody) {
  OsdChoice choice;
  std::string body;
  ASSERT_EQ(BuildOsdBody(&choice, &body), OsdCheck::kOk);
  EXPECT_EQ(body,
            "<Overlay Enable=\"1\" Transparency=\"0\"><TimeOverlay PosX=\"0\" PosY=\"0\" Format=\"yyyy-mm-dd "
            "hh:mm:ss\" /><TitleOverlay PosX=\"1\" PosY=\"1\" Title=\"495043414d\" /></Overlay>");
}

// Entry 0 is top left, 1 top right, 3 bottom right and 4 hidden, sent as PosX and PosY 2. With the
// overlay off, a conflict is settled by moving the title to entry 3, and the caller's choice is
// changed to match.
TEST(OsdBody, PositionsOnOneRowConflictOnlyWithTheOverlayOn) {
  struct Case {
    const char* name;
    int enable, timePos, titlePos;
    OsdCheck check;
    int timeAfter, titleAfter;
    const char* positions;  // in the body
  } cases[] = {
      {"top left / top right, on", 1, 0, 1, OsdCheck::kPositionConflict, 0, 1, ""},
      {"same entry, on", 1, 2, 2, OsdCheck::kPositionConflict, 2, 2, ""},
      {"top left / top right, off", 0, 0, 1, OsdCheck::kOk, 0, 3, "PosX=\"0\" PosY=\"0\"|PosX=\"1\" PosY=\"1\""},
      {"time hidden", 1, 4, 1, OsdCheck::kOk, 4, 1, "PosX=\"2\" PosY=\"2\"|PosX=\"1\" PosY=\"0\""},
      {"bottom right / top left", 1, 3, 0, OsdCheck::kOk, 3, 0, "PosX=\"1\" PosY=\"1\"|PosX=\"0\" PosY=\"0\""},
  };
  for (const Case& c : cases) {
    OsdChoice choice;
    choice.enable = c.enable;
    choice.timePos = c.timePos;
    choice.titlePos = c.titlePos;
    std::string body;
    EXPECT_EQ(BuildOsdBody(&choice, &body), c.check) << c.name;
    EXPECT_EQ(choice.timePos, c.timeAfter) << c.name;
    EXPECT_EQ(choice.titlePos, c.titleAfter) << c.name;
    if (c.check != OsdCheck::kOk) {
      EXPECT_TRUE(body.empty()) << c.name;
      continue;
    }
    const std::string positions = c.positions;
    // The part before the bar is the time's position, the part after it the title's. Each is
    // searched for directly behind its own tag, so swapped positions would fail.
    const std::string time = positions.substr(0, positions.find('|'));
    const std::string title = positions.substr(positions.find('|') + 1);
    EXPECT_NE(body.find("<TimeOverlay " + time), std::string::npos) << c.name << " " << body;
    EXPECT_NE(body.find("<TitleOverlay " + title), std::string::npos) << c.name << " " << body;
  }
}

// Full-width letters are mapped to half-width before encoding, and the mapped title is written
// back to the choice. Each byte gives two lowercase hex digits, so 中 becomes the two bytes d6d0.
TEST(OsdBody, TitlesAreHalfWidthCodePage936HexOfAtMost180Bytes) {
  struct Case {
    const wchar_t* title;
    OsdCheck check;
    const char* hex;
    const wchar_t* mapped;
  } cases[] = {
      {L"\xFF29\xFF30\xFF23\xFF21\xFF2D\xFF11", OsdCheck::kOk, "495043414d31", L"IPCAM1"},
      {L"a^b", OsdCheck::kOk, "615e62", L"a^b"},
      {L"中", OsdCheck::kOk, "d6d0", L"中"},
  };
  for (const Case& c : cases) {
    OsdChoice choice;
    choice.title = c.title;
    std::string body;
    ASSERT_EQ(BuildOsdBody(&choice, &body), c.check);
    EXPECT_NE(body.find(std::string("Title=\"") + c.hex + "\""), std::string::npos) << body;
    EXPECT_EQ(choice.title, CString(c.mapped));
  }
  // The limit counts bytes, not characters: 90 characters of two bytes make exactly 180 and pass,
  // while 91 make 182.
  OsdChoice ninety;
  ninety.title = CString(std::wstring(90, L'中').c_str());
  std::string body;
  EXPECT_EQ(BuildOsdBody(&ninety, &body), OsdCheck::kOk);
  OsdChoice ninetyOne;
  ninetyOne.title = CString(std::wstring(91, L'中').c_str());
  EXPECT_EQ(BuildOsdBody(&ninetyOne, &body), OsdCheck::kTitleTooLong);
  // A character code page 936 lacks is refused rather than shown as "?".
  for (const wchar_t* title : {L"Gate \U0001F600", L"한글"}) {
    OsdChoice lossy;
    lossy.title = title;
    // The body still holds text from the accepted title above, so it is emptied first for the
    // check below to mean something.
    body.clear();
    EXPECT_EQ(BuildOsdBody(&lossy, &body), OsdCheck::kTitleNotSendable);
    EXPECT_TRUE(body.empty());
  }
}

// Months and hours are padded to two digits while week and weekday stay single, as in
// M03W2D0T02:00:00. In the second body Time is the local time and UTCTime is worked out from it
// and the zone.
TEST(TimeConfig, TheBodiesByteForByte) {
  TimeConfig config;
  config.zoneValue = 1200;
  config.server = "pool.example";
  config.port = "123";
  config.interval = "60";
  config.dstEnable = true;
  config.startMonth = 3, config.startWeek = 2, config.startWeekday = 0, config.startHour = 2;
  config.endMonth = 10, config.endWeek = 5, config.endWeekday = 6, config.endHour = 3;
  config.dstDelta = 60;
  EXPECT_EQ(BuildTimeConfigBody(config),
            "<TimeConfig TimeMode=\"NTP\" TimeZone=\"1200\"><NTPConfig ServerIP=\"pool.example\" ServerPort=\"123\" "
            "RefreshInterval=\"60\" /><DST Enable=\"1\" StartTime=\"M03W2D0T02:00:00\" EndTime=\"M10W5D6T03:00:00\" "
            "Delta=\"60\" /></TimeConfig>");
  EXPECT_EQ(
      BuildSetTimeBody({2026, 12, 15, 8, 0, 0}, 1200),
      "<REQUEST_PARAM Time=\"20261215 08:00:00\" TimeZone=\"1200\" IsUTCTime=\"1\" UTCTime=\"20261215 00:00:00\" />");
}

// A zone value is the offset from UTC in minutes plus 720. For 450 the offset is -270, so 22:00 on
// 31 December becomes 02:30 on 1 January; for 1500 it is 780, which takes 1 March 2024 back to the
// leap day.
TEST(TimeConfig, TheUtcTimeCarriesThroughDaysMonthsAndYears) {
  struct Case {
    WallTime local;
    int zone;
    WallTime utc;
  } cases[] = {
      {{2026, 12, 15, 8, 0, 0}, 1200, {2026, 12, 15, 0, 0, 0}},
      {{2026, 12, 31, 22, 0, 0}, 450, {2027, 1, 1, 2, 30, 0}},
      {{2024, 3, 1, 1, 0, 0}, 1500, {2024, 2, 29, 12, 0, 0}},
      {{2026, 6, 1, 12, 0, 0}, 720, {2026, 6, 1, 12, 0, 0}},
  };
  for (const Case& c : cases) {
    const WallTime u = ToUtc(c.local, c.zone);
    EXPECT_EQ((std::vector<int>{u.year, u.month, u.day, u.hour, u.minute, u.second}),
              (std::vector<int>{c.utc.year, c.utc.month, c.utc.day, c.utc.hour, c.utc.minute, c.utc.second}))
        << c.zone;
  }
}

// Ports run from 1 to 65535 without a sign, intervals from 60 to 999999. Each refused case has a
// single bad field, so the order of the checks is not pinned down.
TEST(TimeConfig, NetworkTimeFieldChecks) {
  struct Case {
    const wchar_t* port;
    const wchar_t* interval;
    const wchar_t* server;
    TimeFieldCheck check;
    // The server text expected after the check, or null where the fields are refused and the text
    // is not compared.
    const wchar_t* sent;
  } cases[] = {
      {L"65535", L"60", L"pool.ntp.org", TimeFieldCheck::kOk, L"pool.ntp.org"},
      {L"0", L"60", L"pool.example", TimeFieldCheck::kBadPort, nullptr},
      {L"65536", L"60", L"pool.example", TimeFieldCheck::kBadPort, nullptr},
      {L"+123", L"60", L"pool.example", TimeFieldCheck::kBadPort, nullptr},
      {L"", L"60", L"pool.example", TimeFieldCheck::kBadPort, nullptr},
      {L"123", L"59", L"pool.example", TimeFieldCheck::kBadInterval, nullptr},
      {L"123", L"1000000", L"pool.example", TimeFieldCheck::kBadInterval, nullptr},
      {L"123", L"999999", L"  10.0.0.1 ", TimeFieldCheck::kOk, L"10.0.0.1"},
      {L"123", L"60", L"255.255.255.0", TimeFieldCheck::kBadServer, nullptr},
      {L"123", L"60", L"0.0.0.0", TimeFieldCheck::kBadServer, nullptr},
      {L"123", L"60", L"", TimeFieldCheck::kBadServer, nullptr},
      {L"123", L"60", L"ntp.example.c", TimeFieldCheck::kBadServer, nullptr},
  };
  for (const Case& c : cases) {
    CString server = c.server;
    EXPECT_EQ(CheckNetworkTimeFields(c.port, c.interval, &server), c.check) << c.port << " " << c.interval;
    if (c.sent != nullptr) {
      EXPECT_EQ(server, CString(c.sent));
    }
  }
}

// The argument is the offset from UTC in minutes, so -270 selects 720 - 270 = 450. An offset of 17
// would need 737, which is not in the table, and the choice falls back to 1200, eight hours ahead
// of UTC.
TEST(TimeConfig, TheZonePreselectedIsThisComputersWhenTheTableHasIt) {
  const auto& table = TimeZoneTable();
  ASSERT_EQ(table.size(), 34u);
  EXPECT_EQ(table[DefaultTimeZoneIndex(0)].value, 720);
  EXPECT_EQ(table[DefaultTimeZoneIndex(-270)].value, 450);
  EXPECT_EQ(table[DefaultTimeZoneIndex(17)].value, 1200) << "an offset the table lacks";
}

}  // namespace
