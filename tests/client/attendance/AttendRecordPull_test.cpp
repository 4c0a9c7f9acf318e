// The device record reader against a scripted camera and the test server: a pull of 1,000 records (pictures
// inline, by name, by the second name only, and refused) writes each once, a second pull adds none, and a
// connection killed mid-pull loses none; a record the server refuses is sent once more and passed over; with an
// injected clock an unanswered page is asked again after 10 s and at most 5 pictures are outstanding; a page
// whose answer comes twice, late, or before its request returns is listed once, and a late answer holds up no
// later pull; records whose time the server cannot read are skipped at every pull (and the server reads every
// time the reader lets through); a search pressed right after a stop while the pull's statement waits on a locked
// table; a reply of the camera shown before kept from the next one; the temperature switch; hostile picture names
// write nothing outside the picture folder; the reader with rows and a picture in the gallery.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <regex>
#include <thread>
#include <utility>

#include "core/Base64.h"
#include "core/TextConvert.h"
#include "tests/support/RefusedInserts.h"
#include "client/attendance/AttendDevRegRecordDlg.h"
#include "client/attendance/AttendRecordDlg.h"
#include "client/ShellMessages.h"
#include "platform/win/path.h"
#include "tests/client/attendance/RecordPullFixture.h"
#include "tests/client/attendance/RecordTimeCases.h"
#include "tests/support/EventLog.h"
#include "tests/support/FormatTrapLang.h"
#include "tests/support/PictureBombs.h"
#include "tests/support/Wait.h"

namespace {

using namespace attend_test;

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Base64OfBytes(const std::string& bytes) {
  std::string out(bytes.size() * 4 / 3 + 8, '\0');
  const int n =
      Base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()), out.data());
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string Base64Of(const std::string& path) { return Base64OfBytes(FileBytes(path)); }

// A camera that keeps a log of records and answers the reader's requests when the test serves them.
class ScriptedReader : public TestReader {
 public:
  using TestReader::TestReader;
  void SendPageRequest(const std::string& body) override {
    std::unique_lock<std::mutex> lock(mutex);
    pending.push_back({760, body});
    pageRequests.push_back(body);
    if (!answerBeforeReturn) return;
    // The camera answers before the request call returns: the window thread serves it while this call waits.
    const size_t asked = pageRequests.size();
    served.wait_for(lock, std::chrono::seconds(10), [&] { return pagesServed >= asked; });
  }
  void SendPictureRequest(const std::string& body) override {
    std::lock_guard<std::mutex> lock(mutex);
    pending.push_back({761, body});
    ++pictureRequests;
  }

  // Answers what was asked (window thread): pages of 20 from the log, pictures by name.
  void Serve() {
    std::deque<std::pair<int, std::string>> asked;
    {
      std::lock_guard<std::mutex> lock(mutex);
      asked.swap(pending);
    }
    for (const auto& [command, body] : asked) {
      std::smatch m;
      if (command == 760) {
        if (!answerPages) continue;
        std::regex_search(body, m, std::regex("Page=\"(\\d+)\""));
        const size_t page = std::stoul(m[1]);
        const auto answered = [&] {
          std::lock_guard<std::mutex> lock(mutex);
          ++pagesServed;
          served.notify_all();
        };
        if (page > answerPagesUpTo) {
          answered();
          continue;
        }
        std::string reply = namePages ? "<Result Page=\"" + std::to_string(page) + "\">" : "<Result>";
        for (size_t i = (page - 1) * 20; i < log.size() && i < page * 20; ++i) reply += log[i];
        reply += "</Result>";
        // The copy kept from the last answer comes now that the next page was asked, before that page's answer.
        for (const std::string& late : std::exchange(lateCopies, {})) {
          OnAuxResponse(LoginHandle.load(), 760, late.c_str());
        }
        if (page == heldPage) {
          held.push_back(reply);
        } else {
          for (int copy = 0; copy < answerCopies; ++copy) OnAuxResponse(LoginHandle.load(), 760, reply.c_str());
          if (answerAgainLate) lateCopies.push_back(reply);
        }
        answered();
      } else {
        if (!answerPictures) continue;
        std::regex_search(body, m, std::regex("Image=\"([^\"]*)\""));
        const std::string image = m[1];
        const std::string reply =
            image.find("refused") != std::string::npos
                ? "<R Image=\"" + image + "\" Code=\"1\" />"
                : "<R UserId=\"\" Image=\"" + image + "\" Code=\"0\" image_base64=\"" + picture + "\" />";
        OnAuxResponse(LoginHandle.load(), 761, reply.c_str());
      }
    }
  }

