// The receive path end to end: simulated cameras report captures through the camera SDK, the status-event
// routing queues them, a worker drains the queue into picture files and capture records, and the records reach
// recording panes. Hostile reports are dropped on the way without harm to the reports that follow.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "client/DataCache.h"
#include "client/shell/RanvikClientApp.h"
#include "client/CaptureRecord.h"
#include "client/devices/DeviceRegistry.h"
#include "client/shell/CaptureReceiver.h"
#include "client/shell/ReceiveHost.h"
#include "client/shell/RecvQueue.h"
#include "client/shell/SdkRouting.h"
#include "tests/client/shell/ReceivingSim.h"
#include "tests/platform/camsdk/SdkFixture.h"

namespace {

namespace fs = std::filesystem;
using camsdk::test::SdkTest;

// Sends reports from a simulated camera and checks the records two panes collect and the picture
// files those records name. Report builds an event body, the receiving window's worker thread
// hands the resulting records to RecordingPane, and ReadFile loads a picture for comparison. The
// worker adds records while the test thread polls, so each pane guards its list with a mutex.
// ReceivePathTest starts the window once its panes exist and stops it before they are destroyed.
struct RecordingPane : ICapturePane {
  int AddCaptureRecord(LONGLONG, _CAPTURE_RECORD* record) override {
    std::lock_guard<std::mutex> lock(mutex);
    records.push_back(*record);
    return 0;
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex);
    return records.size();
  }
  std::mutex mutex;
  std::vector<_CAPTURE_RECORD> records;
};

using Window = telvane::test::ReceivingWindow;

// Narrows the path character by character, which holds for plain ASCII paths only, and turns
// backslashes into slashes. A file that cannot be opened gives an empty string, so a comparison
// with expected bytes fails.
std::string ReadFile(const CString& path) {
  std::wstring wide(path.GetString(), static_cast<size_t>(path.GetLength()));
  std::string local(wide.begin(), wide.end());
  for (char& c : local)
    if (c == '\\') c = '/';
  std::ifstream in(local, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Report(const std::string& xml, const std::string& pictures) {
  std::string body = xml;
  // The text's terminating NUL and three more bytes must stand before the pictures; a body without
  // them is dropped.
  body.append(4, '\0');
  return body + pictures;
}

class ReceivePathTest : public telvane::test::ReceivingSimTest {
 protected:
  void SetUp() override {
    SdkTest::SetUp();
    theApp.m_nAdminFlag = 1;
    // Device 5 must be in the data cache before StartReceiving, which logs it in and waits for its
    // subscription.
    FileCamera("recv_path_");
    StartReceiving(Window::Panes{.face = &m_face, .personVehicle = &m_personVehicle});
  }
  void TearDown() override {
    StopReceiving();
    ForgetCamera();
    // theApp is shared by the whole test program, so the flag must not stay set for later tests.
    theApp.m_nAdminFlag = 0;
    SdkTest::TearDown();
  }

  RecordingPane m_face, m_personVehicle;  // outlive the window that feeds them
};

TEST_F(ReceivePathTest, ReportsBecomeFilesAndRecordsInThePanes) {
  const std::string picture(200000, '\x5A');
  m_camera->SendEvent(
      201, Report("<AIReport count=\"2\" datalen=\"200000\" filetype=\"1\"><Face/><Face/></AIReport>", picture));
  // Each crop is cut by its own offset and datalen: 0 and 3 give aaa, 3 and 2 give bb, 5 and 1
  // give c. The two faces of the first report carry no offsets, so both get the whole picture.
  m_camera->SendEvent(201,
                      Report("<AIReport count=\"3\" datalen=\"0\" filetype=\"2\"><Face offset=\"0\" datalen=\"3\"/>"
                             "<Face offset=\"3\" datalen=\"2\"/><Face offset=\"5\" datalen=\"1\"/></AIReport>",
                             "aaabbc"));
  camsim::CaptureSpec plate;
  plate.kind = 4;
  m_camera->SendCapture(plate);
  // The first report's two faces reach both panes; the three crops and the plate reach only the
  // second, hence 2 and 2 + 3 + 1 = 6.
  ASSERT_TRUE(Eventually([&] { return m_face.Count() == 2 && m_personVehicle.Count() == 6; }));

  std::lock_guard<std::mutex> lock(m_personVehicle.mutex);
  const auto& records = m_personVehicle.records;
  EXPECT_EQ(ReadFile(records[0].ImagePath), picture);
  EXPECT_EQ(ReadFile(records[1].ImagePath), picture);
  EXPECT_EQ(ReadFile(records[2].ImagePath), "aaa");
  EXPECT_EQ(ReadFile(records[3].ImagePath), "bb");
  EXPECT_EQ(ReadFile(records[4].ImagePath), "c");
  EXPECT_EQ(records[5].FileType, 4);
  EXPECT_EQ(records[5].Plate_num, CString(L"京A12345"));
  EXPECT_EQ(records[5].DeviceID, 5);
  EXPECT_EQ(records[5].DeviceIp, CString(L"127.0.0.1"));
}

TEST_F(ReceivePathTest, HostileReportsAreDroppedAndTheNextOneStillArrives) {
  // Some lengths contradict the bytes sent: 500 claimed against the 5 of "short", a crop ending at
  // 2 + 99 = 101 in 3 bytes, and a negative length.
  const std::string hostile[] = {
      Report("<r count=\"1\" datalen=\"500\" filetype=\"1\"><Face/></r>", "short"),  // lengths beyond the event
      std::string("<r count=\"1\" datalen=\"0\" filetype=\"1\"><Face/></r>"),        // no terminator
      Report("<r count=\"1\" datalen=\"0\" filetype=\"1\"><Face offset=\"2\" datalen=\"99\"/></r>", "abc"),  // crop out
      Report("<r count=\"1\" datalen=\"-5\" filetype=\"1\"><Face/></r>", ""),
      Report("<r count=\"1\" filetype=\"1\" description=\"" + std::string(70000, 'x') + "\"><Face/></r>", ""),
      Report("not xml at all", "zz"),
  };
  for (const std::string& body : hostile) m_camera->SendEvent(201, body);
  // Sent last, so its picture in the pane shows that the worker has got past the reports before
  // it.
  m_camera->SendEvent(201, Report("<r count=\"1\" datalen=\"2\" filetype=\"1\"><Face/></r>", "ok"));
  ASSERT_TRUE(Eventually([&] {
    std::lock_guard<std::mutex> lock(m_face.mutex);
    return !m_face.records.empty() && ReadFile(m_face.records.back().ImagePath) == "ok";
  }));
  // Taken only after the wait, whose predicate locks the same non-recursive mutex.
  std::lock_guard<std::mutex> lock(m_face.mutex);
  for (const _CAPTURE_RECORD& r : m_face.records) {
    // A record without a picture path is accepted; a path that is set must lead to the good
    // report's bytes.
    if (!r.ImagePath.IsEmpty()) {
      EXPECT_EQ(ReadFile(r.ImagePath), "ok");
    }
  }
}

}  // namespace
