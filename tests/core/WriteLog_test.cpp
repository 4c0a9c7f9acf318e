#include "core/WriteLog.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<Json::Value> ParseEntries(const std::string& text) {
  std::vector<Json::Value> entries;
  std::istringstream lines(text);
  std::string line;
  Json::CharReaderBuilder builder;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    Json::Value value;
    std::string errors;
    std::istringstream in(line);
    EXPECT_TRUE(Json::parseFromStream(builder, in, &value, &errors)) << "broken line: " << line;
    entries.push_back(value);
  }
  return entries;
}

class WriteLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("telvane_log_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
  }
  void TearDown() override { fs::remove_all(folder); }

  fs::path DayFile(const std::tm& local) {
    char name[64];
    std::strftime(name, sizeof name, "telvane_%Y-%m-%d.log", &local);
    return folder / name;
  }

  fs::path folder;
};

TEST_F(WriteLogTest, WritesLevelsUpToTheThresholdIntoTheLocalDayFileCreatingTheFolder) {
  WriteLog log(folder.string().c_str(), "telvane", 3);
  for (int level : {1, 2, 3, 4, 9999}) {
    Json::Value entry;
    entry["ac"] = "test";
    entry["msg"] = "level";
    entry["lev_asked"] = level;
    EXPECT_EQ(log.Write(entry, level), 0);
  }
  log.Flush();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::string text = ReadFile(DayFile(local));
  const auto entries = ParseEntries(text);
  ASSERT_EQ(entries.size(), 3u);
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i]["lev"].asInt(), static_cast<int>(i + 1));
    EXPECT_EQ(entries[i]["from"].asString(), "Telvane");
    EXPECT_EQ(entries[i]["v"].asInt(), 1);
    EXPECT_GT(entries[i]["tid"].asUInt(), 0u);
  }
  // Entries are separated by an empty line; members come in name order.
  EXPECT_NE(text.find("}\n\n{"), std::string::npos);
  EXPECT_EQ(text.find("{\"ac\":\"test\""), 0u);
}