  std::vector<std::string> log;
  std::string picture;
  bool answerPages = true;
  size_t answerPagesUpTo = SIZE_MAX;  // pages after it stay unanswered
  bool answerPictures = true;
  bool namePages = false;           // answers name their page, as <Result Page="N">
  int answerCopies = 1;             // each page answer handed to the reader this many times
  bool answerAgainLate = false;     // and once more after the next page was asked
  std::vector<std::string> lateCopies;
  bool answerBeforeReturn = false;  // a page request returns only once its answer was handled
  size_t heldPage = 0;              // this page's answers are kept in `held` instead
  std::vector<std::string> held;
  std::mutex mutex;
  std::condition_variable served;
  size_t pagesServed = 0;
  std::deque<std::pair<int, std::string>> pending;
  std::vector<std::string> pageRequests;
  int pictureRequests = 0;
};

class AttendRecordPullTest : public RecordPullFixture {
 protected:
  void SetUp() override {
    RecordPullFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    m_picture = Base64Of(WritePicture(m_folder / "p.jpg", 0xffcc8844));
  }

  void Open(ScriptedReader& reader) {
    reader.picture = m_picture;
    RecordPullFixture::Open(reader, L"10.0.0.5", 7);
  }

  // Runs a pull to its end, answering the camera's requests.
  static void Pull(ScriptedReader& reader, int killAfter = -1) { PullToEnd(reader, [&] { reader.Serve(); }, killAfter); }

  // Presses "sync" on a reader with the test's clock and serves the camera until the pull ends; the clock moves
  // only once the empty page came, so a page is never asked again for lack of time. False when the pull stalls.
  static bool PullOnHeldClock(ScriptedReader& reader) {
    ui::testing::Click(reader.GetDlgItem(IDC_BNT_SYNRECORD)->GetSafeHwnd());
    return RunOnHeldClock(reader);
  }
  static bool RunOnHeldClock(ScriptedReader& reader) {
    return PumpUntil(
        [&] {
          reader.Serve();
          if (reader.PageState.load() == -1) reader.clock += CAttendDevRegRecordDlg::kStatusMs + 1;
          return !reader.IsRunning() && reader.IsExited() != 0;
        },
        20000);
  }

  size_t PageRequests(ScriptedReader& reader, size_t page) {
    std::lock_guard<std::mutex> lock(reader.mutex);
    const std::string asked = "Page=\"" + std::to_string(page) + "\"";
    return static_cast<size_t>(std::count_if(reader.pageRequests.begin(), reader.pageRequests.end(),
                                             [&](const std::string& r) { return r.find(asked) != std::string::npos; }));
  }

  static std::string Record(int i, const std::string& picture) {
    const int kind = i % 4;
    char time[32];
    std::snprintf(time, sizeof time, "2024-05-01 %02d:%02d:%02d", i / 3600, i / 60 % 60, i % 60);
    std::string user = "<User Id=\"r" + std::to_string(i) + "\" PersonId=\"" + std::to_string(11 + i % 3) +
                       "\" FaceId=\"f" + std::to_string(i) + "\" PersonName=\"n\" addtm=\"" + time + "\" FaceScore=\"" +
                       std::to_string(60 + i % 40) + ".7\" LiveScore=\"88.2\" Result=\"" +
                       std::to_string(i % 5 == 0 ? 2 : 1) + "\" Temp=\"365\" TempOk=\"1\"";
    if (kind == 0) user += " image_base64=\"" + picture + "\"";
    if (kind == 1) user += " image_file=\"pic" + std::to_string(i) + "\"";
    if (kind == 2) user += " image_file=\"\" image_file_2=\"second" + std::to_string(i) + "\"";
    if (kind == 3) user += " image_file=\"refused" + std::to_string(i) + "\"";
    return user + " />";
  }

  std::string m_picture;
};

