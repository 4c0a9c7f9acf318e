// File transfers: firmware upgrade, configuration upload and download, media upload, snapshots.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "SdkFixture.h"
#include "tools/camsim/Pictures.h"

namespace camsdk::test {
namespace {

// Drives the layer's file calls against a simulated camera and checks both ends of a transfer: the
// events that the recorder rec_ collected, and the bytes that the camera or the local disk ended
// up with. Write makes the files to send, and Read takes back what a download left, in a folder
// belonging to one test. Apart from the snapshot call, an accepted transfer returns IPC_OK before
// it has finished, so the tests wait for an event or poll the camera before they compare. Progress
// turns the text of recorded events into number pairs.
class Files : public SdkTest {
 protected:
  void SetUp() override {
    SdkTest::SetUp();
    // The process id and the test name are both in the folder name, so tests running side by side
    // in several processes do not remove or overwrite one another's files.
    folder_ =
        std::filesystem::temp_directory_path() / ("camsdk_files_" + std::to_string(::getpid()) + "_" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    // The reverse of SetUp: the folder goes only after the base has shut down, so anything the
    // base ends can still use its files until then.
    SdkTest::TearDown();
    std::filesystem::remove_all(folder_);
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = (folder_ / name).string();
    // The stream is a temporary, destroyed at the end of this statement, which flushes and closes
    // the file before its path is handed to an upload. Empty bytes still create an empty file.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // A file that cannot be opened reads as an empty string, so a missing download shows up as a
  // failed comparison.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // (start, filesize) of every progress event of this code.
  std::vector<std::pair<long, long>> Progress(LONGLONG handle, LONG code) {
    // For use after a wait. Inside a WaitEvents predicate the static overload below works on the
    // list the predicate is given.
    return Progress(rec_.events(), handle, code);
  }
  static std::vector<std::pair<long, long>> Progress(const std::vector<StatusEvent>& events, LONGLONG handle,
                                                     LONG code) {
    std::vector<std::pair<long, long>> out;
    for (const StatusEvent& e : events) {
      if (e.handle != handle || e.code != code) continue;
      // The -1 values stay when the text does not match, so a malformed progress event appears as
      // (-1, -1) and fails the checks instead of vanishing.
      long start = -1, size = -1;
      // Skips to the first quote, whatever the attribute before it is called, then needs filesize
      // as the next attribute: start="65536" filesize="614417" gives (65536, 614417).
      std::sscanf(e.data.c_str(), "%*[^\"]\"%ld\" filesize=\"%ld\"", &start, &size);
      out.emplace_back(start, size);
    }
    return out;
  }
  std::filesystem::path folder_;
};

// The bytes begin 7, 138, 18 and repeat only after 251 positions, a prime. Pieces of a
// power-of-two size therefore start at different points of the pattern, and a swapped, lost or
// doubled piece changes the result.
std::string Pattern(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = char((i * 131 + 7) % 251);
  return s;
}

TEST_F(Files, UpgradeReportsProgressThenTheCameraRestartsWithItsNewVersion) {
  camsim::Camera* camera = AddCamera();
  const LONGLONG handle = LoginOk(camera);
  // 614417 bytes: the odd 17 keep the size from being a multiple of 1024, so the end of the file
  // is covered too.
  const std::string firmware = Pattern(600 * 1024 + 17);
  const std::string path = Write("fw.bin", firmware);
  // Closing with no upload running is no error.
  ASSERT_EQ(IP_NET_DVR_CloseUpgradeHandle(handle), IPC_OK);
  ASSERT_EQ(IP_NET_DVR_Upgrade(handle, path.c_str()), IPC_OK);
  ASSERT_TRUE(rec_.WaitEvents([&](const auto& es) {
    auto p = Progress(es, handle, IPC_EVENT_UPLOAD_PROGRESS);
    return !p.empty() && p.back().first == long(firmware.size());
  }));
  const auto progress = Progress(handle, IPC_EVENT_UPLOAD_PROGRESS);
  ASSERT_GE(progress.size(), 5u);
  for (size_t i = 0; i < progress.size(); ++i) {
    EXPECT_EQ(progress[i].second, long(firmware.size()));
    if (i > 0) {
      // Strictly greater: a repeated or backward position fails, even if the last one is right.
      EXPECT_GT(progress[i].first, progress[i - 1].first);
    }
  }
  // The camera took the exact bytes, restarts, and the login comes back with the new version.
  ASSERT_TRUE(Eventually([&] { return camera->Uploads().size() == 1; }));
  EXPECT_EQ(camera->Uploads()[0].bytes, firmware);
  // Only the last part of the local path travels as the name.
  EXPECT_EQ(camera->Uploads()[0].name, "fw.bin");
  ASSERT_TRUE(rec_.WaitEvent(handle, IPC_EVENT_NETWORK_ERROR));
  ASSERT_TRUE(rec_.WaitEvents([&](const auto& es) { return Recorder::Count(es, handle, IPC_EVENT_LOGIN_OK) == 2; }));
  // The same handle serves after the restart; the test makes no second login call.
  ASSERT_EQ(IP_NET_DVR_WriteAUXStringEx(handle, "SYSTEM_CONTROL_MESSAGE", 1012, 0, ""), IPC_OK);
  ASSERT_TRUE(rec_.WaitReply(handle, 1012));
  EXPECT_NE(rec_.LastReply(handle, 1012).data.find("V2.0.1.6"), std::string::npos);
}

TEST_F(Files, UploadsThatCannotStartAreRefused) {
  camsim::Camera* camera = AddCamera();
  const LONGLONG handle = LoginOk(camera);
  EXPECT_EQ(IP_NET_DVR_Upgrade(handle, (folder_ / "missing.bin").c_str()), IPC_ERR_OPEN_FILE);
  EXPECT_EQ(IP_NET_DVR_Upgrade(handle, Write("empty.bin", "").c_str()), IPC_ERR_FILE_SIZE);
  EXPECT_EQ(IP_NET_DVR_Upgrade(handle, nullptr), IPC_ERR_INVALID_ARGUMENT);
  // Set after the login, so that the login itself is not slowed.
  camera->SetReplyDelay(2000);  // keeps the first upload waiting for its result
  ASSERT_EQ(IP_NET_DVR_SetConfigFile(handle, Write("a.xml", "<Config />").c_str()), IPC_OK);
  // One upload at a time for a login: b.xml is refused while a.xml still waits for its result.
  EXPECT_EQ(IP_NET_DVR_SetConfigFile(handle, Write("b.xml", "<Config />").c_str()), IPC_ERR_BUSY);
  // Closing gives up the waiting upload, which frees the login for c.xml at once.
  EXPECT_EQ(IP_NET_DVR_CloseUpgradeHandle(handle), IPC_OK);
  EXPECT_EQ(IP_NET_DVR_SetConfigFile(handle, Write("c.xml", "<Config />").c_str()), IPC_OK);
}

TEST_F(Files, ConfigurationDownloadAndUploadRoundTrip) {
  camsim::Camera* camera = AddCamera();
  camera->SetConfigBlock(525, "<OSD Title=\"" + std::string(100 * 1024, 'x') + "\" />");  // several chunks
  const LONGLONG handle = LoginOk(camera);
  const std::string local = (folder_ / "127.0.0.1_config.xml").string();
  ASSERT_EQ(IP_NET_DVR_GetConfigFile(handle, local.c_str()), IPC_OK);
  ASSERT_TRUE(rec_.WaitEvent(handle, IPC_EVENT_DOWNLOAD_OK));
  std::vector<LONG> codes;
  for (LONG c : rec_.Codes(handle))
    if (c == IPC_EVENT_DOWNLOAD_START || c == IPC_EVENT_DOWNLOAD_OK) codes.push_back(c);
  EXPECT_EQ(codes, (std::vector<LONG>{IPC_EVENT_DOWNLOAD_START, IPC_EVENT_DOWNLOAD_OK}));
  const auto progress = Progress(handle, IPC_EVENT_DOWNLOAD_PROGRESS);
  ASSERT_FALSE(progress.empty());
  // The last progress event reports the full size as its position.
  EXPECT_EQ(progress.back().first, progress.back().second);
  const std::string file = Read(local);
  EXPECT_EQ(long(file.size()), progress.back().second);
  EXPECT_NE(file.find("command=\"525\""), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(local + ".part"));

  // The downloaded file, changed and sent back, becomes the camera's configuration.
  camera->SetConfigBlock(525, "<OSD Title=\"changed\" />");
  // The camera's block was overwritten just before, so the run of x found in it below can only
  // have come from this file.
  ASSERT_EQ(IP_NET_DVR_SetConfigFile(handle, local.c_str()), IPC_OK);
  ASSERT_TRUE(Eventually([&] { return camera->Uploads().size() == 1; }));
  EXPECT_NE(camera->ConfigBlock(525).find(std::string(1000, 'x')), std::string::npos);
  // The camera's answer follows the upload's last progress event.
  ASSERT_TRUE(rec_.WaitEvent(handle, IPC_EVENT_UPLOAD_RESULT));
  EXPECT_EQ(rec_.Last(handle, IPC_EVENT_UPLOAD_RESULT).data, "<UploadResult status=\"0\" />");
  std::vector<LONG> order;
  for (LONG c : rec_.Codes(handle))
    if (c == IPC_EVENT_UPLOAD_PROGRESS || c == IPC_EVENT_UPLOAD_RESULT) order.push_back(c);
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(order.back(), IPC_EVENT_UPLOAD_RESULT);
  EXPECT_EQ(std::count(order.begin(), order.end(), IPC_EVENT_UPLOAD_RESULT), 1);

  // A file the camera cannot read as a configuration is refused, and the refusal is reported.
  ASSERT_EQ(IP_NET_DVR_SetConfigFile(handle, Write("bad.xml", "<Other />").c_str()), IPC_OK);
  // The result of the good upload is still recorded, so waiting for a first result would return at
  // once; the second is the refusal.
  ASSERT_TRUE(rec_.WaitEvents([&](const auto& es) { return Recorder::Count(es, handle, IPC_EVENT_UPLOAD_RESULT) == 2; }));
  EXPECT_EQ(rec_.Last(handle, IPC_EVENT_UPLOAD_RESULT).data, "<UploadResult status=\"3\" />");
}

TEST_F(Files, DownloadOfAMissingFileFails) {
  camsim::Camera* camera = AddCamera();
  const LONGLONG handle = LoginOk(camera);
  const std::string local = (folder_ / "nothing.bin").string();
  // The request is accepted although the camera has no such file; the failure arrives later as an
  // event.
  ASSERT_EQ(IP_NET_DVR_GetFileByName(handle, 0, "/mnt/nand/none", local.c_str()), IPC_OK);
  ASSERT_TRUE(rec_.WaitEvent(handle, IPC_EVENT_DOWNLOAD_FAILED));
  EXPECT_FALSE(std::filesystem::exists(local));
  EXPECT_FALSE(std::filesystem::exists(local + ".part"));
}

TEST_F(Files, DownloadInterruptedByALostConnectionStartsOver) {
  camsim::Camera* camera = AddCamera();
  camera->SetConfigBlock(525, "<OSD Title=\"" + std::string(200 * 1024, 'y') + "\" />");
  const LONGLONG handle = LoginOk(camera);
  camera->SetReplyDelay(400);
  const std::string local = (folder_ / "cfg.xml").string();
  ASSERT_EQ(IP_NET_DVR_GetConfigFile(handle, local.c_str()), IPC_OK);
  ASSERT_TRUE(rec_.WaitEvent(handle, IPC_EVENT_DOWNLOAD_START));
  ASSERT_TRUE(Eventually([&] {  // the camera holds the file back while the connection drops
    const auto r = camera->ReceivedRequests();
    return std::find(r.begin(), r.end(), "GET_FILE:0") != r.end();
  }));
  camera->DropConnections();
  // Lifted before the reconnection, so the second attempt is not held back as the first was.
  camera->SetReplyDelay(0);
  ASSERT_TRUE(rec_.WaitEvent(handle, IPC_EVENT_DOWNLOAD_RESTART)) << ::testing::PrintToString(rec_.Codes(handle));
  ASSERT_TRUE(rec_.WaitEvent(handle, IPC_EVENT_DOWNLOAD_OK));
  EXPECT_NE(Read(local).find(std::string(1000, 'y')), std::string::npos);
}

// The channel says what the camera does with the upload: 0 its configuration, 1 its firmware, else a media file.
TEST_F(Files, MediaUploadFromMemoryGoesAsTheKindItsChannelNames) {
  // The block's XML is escaped inside an attribute; the camera must unescape it to hold the OSD
  // element compared below.
  const std::string config = "<Config><Block command=\"525\" text=\"&lt;OSD Title=&quot;Gate&quot; /&gt;\" /></Config>";
  const struct {
    LONG channel;
    std::string bytes;
    camsdk::proto::FileKind kind;
  } cases[] = {
      {0, config, camsdk::proto::kFileConfig},
      {1, Pattern(4000), camsdk::proto::kFileFirmware},
      {2, Pattern(3000), camsdk::proto::kFileMedia},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.channel);
    // A fresh camera for each case, so its upload count starts at zero and no earlier
    // configuration or firmware shows.
    camsim::Camera* camera = AddCamera();
    const std::string version = camera->version();
    const LONGLONG handle = LoginOk(camera);
    // The bytes come from memory, so the path need not exist; it only supplies the name, cut at
    // the backslash.
    ASSERT_EQ(IP_NET_DVR_UploadMediaFile(handle, "c:\\media\\door.wav", c.channel, c.bytes.data(), LONG(c.bytes.size())),
              IPC_OK);
    ASSERT_TRUE(Eventually([&] { return camera->Uploads().size() == 1; }));
    EXPECT_EQ(camera->Uploads()[0].name, "door.wav");
    EXPECT_EQ(camera->Uploads()[0].bytes, c.bytes);
    EXPECT_EQ(camera->Uploads()[0].kind, c.kind);
    // Comparing two truth values checks both directions: the configuration changes for channel 0
    // and stays as it was for 1 and 2. The version check below does the same for channel 1.
    EXPECT_EQ(camera->ConfigBlock(525) == "<OSD Title=\"Gate\" />", c.kind == camsdk::proto::kFileConfig);
    EXPECT_EQ(camera->version() != version, c.kind == camsdk::proto::kFileFirmware);
  }
}

TEST_F(Files, SnapshotWithItsOwnLogin) {
  camsim::Camera* camera = AddCamera();
  const std::string path = (folder_ / "snap.jpg").string();
  ASSERT_EQ(IP_NET_DVR_CaptureJPEGPictureWithIp("127.0.0.1", camera->port(), 0, 85, "admin", "907135", path.c_str()),
            IPC_OK);
  // Read without any wait: the call returns only once the picture is on disk.
  EXPECT_EQ(Read(path), camsim::PictureFor(0));
  EXPECT_EQ(IP_NET_DVR_CaptureJPEGPictureWithIp("127.0.0.1", camera->port(), 0, 85, "admin", "bad",
                                                (folder_ / "no.jpg").c_str()),
            IPC_ERR_REFUSED);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "no.jpg"));
}

}  // namespace
}  // namespace camsdk::test