// Lines are ASCII whatever an entry holds: other characters as \u escapes, and bytes that are not UTF-8 (a
// camera's GBK text) read as code page 936 first, so that every line stays valid and readable.
TEST_F(WriteLogTest, LinesAreAsciiWithEscapesAndTextsThatAreNotUtf8AreMadeValid) {
  WriteLog log(folder.string().c_str(), "telvane", 3);
  struct Case {
    const char* name;
    std::string text;
    const char* written;  // as it stands in the line
    const char* read;     // UTF-8, as a reader of the line gets it
  } cases[] = {
      {"UTF-8 Chinese", "\xE4\xB8\xAD\xE6\x96\x87", "\\u4e2d\\u6587", "\xE4\xB8\xAD\xE6\x96\x87"},
      {"GBK Chinese", "cam \xD6\xD0\xCE\xC4", "cam \\u4e2d\\u6587", "cam \xE4\xB8\xAD\xE6\x96\x87"},
      {"past U+FFFF", "\xF0\x9F\x98\x80", "\\ud83d\\ude00", "\xF0\x9F\x98\x80"},
      {"a lone lead byte before ASCII", "\xC4" "A", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    Json::Value entry;
    entry["msg"] = c.text;
    entry["list"].append(c.text);
    entry[c.text] = 1;
    EXPECT_EQ(log.Write(entry, 1), 0);
  }
  log.Flush();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::string text = ReadFile(DayFile(local));
  for (unsigned char c : text) ASSERT_LT(c, 0x80) << "not ASCII";
  const auto entries = ParseEntries(text);
  ASSERT_EQ(entries.size(), sizeof cases / sizeof cases[0]);
  for (size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    if (!cases[i].written) {
      EXPECT_FALSE(entries[i]["msg"].asString().empty());
      continue;
    }
    EXPECT_NE(text.find(std::string("\"msg\":\"") + cases[i].written + "\""), std::string::npos);
    EXPECT_EQ(entries[i]["msg"].asString(), cases[i].read);
    EXPECT_EQ(entries[i]["list"][0].asString(), cases[i].read);
    EXPECT_TRUE(entries[i].isMember(cases[i].read));
  }
}

TEST_F(WriteLogTest, FileNameFollowsTheLocalDateAndTmTheUtcTime) {
  // Fourteen hours east of UTC and twelve west are never on the same date: the file and "tm" must differ.
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  setenv("TZ", "<+14>-14", 1);
  tzset();
  {
    WriteLog log(folder.string().c_str(), "telvane", 3);
    Json::Value entry;
    entry["ac"] = "tz";
    ASSERT_EQ(log.Write(entry, 2), 0);
    log.Flush();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::tm utc{};
    gmtime_r(&now, &utc);
    const auto entries = ParseEntries(ReadFile(DayFile(local)));
    ASSERT_EQ(entries.size(), 1u);
    const std::string tm = entries[0]["tm"].asString();
    EXPECT_TRUE(std::regex_match(tm, std::regex(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z)"))) << tm;
    char utcDate[16];
    std::strftime(utcDate, sizeof utcDate, "%Y-%m-%d", &utc);
    EXPECT_EQ(tm.substr(0, 10), utcDate);
  }
  if (old) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST_F(WriteLogTest, ConcurrentWritersProduceWholeLines) {
  WriteLog log(folder.string().c_str(), "telvane", 3);
  constexpr int kThreads = 8;
  constexpr int kEach = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&log, t] {
      for (int i = 0; i < kEach; ++i) {
        Json::Value entry;
        entry["ac"] = "race";
        entry["msg"] = std::string(100 + (i % 50), static_cast<char>('a' + t));
        entry["cnt"] = i;
        log.Write(entry, 2);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  log.Flush();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const auto entries = ParseEntries(ReadFile(DayFile(local)));
  EXPECT_EQ(entries.size(), static_cast<size_t>(kThreads * kEach));
}

// Error entries reach the file without a Flush, except those a batch of their own thread holds: another
// thread's error is pushed while the batch is open, and the held ones are in the file when the batch ends.
TEST_F(WriteLogTest, ErrorEntriesReachTheFileAtOnceUnlessTheirThreadHoldsABatch) {
  WriteLog log(folder.string().c_str(), "telvane", 3);
  auto write = [&log](const char* msg) {
    Json::Value entry;
    entry["ac"] = "batch";
    entry["msg"] = msg;
    ASSERT_EQ(log.Write(entry, 1), 0);
  };
  auto onDisk = [this] {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return ReadFile(DayFile(local));
  };
  write("alone");
  EXPECT_NE(onDisk().find("\"alone\""), std::string::npos);
  {
    WriteLog::Batch batch(log);
    write("held");
    std::thread other([&] { write("other thread"); });
    other.join();
    EXPECT_NE(onDisk().find("\"other thread\""), std::string::npos);
    write("held after");
  }
  const std::string text = onDisk();
  EXPECT_NE(text.find("\"held\""), std::string::npos);
  EXPECT_NE(text.find("\"held after\""), std::string::npos);
  write("after the batch");
  EXPECT_NE(onDisk().find("\"after the batch\""), std::string::npos);
}

// Runs killed while they write: each entry is in the file whole or not at all, and the next run starts on a line
// of its own.
TEST_F(WriteLogTest, AnEntrySurvivesAKillWholeOrNotAtAllAndTheNextRunStartsOnALineOfItsOwn) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const fs::path file = DayFile(local);
  for (int run = 1; run <= 4; ++run) {
    SCOPED_TRACE(run);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      WriteLog log(folder.string().c_str(), "telvane", 3);
      for (int n = 0;; ++n) {
        Json::Value entry;
        entry["ac"] = "kill";
        entry["msg"] = std::string(300 + n % 200, 'k');
        entry["n"] = n;
        log.Write(entry, 2);
      }
    }
    // The kill lands while the child writes: after its file has grown by some entries.
    const uintmax_t start = fs::exists(file) ? fs::file_size(file) : 0;
    std::error_code error;
    while (fs::file_size(file, error) < start + 20000 * run || error) std::this_thread::yield();
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
  }
  WriteLog next(folder.string().c_str(), "telvane", 3);
  Json::Value entry;
  entry["ac"] = "next run";
  ASSERT_EQ(next.Write(entry, 2), 0);

  const std::string text = ReadFile(file);
  const std::vector<Json::Value> entries = ParseEntries(text);  // every line whole (a broken one fails there)
  ASSERT_GT(entries.size(), 4u);
  EXPECT_EQ(entries.back()["ac"].asString(), "next run");
}

// A kill can cut the one write of an entry where it crosses a page of the file. The next run that opens the file
// alone cuts the torn entry away; while another writer still has the file open, it only ends that line.
TEST_F(WriteLogTest, ATornLastEntryIsCutByTheNextRunThatHasTheFileAlone) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const fs::path file = DayFile(local);
  const std::string whole = "{\"ac\":\"whole\"}\n\n";
  const std::string torn = "{\"ac\":\"torn\",\"msg\":\"kkk";
  for (const bool otherWriter : {false, true}) {
    SCOPED_TRACE(otherWriter ? "another writer has the file open" : "the file alone");
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::ofstream(file, std::ios::binary) << whole << torn;
    // A writer of another process holds the file shared while it has it open.
    const int other = otherWriter ? ::open(file.c_str(), O_WRONLY | O_APPEND) : -1;
    if (otherWriter) {
      ASSERT_EQ(::flock(other, LOCK_SH), 0);
    }
    WriteLog next(folder.string().c_str(), "telvane", 3);
    Json::Value entry;
    entry["ac"] = "next run";
    ASSERT_EQ(next.Write(entry, 2), 0);
    const std::string text = ReadFile(file);
    EXPECT_EQ(text.starts_with(whole + torn), otherWriter) << text;
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) lines.push_back(line);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().find("{\"ac\":\"next run\""), 0u) << "starts on a line of its own";
    if (!otherWriter) ParseEntries(text);  // every line whole
    if (other >= 0) ::close(other);
  }
}