TEST_F(AttendRecordPullTest, AThousandRecordsReachTheDatabaseOnce) {
  ScriptedReader reader(m_host.get(), L"zh-cn");
  for (int i = 0; i < 1000; ++i) reader.log.push_back(Record(i, m_picture));
  Open(reader);
  Pull(reader, 300);
  EXPECT_EQ(Value("SELECT COUNT(*) FROM attend_record"), "1000");
  EXPECT_EQ(Value("SELECT COUNT(DISTINCT RecTime, UserID, Score) FROM attend_record"), "1000");
  EXPECT_EQ(reader.Saved.load(), 1000 - reader.Skipped.load());
  // Strangers are written without their user; pictures refused by the camera leave the path empty.
  EXPECT_EQ(Value("SELECT COUNT(*) FROM attend_record WHERE Result=2 AND UserID<>0"), "0");
  EXPECT_EQ(Value("SELECT COUNT(*) FROM attend_record WHERE ImagePath=''"), "250");
  EXPECT_EQ(Value("SELECT COUNT(*) FROM attend_record WHERE Temperature=365"), "1000");
  EXPECT_EQ(Value("SELECT COUNT(*) FROM attend_record WHERE ImagePath LIKE '%opendoor_rec%rec_second%'"), "250");
  // The closing status is posted as the pull ends; on a loaded machine it can land after the first pump.
  CString status;
  PumpUntil(
      [&] {
        reader.GetDlgItemText(IDC_STATIC_STATUS, status);
        return status.Find(L"同步完成") == 0;
      },
      10000);
  EXPECT_EQ(status.Find(L"同步完成,共50页"), 0) << CStringA(status).GetString();
  // A second pull adds nothing.
  ASSERT_TRUE(theApp.m_mysql.Open(GetSystemSettings().DbCfg.DbHost.c_str(), GetSystemSettings().DbCfg.DbScheme.c_str(),
                                  GetSystemSettings().DbCfg.DbUser.c_str(), GetSystemSettings().DbCfg.DbPass.c_str(),
                                  GetSystemSettings().DbCfg.DbPort));
  Pull(reader);
  EXPECT_EQ(Value("SELECT COUNT(*) FROM attend_record"), "1000");
  EXPECT_EQ(reader.Saved.load(), 0);
  EXPECT_EQ(reader.Skipped.load(), 1000);
  reader.DestroyWindow();
}

// A record the server refuses reaches it twice (sent, then once more on a new connection, as the database class
// does it) and is passed over; the records after it are written.
TEST_F(AttendRecordPullTest, ARefusedRecordIsSentOnceMoreThenPassedOver) {
  telvane::test::RefusedInserts refused(Db(), "attend_record", "NEW.Score = 62");
  ASSERT_TRUE(refused.ok());
  ScriptedReader reader(m_host.get(), L"zh-cn");
  for (int i = 1; i <= 3; ++i) reader.log.push_back(Record(i, m_picture));
  Open(reader);
  Pull(reader);
  EXPECT_EQ(Value("SELECT GROUP_CONCAT(Score ORDER BY Score) FROM attend_record"), "61,63");
  EXPECT_EQ(refused.Attempts(), 2);
  EXPECT_EQ(refused.Connections(), 2);
  reader.DestroyWindow();
}

TEST_F(AttendRecordPullTest, RecordsWithoutATimeTheDatabaseReadsAreSkippedAtEveryPull) {
  // Every time the reader lets through is one the server reads (it also takes days 0 and months 0, which the reader
  // refuses: no row is dated on a day that does not exist).
  for (const RecordTimeCase& c : kRecordTimeCases) {
    if (c.storable) {
      EXPECT_EQ(Value(std::string("SELECT f_TextToDateTime('") + c.text + "') IS NOT NULL"), "1") << c.text;
    }
  }
  EXPECT_EQ(Value("SELECT f_TextToDateTime('2024/01/05 08:00:00') IS NULL AND f_TextToDateTime('') IS NULL AND "
                  "f_TextToDateTime('2024-01-05T08:00:00Z') IS NULL"),
            "1");

  ScriptedReader reader(m_host.get(), L"zh-cn");
  const auto record = [](const char* id, const std::string& time) {
    return std::string("<User Id=\"") + id + "\" PersonId=\"11\" FaceId=\"f\" " + time +
           " FaceScore=\"91\" Result=\"1\" Temp=\"365\" TempOk=\"1\" />";
  };
  reader.log = {record("ok", "addtm=\"2024-05-04 08:00:00\""), record("empty", "addtm=\"\""), record("none", ""),
                record("slashes", "addtm=\"2024/01/05 08:00:00\""), record("zulu", "addtm=\"2024-01-05T08:00:00Z\"")};
  Open(reader);
  const int logged = telvane::test::EventLogLinesWith("records without a readable time skipped");
  for (int pull = 1; pull <= 2; ++pull) {
    SCOPED_TRACE(pull);
    if (pull == 2) {
      ASSERT_TRUE(theApp.m_mysql.Open(
          GetSystemSettings().DbCfg.DbHost.c_str(), GetSystemSettings().DbCfg.DbScheme.c_str(),
          GetSystemSettings().DbCfg.DbUser.c_str(), GetSystemSettings().DbCfg.DbPass.c_str(),
          GetSystemSettings().DbCfg.DbPort));
    }
    Pull(reader);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM attend_record"), "1");
    EXPECT_EQ(Value("SELECT RecTime FROM attend_record"), "2024-05-04 08:00:00");
    EXPECT_EQ(reader.Saved.load(), pull == 1 ? 1 : 0);
    EXPECT_EQ(reader.Skipped.load(), pull == 1 ? 4 : 5);  // the second time the good one is a duplicate
    EXPECT_GT(telvane::test::EventLogLinesWith("records without a readable time skipped"), logged + pull - 1);
  }
  reader.DestroyWindow();
}

