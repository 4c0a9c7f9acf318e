// The record journal on disk: entries come back whole and in order, a line cut short by a kill or damaged is
// skipped and counted, a store that loses its connection leaves the journal as it was (and the next replay sends
// every entry again), the bound drops and counts what does not fit, and a replay and an append on the same file
// from two objects never interleave. Receive keys are 32 hex digits and never repeat. A test process keeps its
// journals in a folder of its own, never in the program folder the test programs share.
#include "client/RecordJournal.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include <mutex>

#include "platform/win/path.h"
#include "tests/support/Wait.h"

namespace {

namespace fs = std::filesystem;

class RecordJournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/journal-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_folder = pattern;
  }
  void TearDown() override { fs::remove_all(m_folder); }

  static Json::Value Entry(int n) {
    Json::Value entry;
    entry["n"] = n;
    entry["text"] = "line\nwith \"quotes\" 中文";
    return entry;
  }
  // The numbers a replay hands on, in order.
  static std::vector<int> Replayed(CRecordJournal& journal, int stopAt = -1) {
    std::vector<int> seen;
    journal.Replay([&](const Json::Value& entry) {
      if (entry["n"].asInt() == stopAt) return CRecordJournal::kConnectionLost;
      EXPECT_EQ(entry["text"].asString(), "line\nwith \"quotes\" 中文");
      seen.push_back(entry["n"].asInt());
      return CRecordJournal::kStored;
    });
    return seen;
  }
  std::string m_folder;
};

TEST_F(RecordJournalTest, EntriesComeBackInOrderAndAFinishedReplayEmptiesTheFile) {
  {
    CRecordJournal writer(m_folder + "/sub", "a.jnl");
    for (int n = 1; n <= 100; ++n) ASSERT_EQ(writer.Append(Entry(n), ""), CRecordJournal::kAppended);
  }
  CRecordJournal reader(m_folder + "/sub", "a.jnl");  // another object: what the next start opens
  EXPECT_TRUE(reader.HasEntries());
  std::vector<int> expected;
  for (int n = 1; n <= 100; ++n) expected.push_back(n);
  EXPECT_EQ(Replayed(reader), expected);
  EXPECT_FALSE(reader.HasEntries());
  EXPECT_EQ(fs::file_size(reader.Path()), 0u);
}

TEST_F(RecordJournalTest, ALostConnectionLeavesEveryEntryForTheNextReplay) {
  CRecordJournal journal(m_folder, "a.jnl");
  for (int n = 1; n <= 5; ++n) journal.Append(Entry(n), "");
  EXPECT_EQ(Replayed(journal, 3), (std::vector<int>{1, 2}));
  EXPECT_TRUE(journal.HasEntries());
  journal.Append(Entry(6), "");
  EXPECT_EQ(Replayed(journal), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST_F(RecordJournalTest, CutAndDamagedLinesAreSkippedAndCounted) {
  struct Case {
    const char* name;
    std::string tail;  // written after two whole entries, before a third one (or at the very end)
    bool atEnd;
    std::vector<int> expected;
  } cases[] = {
      {"a kill in the middle of the last line", "0123456789abcdef {\"n\":9", true, {1, 2}},
      {"a changed byte", "", false, {1, 3}},
      {"a line that is no entry", "garbage\n", false, {1, 2, 3}},
      {"a hash over other text", "0000000000000000 {\"n\":7}\n", false, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string(c.name).substr(0, 6) + ".jnl";
    {
      CRecordJournal journal(m_folder, name);
      journal.Append(Entry(1), "");
      journal.Append(Entry(2), "");
    }
    const std::string path = m_folder + "/" + name;
    if (c.tail.empty()) {  // damage the second line's text
      std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(file)), {});
      const size_t second = text.find('\n') + 1;
      text[second + 30] = text[second + 30] == 'x' ? 'y' : 'x';
      file.seekp(0);
      file << text;
    } else {
      std::ofstream(path, std::ios::app | std::ios::binary) << c.tail;
    }
    CRecordJournal journal(m_folder, name);
    if (!c.atEnd) journal.Append(Entry(3), "");
    EXPECT_EQ(Replayed(journal), c.expected);
    EXPECT_EQ(journal.Skipped(), 1);
  }
}

TEST_F(RecordJournalTest, PastItsBoundTheJournalDropsAndCountsAndKeepsWhatItHolds) {
  CRecordJournal journal(m_folder, "a.jnl", 1000);
  int appended = 0;
  for (int n = 1; n <= 50; ++n)
    if (journal.Append(Entry(n), "record " + std::to_string(n)) == CRecordJournal::kAppended) ++appended;
  EXPECT_GT(appended, 5);
  EXPECT_LT(appended, 50);
  EXPECT_EQ(journal.Dropped(), 50 - appended);
  EXPECT_LE(fs::file_size(journal.Path()), 1000u);
  EXPECT_EQ(Replayed(journal).size(), static_cast<size_t>(appended));
  EXPECT_EQ(journal.Append(Entry(99), ""), CRecordJournal::kAppended) << "an emptied journal takes records again";
}

// True while some process waits for a lock on the file (the kernel lists a blocked request with "->").
bool SomeoneWaitsFor(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return false;
  char inode[64];
  std::snprintf(inode, sizeof inode, ":%lu ", static_cast<unsigned long>(info.st_ino));
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);)
    if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos) return true;
  return false;
}

// A replay holds the file while it stores: an append from another object (the writer of a second program on the
// same database) waits for it, and is neither lost by the emptying nor handed on twice.
TEST_F(RecordJournalTest, AnAppendDuringAReplayWaitsAndIsKept) {
  CRecordJournal replayer(m_folder, "a.jnl");
  replayer.Append(Entry(1), "");
  std::thread other;
  std::vector<int> first;
  replayer.Replay([&](const Json::Value& entry) {
    first.push_back(entry["n"].asInt());
    other = std::thread([&] {
      CRecordJournal writer(m_folder, "a.jnl");
      writer.Append(Entry(2), "");
    });
    EXPECT_TRUE(telvane::test::WaitUntil([&] { return SomeoneWaitsFor(replayer.Path()); }, 10000, 5))
        << "the append waits for the replay";
    return CRecordJournal::kStored;
  });
  other.join();
  EXPECT_EQ(first, std::vector<int>{1});
  EXPECT_EQ(Replayed(replayer), std::vector<int>{2});
}

TEST(RecordJournalFolderTest, ATestProcessKeepsItsJournalsInAFolderOfItsOwn) {
  const fs::path folder = RecordJournalFolder();
  EXPECT_TRUE(fs::is_directory(folder)) << folder;
  EXPECT_EQ(folder.filename().string().rfind("telvane-journal-", 0), 0u) << folder;
  EXPECT_NE(folder.string().rfind(win::ProgramFolderNative(), 0), 0u) << "not under the shared program folder";
}

TEST(ReceiveKeyTest, KeysAreThirtyTwoHexDigitsAndNeverRepeat) {
  std::set<std::string> keys;
  std::vector<std::thread> threads;
  std::mutex lock;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        const std::string key = NewReceiveKey();
        std::lock_guard<std::mutex> guard(lock);
        keys.insert(key);
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(keys.size(), 40000u);
  for (const std::string& key : {*keys.begin(), *keys.rbegin()}) EXPECT_TRUE(IsReceiveKey(key)) << key;
  EXPECT_FALSE(IsReceiveKey("0123456789abcdef0123456789abcdeg"));
  EXPECT_FALSE(IsReceiveKey("0123'; drop table x; --"));
}

}  // namespace