// The folder keeps its size and age: at the first entry, day files past the age go, then the oldest while the
// folder is over its size; a day file that reaches the size alone takes no more entries that day (one line says so).
TEST_F(WriteLogTest, TheFolderIsKeptWithinItsSizeAndAge) {
  fs::create_directories(folder);
  const auto dayFile = [this](int daysAgo, size_t bytes) {
    const std::time_t then = std::time(nullptr) - static_cast<std::time_t>(daysAgo) * 86400;
    std::tm local{};
    localtime_r(&then, &local);
    std::ofstream(DayFile(local)) << std::string(bytes, 'x') << "\n";
    return DayFile(local);
  };
  const fs::path old = dayFile(40, 100);
  const fs::path older = dayFile(12, 5000);
  const fs::path recent = dayFile(3, 3000);
  const fs::path other = folder / "other_2020-01-01.log";
  std::ofstream(other) << "x";

  WriteLog log(folder.string().c_str(), "telvane", 3);
  log.SetRetention(8000, 30);
  Json::Value entry;
  entry["ac"] = "bounded";
  entry["msg"] = std::string(200, 'b');
  ASSERT_EQ(log.Write(entry, 2), 0);
  EXPECT_FALSE(fs::exists(old)) << "past the age";
  EXPECT_FALSE(fs::exists(older)) << "the oldest while over the size";
  EXPECT_TRUE(fs::exists(recent));
  EXPECT_TRUE(fs::exists(other)) << "not a day file of this log";

  for (int i = 0; i < 100; ++i) ASSERT_EQ(log.Write(entry, 1), 0);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::string today = ReadFile(DayFile(local));
  EXPECT_LT(today.size(), 8000u + 200);  // the closing line may pass the size
  const std::vector<Json::Value> entries = ParseEntries(today);
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.back()["ac"].asString(), "log");
  EXPECT_LT(entries.size(), 40u);
}

TEST_F(WriteLogTest, UnwritableFolderLosesTheEntryAndReportsIt) {
  fs::create_directories(folder);
  const fs::path blocker = folder / "file";
  std::ofstream(blocker) << "x";
  WriteLog log((blocker / "sub").string().c_str(), "telvane", 3);
  Json::Value entry;
  entry["ac"] = "x";
  EXPECT_EQ(log.Write(entry, 1), -1);
}

}  // namespace