// Face ids with quotes and backslashes are stored as the camera sent them, and only once: the duplicate check
// and the store escape them alike. With the page's switch a stranger's ids are written too.
TEST_F(AttendRecordPullTest, QuotedIdsAreStoredAsSentAndOnlyOnce) {
  WriteUiSwitches({"CAttendDevRegRecordDlg/WRITE_ALL_USERID"});
  ScriptedReader reader(m_host.get(), L"zh-cn");
  reader.log = {
      "<User Id=\"a\" PersonId=\"12\" FaceId=\"f'1\\\" addtm=\"2024-05-04 08:00:00\" FaceScore=\"91\" Result=\"2\" />",
      "<User Id=\"b\" PersonId=\"13\" FaceId=\"\\'f2\" addtm=\"2024-05-04 08:00:01\" FaceScore=\"92\" Result=\"1\" />"};
  Open(reader);
  for (int pull = 1; pull <= 2; ++pull) {
    SCOPED_TRACE(pull);
    if (pull == 2) {
      const DbSettings& db = GetSystemSettings().DbCfg;
      ASSERT_TRUE(theApp.m_mysql.Open(db.DbHost.c_str(), db.DbScheme.c_str(), db.DbUser.c_str(), db.DbPass.c_str(),
                                      db.DbPort));
    }
    Pull(reader);
    EXPECT_EQ(Value("SELECT GROUP_CONCAT(CONCAT(UserID, '|', FaceID) ORDER BY RecTime) FROM attend_record"),
              "12|f'1\\,13|\\'f2");
    EXPECT_EQ(reader.Saved.load(), pull == 1 ? 2 : 0);
  }
  reader.DestroyWindow();
}

TEST_F(AttendRecordPullTest, PacingWithAnInjectedClock) {
  ScriptedReader reader(m_host.get(), L"zh-cn");
  for (int i = 0; i < 20; ++i) reader.log.push_back(Record(i * 4 + 1, m_picture));  // all by name
  reader.fakeClock = true;
  reader.answerPictures = false;
  reader.answerPagesUpTo = 1;  // page 2 may be asked while page 1 is still being served
  Open(reader);
  ui::testing::Click(reader.GetDlgItem(IDC_BNT_SYNRECORD)->GetSafeHwnd());
  // Page 1 is answered; page 2 never is.
  ASSERT_TRUE(PumpUntil([&] {
    {
      std::lock_guard<std::mutex> lock(reader.mutex);
      if (reader.pageRequests.size() >= 2) return true;
    }
    reader.Serve();
    return false;
  }));
  reader.answerPages = false;
  ui::testing::PumpFor(400);
  reader.Serve();
  EXPECT_EQ(reader.pageRequests.size(), 2u) << "page 2 waits for its answer";
  // A picture pass that ran while page 1 was still being listed asked for fewer than 5; none are added until the
  // 5 s are up.
  const int first = reader.pictureRequests;
  EXPECT_GE(first, 1);
  EXPECT_LE(first, 5);
  EXPECT_EQ(reader.RequestedCount(), static_cast<size_t>(first));
  reader.clock += 5001;
  ASSERT_TRUE(PumpUntil([&] { return reader.pictureRequests >= first + 5; }));
  ui::testing::PumpFor(200);
  EXPECT_EQ(reader.pictureRequests, first + 5) << "the same asked again, then topped up to 5";
  EXPECT_EQ(reader.RequestedCount(), 5u);
  reader.clock += 5000;
  ASSERT_TRUE(PumpUntil([&] { return reader.pageRequests.size() == 3; }));
  EXPECT_NE(reader.pageRequests[2].find("Page=\"2\""), std::string::npos) << "the same page again";
  reader.Kill(-1);
  reader.DestroyWindow();
}

// One answer per page asked: an answer handed over twice, at once or after the next page was asked, is listed
// once, and an answer that comes before the request call returns is not taken for a page still waiting (which
// would wait 10 s and ask it again).
TEST_F(AttendRecordPullTest, EachPageIsListedOnceHoweverItsAnswerComes) {
  struct Case {
    const char* name;
    bool namePages;
    int copies;
    bool againLate;
    bool beforeReturn;
  } cases[] = {
      {"answered twice at once, pages named", true, 2, false, false},
      {"answered twice at once, pages not named", false, 2, false, false},
      {"answered again after the next page was asked, pages named", true, 1, true, false},
      {"answered again after the next page was asked, pages not named", false, 1, true, false},
      {"answered before the request returns", true, 1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Db().Execute("DELETE FROM attend_record");
    ScriptedReader reader(m_host.get(), L"zh-cn");
    for (int i = 0; i < 50; ++i) reader.log.push_back(Record(i * 4, m_picture));  // pictures inline
    reader.fakeClock = true;
    reader.namePages = c.namePages;
    reader.answerCopies = c.copies;
    reader.answerAgainLate = c.againLate;
    reader.answerBeforeReturn = c.beforeReturn;
    Open(reader);
    EXPECT_TRUE(PullOnHeldClock(reader)) << "the pull stalled on page " << reader.PageNumber.load();
    EXPECT_EQ(reader.m_list.GetItemCount(), 50);
    for (size_t page = 1; page <= 4; ++page) EXPECT_EQ(PageRequests(reader, page), 1u) << "page " << page;
    EXPECT_EQ(Value("SELECT COUNT(*) FROM attend_record"), "50");
    reader.Kill(-1);
    reader.DestroyWindow();
  }
}

// Page 2's first answer comes only after the page was asked again: the two answers list it once. The second one,
// late again, comes while the next pull waits for page 1 and again after that pull's empty last page (which steps
// the page number back to 2): dropped both times, and the next pull goes on at once.
TEST_F(AttendRecordPullTest, ALateAnswerIsListedOnceAndHoldsUpNoLaterPull) {
  ScriptedReader reader(m_host.get(), L"zh-cn");
  for (int i = 0; i < 30; ++i) reader.log.push_back(Record(i * 4, m_picture));  // pictures inline
  reader.fakeClock = true;
  reader.namePages = true;
  reader.heldPage = 2;
  Open(reader);
  ui::testing::Click(reader.GetDlgItem(IDC_BNT_SYNRECORD)->GetSafeHwnd());
  ASSERT_TRUE(PumpUntil([&] {
    reader.Serve();
    return reader.held.size() == 1;
  }));
  reader.clock += CAttendDevRegRecordDlg::kPageRetryMs + 1;
  ASSERT_TRUE(PumpUntil([&] {
    reader.Serve();
    return reader.held.size() == 2;
  })) << "page 2 asked again";
  reader.heldPage = 0;
  const std::string late = reader.held[1];
  reader.OnAuxResponse(7, 760, reader.held[0].c_str());
  reader.OnAuxResponse(7, 760, late.c_str());
  EXPECT_EQ(reader.m_list.GetItemCount(), 30);
  reader.held.clear();
  ASSERT_TRUE(RunOnHeldClock(reader));
  EXPECT_EQ(reader.m_list.GetItemCount(), 30);
  EXPECT_EQ(PageRequests(reader, 3), 1u);
  EXPECT_EQ(reader.Saved.load(), 30);

  // The next pull: the late answer comes before page 1's.
  size_t pagesBefore = 0;
  {
    std::lock_guard<std::mutex> lock(reader.mutex);
    pagesBefore = reader.pageRequests.size();
  }
  ui::testing::Click(reader.GetDlgItem(IDC_BNT_SYNRECORD)->GetSafeHwnd());
  ASSERT_TRUE(PumpUntil([&] {
    std::lock_guard<std::mutex> lock(reader.mutex);
    return reader.pageRequests.size() == pagesBefore + 1;
  }));
  reader.OnAuxResponse(7, 760, late.c_str());
  EXPECT_EQ(reader.m_list.GetItemCount(), 0) << "the earlier pull's answer is not this pull's";
  ASSERT_TRUE(RunOnHeldClock(reader))
      << "the next pull stalled on page " << reader.PageNumber.load();
  EXPECT_EQ(reader.PageNumber.load(), 2);
  reader.OnAuxResponse(7, 760, late.c_str());
  EXPECT_EQ(reader.m_list.GetItemCount(), 30);
  EXPECT_EQ(reader.ReadyCount(), 0u);
  EXPECT_EQ(PageRequests(reader, 1), 2u);
  EXPECT_EQ(PageRequests(reader, 2), 3u);
  EXPECT_EQ(PageRequests(reader, 3), 2u);
  EXPECT_EQ(reader.Saved.load(), 0);
  EXPECT_EQ(reader.Skipped.load(), 30);
  reader.DestroyWindow();
}

TEST_F(AttendRecordPullTest, ASearchRightAfterAStopNeitherWaitsForThePullNorTakesItsEnd) {
  ScriptedReader reader(m_host.get(), L"zh-cn");
  for (int i = 0; i < 40; ++i) reader.log.push_back(Record(i * 4, m_picture));  // pictures inline
  Open(reader);
  // Another client holds the record table: the pull's first statement waits on it.
  MYSQL* other = Db().Connect();
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(mysql_query(other, "LOCK TABLES attend_record WRITE"), 0);
  std::atomic<bool> clicked{false};
  std::thread release([&] {
    // Let go once the clicks returned; a window that waits for the pull instead gets it after 5 s.
    telvane::test::WaitUntil([&] { return clicked.load(); }, 5000);
    mysql_query(other, "UNLOCK TABLES");
  });
  const HWND sync = reader.GetDlgItem(IDC_BNT_SYNRECORD)->GetSafeHwnd();
  ui::testing::Click(sync);
  const bool held = PumpUntil(
      [&] {
        reader.Serve();
        return Value(
                   "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB=DATABASE() AND STATE LIKE "
                   "'Waiting for table metadata lock%' AND INFO LIKE '%attend_record%'") != "0";
      },
      20000);
  const size_t asked = reader.pageRequests.size();
  if (held) {
    ui::testing::Click(sync);  // stop
    ui::testing::Click(reader.GetDlgItem(IDC_BTN_SEARCH)->GetSafeHwnd());
  }
  const bool pullStillEnding = reader.IsExited() == 0;
  CString status;
  reader.GetDlgItemText(IDC_STATIC_STATUS, status);
  clicked = true;
  release.join();
  mysql_close(other);
  ASSERT_TRUE(held) << "the pull never reached the locked table";
  EXPECT_TRUE(pullStillEnding) << "the clicks returned only once the pull had ended";
  EXPECT_EQ(status, CString(L"正在进行其它操作，请稍候重试!"));
  ASSERT_TRUE(PumpUntil(
      [&] {
        reader.GetDlgItemText(IDC_STATIC_STATUS, status);
        return reader.IsExited() != 0 && status.Find(L"同步完成") == 0;
      },
      20000));
  ui::testing::PumpFor(100);
  EXPECT_EQ(reader.pageRequests.size(), asked) << "the search started nothing";
  CString expected;
  expected.Format(L"同步完成,共%d页", reader.PageNumber.load());
  EXPECT_EQ(status.Find(expected), 0) << "the pull's end reports the pull: " << CStringA(status).GetString();
  reader.DestroyWindow();
}

// Under a language table whose texts with places are all "%s|%s|…", the pull's closing status gets its page,
// skipped and saved counts as text.
TEST_F(AttendRecordPullTest, TheClosingStatusFillsTheTranslationsPlaces) {
  telvane::test::FormatTrapLang trap(TELVANE_TEST_SKIN_DIR "/lang.xml");
  ASSERT_TRUE(trap.Loaded());
  ScriptedReader reader(m_host.get(), L"zh-cn");
  for (int i = 0; i < 30; ++i) reader.log.push_back(Record(i, m_picture));
  Open(reader);
  Pull(reader);
  const std::string expected = telvane::test::FilledTrap({std::to_string(reader.PageNumber.load()),
                                                          std::to_string(reader.Skipped.load()),
                                                          std::to_string(reader.Saved.load())});
  CString status;
  EXPECT_TRUE(PumpUntil(
      [&] {
        reader.GetDlgItemText(IDC_STATIC_STATUS, status);
        return CStringToUtf8(status) == expected;
      },
      10000))
      << CStringToUtf8(status) << " / " << expected;
  reader.DestroyWindow();
}

TEST_F(AttendRecordPullTest, AReplyOfTheCameraShownBeforeIsNotFiledUnderTheNextOne) {
  CAttendRecordDlg page(m_host.get(), L"zh-cn");
  ASSERT_TRUE(page.Create(IDD_ATTENDRECORD_DLG, m_host.get()));
  auto* reader = new ScriptedReader(&page, L"zh-cn");
  page.DevRecordDlg.reset(reader);
  Open(*reader);  // camera 1 under login 7
  page.DeviceLoginHandle = 7;
  auto post = [&](LONGLONG login, const char* id) {
    const std::string text =
        std::string("<Result><User Id=\"") + id +
        "\" PersonId=\"11\" addtm=\"2024-05-04 08:00:00\" FaceScore=\"91\" Result=\"1\" /></Result>";
    auto* reply = new AttendAuxReply{login, 760, new char[text.size() + 1]};
    std::memcpy(reply->text, text.c_str(), text.size() + 1);
    ASSERT_TRUE(page.PostMessage(WM_AUX_REPLY, 0, reinterpret_cast<LPARAM>(reply)));
  };
  // Login 7's reply waits in the queue while the reader is given the next camera (login 8).
  post(7, "before");
  _DEVICE_INFO next;
  next.id = 2;
  next.name = L"Door";
  reader->SetDeviceRecord(&next, 8);
  page.DeviceLoginHandle = 8;
  post(8, "current");
  ASSERT_TRUE(PumpUntil([&] { return reader->m_list.GetItemCount() > 0; }));
  ui::testing::PumpFor(50);
  ASSERT_EQ(reader->m_list.GetItemCount(), 1);
  EXPECT_EQ(reader->m_list.GetItemText(0, 0), CString(L"Door"));
  EXPECT_EQ(reader->ReadyCount() + reader->WaitingCount(), 1u) << "only the current camera's record is kept";
  reader->DestroyWindow();
  page.DestroyWindow();
}

TEST_F(AttendRecordPullTest, TemperatureSwitchHostileNamesAndTheGallery) {
  WriteUiSwitches({"CRanvikClientDlg/TEMPERTURE_CHECK_VALUE_OK"});
  for (const wchar_t* lang : {L"zh-cn", L"en-us", L"ru-ru"}) {
    ScriptedReader reader(m_host.get(), lang);
    Open(reader);
    const std::string reply =
        "<Result>"
        "<User Id=\"t1\" PersonId=\"11\" addtm=\"2024-05-02 08:00:00\" FaceScore=\"91\" Result=\"1\" Temp=\"372\" "
        "TempOk=\"0\" image_base64=\"" +
        m_picture +
        "\" />"
        "<User Id=\"t2\" PersonId=\"12\" addtm=\"2024-05-02 08:00:01\" FaceScore=\"92\" Result=\"1\" Temp=\"373\" "
        "TempOk=\"1\" image_file=\"..\\..\\evil\" />"
        "<User Id=\"t3\" addtm=\"2024-05-02 08:00:02\" FaceScore=\"20\" Result=\"5\" Temp=\"0\" TempOk=\"1\" "
        "image_file=\"/etc/passwd\" />"
        "<User Id=\"../../../x\" addtm=\"2024-05-02 08:00:03\" Result=\"3\" image_base64=\"" +
        m_picture +
        "\" />"
        "<User Id=\"t5\" addtm=\"2024-05-02 08:00:04\" Result=\"1\" image_file=\"" +
        std::string(300, 'n') +
        "\" />"
        "</Result>";
    reader.log = {reply.substr(8, reply.size() - 17)};
    reader.OnAuxResponse(7, 760, reply.c_str());
    reader.OnAuxResponse(8, 760, "<Result><User Id=\"other\" /></Result>");  // another camera's reply
    ASSERT_EQ(reader.m_list.GetItemCount(), 5);
    EXPECT_EQ(reader.m_list.GetItemText(2, 7), reader.GetText("STR_TIP_LOWSCORE_INFO", L"比分低"));
    if (std::wstring(lang) == L"en-us") {
      EXPECT_EQ(reader.m_list.GetItemText(2, 7), CString(L"Low score"));
    }
    EXPECT_EQ(reader.m_list.GetItemText(2, 1), CString(L"-"));
    reader.ShowRow(0);
    reader.ShowRow(1);  // asks the camera for the picture; the answer shows it
    reader.Serve();
    Save(reader, "device_reader", lang);
    reader.DestroyWindow();
  }
  // The pull writes the temperature verdicts of the switch.
  ScriptedReader reader(m_host.get(), L"zh-cn");
  reader.log = {
      "<User Id=\"a\" PersonId=\"11\" addtm=\"2024-05-03 08:00:00\" FaceScore=\"91\" Result=\"1\" "
      "Temp=\"372\" TempOk=\"0\" />",
      "<User Id=\"b\" PersonId=\"11\" addtm=\"2024-05-03 08:00:01\" FaceScore=\"91\" Result=\"1\" "
      "Temp=\"373\" TempOk=\"1\" />",
      "<User Id=\"c\" PersonId=\"11\" addtm=\"2024-05-03 08:00:02\" FaceScore=\"91\" Result=\"1\" "
      "Temp=\"0\" TempOk=\"1\" />",
      "<User Id=\"d\" addtm=\"2024-05-03 08:00:03\" Result=\"1\" image_file=\"..\\..\\evil2\" />",
      "<User Id=\"e\" addtm=\"2024-05-03 08:00:04\" Result=\"1\" image_file=\"" + std::string(300, 'm') + "\" />"};
  Open(reader);
  Pull(reader);
  EXPECT_EQ(Value("SELECT GROUP_CONCAT(TempIsOK ORDER BY RecTime) FROM attend_record WHERE RecTime<'2024-05-03 "
                  "08:00:03' AND RecTime>='2024-05-03'"),
            "1,0,-1");
  EXPECT_EQ(Value("SELECT COUNT(*) FROM attend_record WHERE RecTime>='2024-05-03'"), "5");
  // Nothing but record pictures inside the picture folder; nothing beside it.
  for (const auto& entry : fs::recursive_directory_iterator(m_folder)) {
    const std::string path = entry.path().string();
    if (entry.is_directory()) continue;
    const bool picture = path.find("/save/opendoor_rec/rec_") != std::string::npos;
    EXPECT_TRUE(picture || path == (m_folder / "p.jpg").string() || path == (m_folder / "ui.xml").string()) << path;
    if (picture) {
      EXPECT_EQ(entry.path().parent_path(), m_save / "opendoor_rec");
    }
  }
  reader.DestroyWindow();
}

// A record whose inline picture cannot be written waits for its picture by name, and its row shows that picture
// when the camera sends it.
TEST_F(AttendRecordPullTest, ARecordWhoseInlinePictureFailsShowsItsPictureByNameWhenItComes) {
  ScriptedReader reader(m_host.get(), L"zh-cn");
  Open(reader);
  reader.OnAuxResponse(7, 760,
                       "<Result><User Id=\"bad\" PersonId=\"11\" addtm=\"2024-05-06 08:00:00\" Result=\"1\" "
                       "image_base64=\"===\" image_file=\"byname\" /></Result>");
  ASSERT_EQ(reader.m_list.GetItemCount(), 1);
  EXPECT_EQ(reader.m_list.GetItemText(0, 8), CString(L"byname"));
  const std::string reply = "<R UserId=\"11\" Image=\"byname\" Code=\"0\" image_base64=\"" + m_picture + "\" />";
  reader.OnAuxResponse(7, 761, reply.c_str());
  const fs::path written = m_save / "opendoor_rec" / "rec_byname.jpg";
  ASSERT_TRUE(fs::exists(written));
  const std::string shown = WideToUtf8(reader.m_list.GetItemText(0, 8).GetString());
  EXPECT_EQ(fs::path(win::ToNativePath(shown)), written) << shown;
  reader.DestroyWindow();
}

// An inline picture that decodes to nothing, or that declares more pixels than any camera takes, leaves the
// record without a picture and no file behind; a later record of the same id that brings its picture gets it.
TEST_F(AttendRecordPullTest, InlinePicturesThatAreNoPictureWriteNoFile) {
  const std::string bomb = Base64OfBytes(telvane::test::DeclareJpegSize(
      FileBytes(WritePicture(m_folder / "small.jpg", 0xff112233)), telvane::test::kBombSide, telvane::test::kBombSide));
  const auto record = [](const char* id, const char* time, const std::string& picture) {
    return std::string("<User Id=\"") + id + "\" PersonId=\"11\" addtm=\"" + time +
           "\" FaceScore=\"91\" Result=\"1\" image_base64=\"" + picture + "\" />";
  };
  {
    ScriptedReader reader(m_host.get(), L"zh-cn");
    reader.log = {record("empty", "2024-05-04 08:00:00", ""), record("bomb", "2024-05-04 08:00:01", bomb),
                  record("blank", "2024-05-04 08:00:02", "===")};
    Open(reader);
    Pull(reader);
    reader.DestroyWindow();
  }
  EXPECT_EQ(Value("SELECT CONCAT(COUNT(*),'|',SUM(ImagePath='')) FROM attend_record"), "3|3");
  for (const char* name : {"rec_empty.jpg", "rec_bomb.jpg", "rec_blank.jpg"}) {
    EXPECT_FALSE(fs::exists(m_save / "opendoor_rec" / name)) << name;
  }
  {
    ScriptedReader reader(m_host.get(), L"zh-cn");
    reader.log = {record("empty", "2024-05-05 08:00:00", m_picture)};
    Open(reader);
    Pull(reader);
    reader.DestroyWindow();
  }
  const fs::path written = m_save / "opendoor_rec" / "rec_empty.jpg";
  ASSERT_TRUE(fs::exists(written));
  EXPECT_GT(fs::file_size(written), 0u);
  EXPECT_EQ(Value("SELECT COUNT(*) FROM attend_record WHERE RecTime='2024-05-05 08:00:00' AND ImagePath LIKE "
                  "'%rec_empty.jpg'"),
            "1");
}

}  // namespace
