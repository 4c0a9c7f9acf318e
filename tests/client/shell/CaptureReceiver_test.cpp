// Capture reports to picture files and capture records: whole-picture and crop reports, the kinds table with
// folders and captions, the keys and picture names a report gives every workstation, names too long to write,
// undecodable texts, the face and temperature results, the face alarms with their sounds, which panes receive a
// record, the captures no pane has room for (no picture, counted for their camera), and the start's sweep of
// half-written pictures.
#include "client/shell/CaptureReceiver.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <unistd.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "client/CaptureRecord.h"
#include "client/RecordJournal.h"
#include "core/PictureStore.h"
#include "client/shell/ReceiveHost.h"
#include "client/shell/RecvQueue.h"
#include "platform/win/codepage.h"
#include "platform/win/path.h"
#include "tests/support/EventLog.h"

namespace {

namespace fs = std::filesystem;

// Keeps a copy of each record it accepts, so tests can check records after the receive item has
// gone back to the queue. One flag drives both answers: a pane without room says so in HasRoomFor
// and also refuses the record in AddCaptureRecord, so the two can't disagree.
struct Pane : ICapturePane {
  int AddCaptureRecord(LONGLONG, _CAPTURE_RECORD* record) override {
    if (!room) return kPaneOverShare;
    records.push_back(*record);
    return 0;
  }
  bool HasRoomFor(const _CAPTURE_RECORD&) override { return room; }
  std::vector<_CAPTURE_RECORD> records;
  bool room = true;  // false: the pane's writer queue has no room for the camera
};

// Sits apart from the capture panes, so a test can tell that a record reached the visitor screen
// and not just a pane.
struct Visitors : IVisitorScreen {
  int PushVisitor(_CAPTURE_RECORD* record) override {
    records.push_back(*record);
    return 0;
  }
  std::vector<_CAPTURE_RECORD> records;
};

// One AddAlarm call as the host received it, with the raw bytes already copied back into a record.
struct Alarm {
  LONGLONG handle;
  _ALARM_RECORD record;
  CString image;
};

// Plays the rest of the client for the receiver: one known device, settings and switches a test
// can change between reports, and lists of what came out. The tests run on one thread, so the
// lists need no lock.
class Host : public ICaptureHost {
 public:
  bool FindDeviceByLogin(LONGLONG handle, _DEVICE_INFO& out) override {
    // Login handle 7 is the one registered device; another handle, such as 99, exercises the path
    // of a camera the registry does not know.
    if (handle != 7) return false;
    out = device;
    return true;
  }
  int AddAlarm(LONGLONG handle, const char* record, int length, const CString& image) override {
    Alarm a{handle, {}, image};
    // The alarm arrives as plain bytes and a length, so it is copied out before the caller's
    // buffer goes away. The receiver has to pass exactly 168 as the length.
    std::memcpy(&a.record, record, sizeof a.record);
    EXPECT_EQ(length, 168);
    alarms.push_back(a);
    return 0;
  }
  // Handing back the default text makes the captions checked below the ones built into the
  // receiver, whatever language files exist on the machine.
  CString GetText(const char*, const wchar_t* defaultText) override { return defaultText; }
  CString ReceiveFolder() override { return receiveFolder; }
  bool IsUiEnabled(const char* mainName, const char* subName) override {
    // A switch is on when its two names, joined by an underscore, are in the set. With the set
    // empty every switch is off, which is the state each test starts in.
    return switches.count(std::string(mainName) + "_" + subName) > 0;
  }
  std::shared_ptr<const _ALARM_SETTINGS> AlarmSettings() override {
    // A fresh copy per call: settings a test changes later do not alter a snapshot already handed
    // out.
    return std::make_shared<const _ALARM_SETTINGS>(settings);
  }
  void PlayAlarmSound(const CString& file) override { sounds.push_back(file); }
  bool HasAIPage() override { return aiPage; }
  // The three panes of the AI page come and go together with aiPage. The temperature page's pane
  // below does not depend on it.
  ICapturePane* FacePane() override { return aiPage ? &face : nullptr; }
  ICapturePane* PersonVehiclePane() override { return aiPage ? &personVehicle : nullptr; }
  ICapturePane* AITemperaturePane() override { return aiPage ? &aiTemperature : nullptr; }
  ICapturePane* TemperaturePagePane() override { return &temperaturePage; }
  bool HasSignInPage() override { return true; }
  IVisitorScreen* VisitorScreen() override { return &visitors; }

  _DEVICE_INFO device;
  CString receiveFolder;
  std::set<std::string> switches;
  _ALARM_SETTINGS settings;
  bool aiPage = true;
  Pane face, personVehicle, aiTemperature, temperaturePage;
  Visitors visitors;
  std::vector<Alarm> alarms;
  std::vector<CString> sounds;
};

// Records hold paths in Windows form; the file system calls in these tests need the native form.
std::string Local(const CString& path) { return win::ToNativePath(path.GetString()); }

// A file that can't be opened reads as an empty string, so comparing with non-empty bytes also
// proves that the file exists.
std::string ReadFile(const CString& path) {
  std::ifstream in(Local(path), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The names in a folder, sorted.
std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // The error code makes a folder that is missing, or that lies below a plain file, give an empty
  // list instead of an exception. Several cases look into folders that were never created.
  for (const auto& entry : fs::directory_iterator(folder, error)) names.push_back(entry.path().filename().string());
  // Directory order is unspecified, so without sorting the comparisons with fixed lists would
  // depend on the file system.
  std::sort(names.begin(), names.end());
  return names;
}

// Gives each test its own folder, host, queue and receiver. A report goes through the real queue
// with Process, and its effects are then read from the host's lists and from the folder.
class CaptureReceiverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep test processes running at the same time out of each
    // other's folders. The name also serves as the filter when log lines are counted.
    m_dir = fs::temp_directory_path() / ("capture_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
    m_host.device.id = 42;
    m_host.device.ip = L"10.0.0.9";
    // With a save directory set and the receive folder left empty, pictures land directly below
    // the test's folder, for example in "face_img".
    m_host.device.savedir = CString(m_dir.string().c_str());
    m_host.device.RecvFace = 1;
  }
  void TearDown() override { fs::remove_all(m_dir); }

  // Queues the report as the SDK's status event would and processes it on this thread.
  void Process(const std::string& xml, const std::string& pictures = "", DWORD code = 201, LONGLONG handle = 7) {
    // The body is the XML, four zero bytes, then the picture bytes. Offsets in the XML count from
    // the first picture byte: in a report with 60 bytes of XML, offset 0 is byte 64 of the body.
    std::string body = xml;
    body.append(4, '\0');
    body += pictures;
    // A refused report ends the helper here, before PopReport is asked for an item that was never
    // queued.
    ASSERT_EQ(QueueCaptureReport(m_queue, true, handle, code, body.data(), static_cast<LONG>(body.size())),
              kRecvQueued);
    _RECV_ITEM* item = m_queue.PopReport();
    m_receiver.ProcessReceivedRecord(item);
    // The item goes back only after processing, since the receiver works from its contents until
    // then. The fake panes hold copies, so the records outlive it.
    m_queue.ReturnItem(item);
  }
  // The temperature page's pane gets records only while its switch is on. That is why most tests
  // insert "CRanvikClientDlg_CTemperatureFilterDlg" first; without it this list stays empty.
  std::vector<_CAPTURE_RECORD>& Records() { return m_host.temperaturePage.records; }

  fs::path m_dir;
  Host m_host;
  CRecvQueue m_queue;
  // Declared after m_host because it is built with a reference to it; members are destroyed in
  // reverse order, so the host also outlives the receiver.
  CCaptureReceiver m_receiver{m_host};
};

// A whole-picture report carries one picture for all its objects. Both faces must give a record of
// their own, yet point to the same single file.
TEST_F(CaptureReceiverTest, WholePictureIsWrittenOnceAndSharedByEveryFace) {
  m_host.switches.insert("CRanvikClientDlg_CTemperatureFilterDlg");
  const std::string picture(5000, '\xAB');
  Process("<r count=\"2\" datalen=\"5000\" filetype=\"1\" time=\"2024-05-06 07:08:09\"><Face/><Face/></r>", picture);
  ASSERT_EQ(Records().size(), 2u);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const _CAPTURE_RECORD& r = Records()[i];
    EXPECT_EQ(ReadFile(r.ImagePath), picture);
    const std::string name = fs::path(Local(r.ImagePath)).filename().string();
    // The camera's time, 0 for the whole picture, then the report's key.
    EXPECT_EQ(name.substr(0, 20), "2024-05-06_070809_0_") << name;
    // The length is 17 characters of time and "_0_", which make 20, then 16 of key and 4 of
    // extension: 40 in all.
    EXPECT_EQ(name.size(), 20u + 16 + 4) << name;
    EXPECT_NE(Local(r.ImagePath).find("/face_img/"), std::string::npos);
    EXPECT_EQ(r.DeviceID, 42);
    EXPECT_EQ(r.DeviceIp, CString(L"10.0.0.9"));
    EXPECT_EQ(r.AddTM, CString(L"2024-05-06 07:08:09"));
    EXPECT_EQ(r.Caption, CString(L"人脸"));
    // The report has no FaceExt element, so no face result overwrites this value.
    EXPECT_EQ(r.Result, -200);
  }
  EXPECT_EQ(FilesIn(m_dir / "face_img"), std::vector<std::string>{fs::path(Local(Records()[0].ImagePath)).filename()})
      << "one file, and no temporary one left";
}

// Twelve bytes are sent: 0 to 3 are A, 4 to 9 are B, 10 and 11 are C. The crop at 11 with length 2
// would end at 13, past the data, and the one at -1 starts before it. Both still give a record,
// just without a picture.
TEST_F(CaptureReceiverTest, CropsAreWrittenFromTheirOwnBytesAndOutsideOnesGetNoFile) {
  m_host.switches.insert("CRanvikClientDlg_CTemperatureFilterDlg");
  const std::string data = "AAAABBBBBBCC";
  Process(
      "<r count=\"5\" datalen=\"0\" filetype=\"2\">"
      "<Face offset=\"0\" datalen=\"4\"/><Face offset=\"4\" datalen=\"6\"/><Face offset=\"10\" datalen=\"2\"/>"
      "<Face offset=\"11\" datalen=\"2\"/><Face offset=\"-1\" datalen=\"2\"/></r>",
      data);
  ASSERT_EQ(Records().size(), 5u);
  EXPECT_EQ(ReadFile(Records()[0].ImagePath), "AAAA");
  EXPECT_EQ(ReadFile(Records()[1].ImagePath), "BBBBBB");
  EXPECT_EQ(ReadFile(Records()[2].ImagePath), "CC");
  EXPECT_TRUE(Records()[3].ImagePath.IsEmpty());  // past the end of the data
  EXPECT_TRUE(Records()[4].ImagePath.IsEmpty());  // before it
  const std::string name = fs::path(Local(Records()[2].ImagePath)).filename().string();
  // Crops are numbered from 1 in the order of their elements, so the third is "_3_"; 0 is kept for
  // the whole picture. The number starts at character 17, right after the time, even though this
  // report names no time.
  EXPECT_EQ(name.substr(17, 3), "_3_") << name;
}

// Eight bytes come in. The first crop writes 0 to 3, the second has the same range and reuses that
// file, the third wants 0 to 7 and is refused, and the fourth writes 4 to 7. Two files hold eight
// bytes, so a small report with many overlapping crops can't fill the disk.
TEST_F(CaptureReceiverTest, EqualCropsShareOneFileAndCropsNeverWriteMoreThanTheReportBrought) {
  m_host.switches.insert("CRanvikClientDlg_CTemperatureFilterDlg");
  Process(
      "<r count=\"4\" datalen=\"0\" filetype=\"2\">"
      "<Face offset=\"0\" datalen=\"4\"/><Face offset=\"0\" datalen=\"4\"/><Face offset=\"0\" datalen=\"8\"/>"
      "<Face offset=\"4\" datalen=\"4\"/></r>",
      "AAAABBBB");
  ASSERT_EQ(Records().size(), 4u);
  EXPECT_EQ(ReadFile(Records()[0].ImagePath), "AAAA");
  EXPECT_EQ(Records()[1].ImagePath, Records()[0].ImagePath);
  EXPECT_TRUE(Records()[2].ImagePath.IsEmpty()) << "overlaps bytes already written";
  EXPECT_EQ(ReadFile(Records()[3].ImagePath), "BBBB");
  EXPECT_EQ(FilesIn(m_dir / "body_img").size(), 2u);
}

// The number of objects is the smallest of the report's count, its Face elements and
// kMaxReportObjects: count 2 with 5 elements gives 2, count 5 with 3 elements gives 3. Records and
// alarms both follow that number.
TEST_F(CaptureReceiverTest, ObjectsStopAtTheReportsCountAndAtTheCeiling) {
  m_host.switches.insert("CRanvikClientDlg_CTemperatureFilterDlg");
  // A face result that raises an alarm, so that the limit can be checked on alarms too and not
  // just on records.
  const std::string faces = "<FaceRec UserId=\"0\" FaceId=\"0\"/><FaceExt Result=\"2\" Similar=\"10\"/>";
  struct Case {
    int count;
    int elements;
    size_t objects;
  } cases[] = {{2, 5, 2}, {5, 3, 3}, {100000, 1000, kMaxReportObjects}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    Records().clear();
    m_host.alarms.clear();
    const size_t filesBefore = FilesIn(m_dir / "face_img").size();
    std::string xml = "<r count=\"" + std::to_string(c.count) + "\" datalen=\"1000\" filetype=\"1\">";
    for (int i = 0; i < c.elements; ++i) xml += "<Face/>";
    Process(xml + faces + "</r>", std::string(1000, 'J'));
    EXPECT_EQ(Records().size(), c.objects);
    EXPECT_EQ(m_host.alarms.size(), c.objects);
    // One more file per case, however many objects there are, because they share the whole
    // picture. The XML differs from case to case, so each case gets a new name and does not
    // replace the file before it.
    EXPECT_EQ(FilesIn(m_dir / "face_img").size(), filesBefore + 1);
  }
}

// With a receive folder (the site picture store) a device's captures stay in it, under the last folder name of its
// save directory (chosen on whichever workstation added it) or its address.
TEST(CaptureSaveDirTest, CapturesStayInTheReceiveFolderUnderTheDevicesFolderName) {
  // Ends with a separator, which is why "RecvFile" can be appended to it directly in the last
  // case.
  const CString program(win::ProgramFolder().c_str());
  struct Case {
    const wchar_t* savedir;
    const wchar_t* ip;
    int64_t id;
    const wchar_t* receive;
    CString expected;
  } cases[] = {
      {L"D:\\pics\\gate", L"10.0.0.9", 4, L"C:\\recv", L"C:\\recv\\gate"},
      {L"D:\\pics\\gate\\", L"10.0.0.9", 4, L"C:\\recv", L"C:\\recv\\gate"},
      {L"/srv/other/RecvFile/192.168.1.5", L"10.0.0.9", 4, L"C:\\recv", L"C:\\recv\\192.168.1.5"},
      {L"D:\\", L"10.0.0.9", 4, L"C:\\recv", L"C:\\recv\\10.0.0.9"},  // a drive is no folder name
      {L"D:\\pics\\gate", L"10.0.0.9", 4, L"", L"D:\\pics\\gate"},    // no store: the device's own folder
      {L"", L"10.0.0.9", 4, L"C:\\recv", L"C:\\recv\\10.0.0.9"},
      {L"", L"10.0.0.9", 4, L"C:\\recv\\/", L"C:\\recv\\10.0.0.9"},
      {L"", L"bs:AB-12", 4, L"C:\\recv", L"C:\\recv\\4"},  // a P2P identity is no folder name
      {L"", L"..", 4, L"C:\\recv", L"C:\\recv\\4"},
      {L"", L"", 0, L"C:\\recv", L"C:\\recv\\0"},  // a login handle the registry does not know
      {L"", L"10.0.0.9", 4, L"", program + L"RecvFile\\10.0.0.9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CStringA(c.expected).GetString());
    _DEVICE_INFO device;
    device.savedir = c.savedir;
    device.ip = c.ip;
    device.id = c.id;
    EXPECT_EQ(CaptureSaveDir(device, c.receive), c.expected);
  }
}

TEST_F(CaptureReceiverTest, ADeviceWithoutAFolderWritesUnderTheReceiveFolder) {
  m_host.switches.insert("CRanvikClientDlg_CTemperatureFilterDlg");
  m_host.device.savedir.Empty();
  m_host.receiveFolder = CString((m_dir / "recv").string().c_str());
  Process("<r count=\"1\" datalen=\"3\" filetype=\"1\"><Face/></r>", "JPG");
  ASSERT_EQ(Records().size(), 1u);
  EXPECT_EQ(fs::path(Local(Records()[0].ImagePath)).parent_path(), m_dir / "recv" / "10.0.0.9" / "face_img");
  EXPECT_EQ(ReadFile(Records()[0].ImagePath), "JPG");
}

// Calls WritePictureFile directly and makes it fail in three ways: the folder can't be created,
// the name can't be taken, and the write stops partway. After each, neither a partial picture nor
// a temporary may remain.
TEST_F(CaptureReceiverTest, APictureIsWholeUnderItsNameOrAbsent) {
  const std::string bytes(100000, 'P');
  struct Case {
    const char* what;
    fs::path folder;
    rlim_t sizeLimit;  // RLIM_INFINITY: none; else a full disk after that many bytes
    bool written;
  } cases[] = {
      {"written", m_dir / "ok", RLIM_INFINITY, true},
      {"folder below a file", m_dir / "plain" / "sub", RLIM_INFINITY, false},
      {"name taken by a folder", m_dir / "taken", RLIM_INFINITY, false},
      {"disk full", m_dir / "full", 4096, false},
  };
  // A plain file at this path makes it impossible to create "plain/sub", and a folder named
  // "p.jpg" below makes it impossible to put a picture under that name. File permissions would not
  // do, as they don't hold back root.
  std::ofstream(m_dir / "plain") << "a file";
  fs::create_directories(m_dir / "taken" / "p.jpg");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = (c.folder / "p.jpg").string();
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Writing past the size limit raises SIGXFSZ, which by default ends the process. Ignored, the
    // write fails with an error instead, much as on a full disk.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // Lowers the soft limit alone. The hard limit stays as it was, so the process can raise the
    // soft one again afterwards.
    limited.rlim_cur = c.sizeLimit;
    setrlimit(RLIMIT_FSIZE, &limited);
    const int result = WritePictureFile(name, c.folder.string(), bytes.data(), bytes.size());
    // Restored straight after the call and before any check, because the limit holds for the whole
    // process and would also cut off a log or test report that grows past 4096 bytes.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(result == 0, c.written);
    if (c.written) {
      EXPECT_EQ(ReadFile(CString(name.c_str())), bytes);
    } else if (c.folder != m_dir / "taken") {
      // Not checked for "taken", where the name does exist: it is the folder placed there
      // beforehand, and it must survive.
      EXPECT_FALSE(fs::exists(name));
    }
    for (const std::string& left : FilesIn(c.folder)) EXPECT_EQ(left, "p.jpg") << "no temporary file stays";
  }
}

// A camera whose folder is broken keeps delivering captures, so the records must go on without a
// picture and the log must not gain a line for each one.
TEST_F(CaptureReceiverTest, CapturesWhosePictureCannotBeWrittenAreStoredWithoutItAndLoggedOnce) {
  m_host.switches.insert("CRanvikClientDlg_CTemperatureFilterDlg");
  std::ofstream(m_dir / "blocked") << "a file where the folder should be";
  m_host.device.savedir = CString((m_dir / "blocked" / "pics").string().c_str());
  // Counted as a difference, and only for lines naming this test's folder, so lines from other
  // tests or earlier runs don't matter.
  const int logged = telvane::test::EventLogLinesWith("picture not written", m_dir.filename().string());
  for (int i = 0; i < 3; ++i) Process("<r count=\"1\" datalen=\"1\" filetype=\"1\"><Face/></r>", "J");
  ASSERT_EQ(Records().size(), 3u);
  for (const _CAPTURE_RECORD& r : Records()) EXPECT_TRUE(r.ImagePath.IsEmpty());
  EXPECT_EQ(telvane::test::EventLogLinesWith("picture not written", m_dir.filename().string()), logged + 1);
  // Once the folder works again, a new failure is news.
  fs::remove(m_dir / "blocked");
  // This success ends the first run of failures. Three failures gave one line; the failure after
  // this success gives the second, hence logged + 2 at the end.
  Process("<r count=\"1\" datalen=\"1\" filetype=\"1\"><Face/></r>", "J");
  EXPECT_EQ(ReadFile(Records().back().ImagePath), "J");
  // The successful write turned "blocked" into a real folder tree, so it has to be removed with
  // its contents before a plain file can take its place again.
  fs::remove_all(m_dir / "blocked");
  std::ofstream(m_dir / "blocked") << "blocked again";
  Process("<r count=\"1\" datalen=\"1\" filetype=\"1\"><Face/></r>", "J");
  EXPECT_TRUE(Records().back().ImagePath.IsEmpty());
  EXPECT_EQ(telvane::test::EventLogLinesWith("picture not written", m_dir.filename().string()), logged + 2);
}

// File type 3 splits by the Vehicle element: cycle 0 is a motor vehicle, while cycle 1 or no
// element at all makes it kind 5. 1003 becomes 1005 in the same way. A plate's number wins over
// the description in the caption, a body picture takes the description, and an unknown type such
// as 7 goes to the save directory itself.
TEST_F(CaptureReceiverTest, KindsChooseFolderCaptionAndKind) {
  m_host.switches.insert("CRanvikClientDlg_CTemperatureFilterDlg");
  struct Case {
    const char* xml;
    const char* folder;  // below the save directory, "" for the save directory itself
    int kind;
    const wchar_t* caption;
    // -1 when the report has no Vehicle element, which keeps "not described" apart from cycle 0.
    int cycle;
  } cases[] = {
      {"<r count=\"1\" datalen=\"1\" filetype=\"3\"><Face/><Vehicle cycle=\"0\" type=\"2\" color=\"5\"/></r>",
       "car_img", 3, L"车形", 0},
      {"<r count=\"1\" datalen=\"1\" filetype=\"3\"><Face/><Vehicle cycle=\"1\" type=\"2\" color=\"5\"/></r>",
       "NonMotor_img", 5, L"非机动车", 1},
      {"<r count=\"1\" datalen=\"1\" filetype=\"3\"><Face/></r>", "NonMotor_img", 5, L"非机动车", -1},
      {"<r count=\"1\" datalen=\"1\" filetype=\"1003\"><Face/><Vehicle cycle=\"0\"/></r>", "car_img", 1003, L"车形原图",
       0},
      {"<r count=\"1\" datalen=\"1\" filetype=\"1003\"><Face/></r>", "NonMotor_img", 1005, L"非机动车原图", -1},
      {"<r count=\"1\" datalen=\"1\" filetype=\"4\" description=\"x\"><Face/><Plate color=\"2\" num=\"AB12\"/></r>",
       "plate_number_img", 4, L"车牌:AB12", -1},
      {"<r count=\"1\" datalen=\"1\" filetype=\"7\"><Face/></r>", "", 7, L"新类型", -1},
      {"<r count=\"1\" datalen=\"1\" filetype=\"2\" description=\"Gate 3\"><Face/></r>", "body_img", 2, L"Gate 3", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    Records().clear();
    Process(c.xml, "J");
    ASSERT_EQ(Records().size(), 1u);
    const _CAPTURE_RECORD& r = Records()[0];
    EXPECT_EQ(r.FileType, c.kind);
    EXPECT_EQ(r.Caption, CString(c.caption));
    EXPECT_EQ(r.Vehicle_cycle, c.cycle);
    EXPECT_EQ(fs::path(Local(r.ImagePath)).parent_path(), c.folder[0] ? m_dir / c.folder : m_dir);
  }
}

// Keys and picture names come from the report as the camera sent it: another workstation receiving the same report
// makes the same ones under its own store, and any other report makes others.
TEST_F(CaptureReceiverTest, OneReportGivesEveryWorkstationTheSameKeysAndPictureNames) {
  m_host.switches.insert("CRanvikClientDlg_CTemperatureFilterDlg");
  // Without a save directory both runs depend on the receive folder alone, which is then the only
  // difference between the two workstations.
  m_host.device.savedir.Empty();
  // Two crops per report, with the description as the only thing that can change: enough to make
  // it another report while time and picture bytes stay equal.
  const auto report = [](const char* description) {
    return std::string("<r count=\"2\" datalen=\"0\" filetype=\"2\" time=\"2024-05-06 07:08:09\" description=\"") +
           description + "\"><Face offset=\"0\" datalen=\"2\"/><Face offset=\"2\" datalen=\"2\"/></r>";
  };
  const CString stores[] = {CString((m_dir / "a").string().c_str()), CString((m_dir / "b").string().c_str())};
  for (const CString& store : stores) {
    m_host.receiveFolder = store;
    Process(report("F1"), "AABB");
  }
  Process(report("F2"), "AABB");
  // Two records per report, in order: 0 and 1 are F1 in store a, 2 and 3 are F1 in store b, 4 and
  // 5 are F2, also in store b.
  ASSERT_EQ(Records().size(), 6u);
  for (int object = 0; object < 2; ++object) {
    SCOPED_TRACE(object);
    const _CAPTURE_RECORD& first = Records()[object];
    const _CAPTURE_RECORD& second = Records()[2 + object];
    EXPECT_TRUE(IsReceiveKey(first.RecvKey));
    EXPECT_EQ(second.RecvKey, first.RecvKey);
    EXPECT_EQ(StoredPicturePath(second.ImagePath, stores[1]), StoredPicturePath(first.ImagePath, stores[0]));
    // Makes the comparison above mean something: the store's folder really is cut off, and what
    // remains matches between the two stores.
    EXPECT_NE(StoredPicturePath(first.ImagePath, stores[0]), first.ImagePath) << "stored relative to the store";
    EXPECT_NE(Records()[4 + object].RecvKey, first.RecvKey) << "another report";
    // Compared with the record from the same store, so the difference has to come from the file
    // name and not from the folder.
    EXPECT_NE(Records()[4 + object].ImagePath, second.ImagePath);
  }
  EXPECT_NE(Records()[1].RecvKey, Records()[0].RecvKey) << "each object of a report";
}

TEST_F(CaptureReceiverTest, OverlongNamesAreNotWritten) {
  m_host.switches.insert("CRanvikClientDlg_CTemperatureFilterDlg");
  // A single folder name of 240 letters is still legal on common Linux file systems, so it is the
  // length of the whole path that the receiver has to refuse.
  m_host.device.savedir = CString((m_dir / std::string(240, 'd')).string().c_str());
  Process("<r count=\"1\" datalen=\"1\" filetype=\"1\"><Face/></r>", "J");
  ASSERT_EQ(Records().size(), 1u);
  EXPECT_TRUE(Records()[0].ImagePath.IsEmpty());
}

// A save directory holding letters the system code page lacks gets the pictures itself, and the record names
// them there.
TEST_F(CaptureReceiverTest, SaveDirectoriesBeyondTheCodePageGetTheirPictures) {
  m_host.switches.insert("CRanvikClientDlg_CTemperatureFilterDlg");
  for (const wchar_t* folder : {L"\u0141\u00F3d\u017A", L"\uAE40\uCCA0\uC218", L"\u5317\u4EAC"}) {
    SCOPED_TRACE(win::WideToUtf8(folder));
    // The same folder in two forms: UTF-8 bytes as it is on disk, and wide characters as the
    // device record holds it. If the path went through the code page on the way, letters would be
    // lost and the parent folder below would differ.
    const fs::path dir = m_dir / win::WideToUtf8(folder);
    m_host.device.savedir = CString(win::Utf8ToWide(dir.string()).c_str());
    Records().clear();
    Process("<r count=\"1\" datalen=\"4\" filetype=\"1\"><Face/></r>", "JPEG");
    ASSERT_EQ(Records().size(), 1u);
    EXPECT_EQ(fs::path(Local(Records()[0].ImagePath)).parent_path(), dir / "face_img");
    EXPECT_EQ(ReadFile(Records()[0].ImagePath), "JPEG");
  }
}

// A report's XML read alone: each kind's fields, the objects and their crops, and fields that are missing or
// malformed, which read as the C library reads numbers and never as more objects than the report names.
TEST(DecodeCaptureReportTest, KindsObjectsAndMalformedFields) {
  // Decodes without host, queue or files. A fresh record per case shows which fields a report
  // leaves at their defaults: -1 for the result, the cycle and the plate colour, 0 for the type.
  struct Case {
    const char* name;
    const char* xml;  // nullptr: no root element
    int fileType;
    // The kind without the whole-picture offset of 1000: 1004 has kind 4. A type 1003 without a
    // vehicle first becomes 1005 and then has kind 5.
    int kind;
    std::vector<std::pair<long long, long long>> objects;
    // True when Face elements were left out. In the malformed case "2x" reads as 2, so the third
    // Face is dropped; a count of 0 gives no objects and still reports false.
    bool dropped;
    int captureResult, type, cycle, plateColor;
    // Without a "Plate" element this takes the description, as the lower-case case shows: the
    // field is "Gate" while the caption's number is the plate itself. A "Plate" element without a
    // colour reads as colour 0, not -1.
    const wchar_t* plateNum;
    const wchar_t* plate;  // the caption's number, nullptr for none
    const wchar_t* time;
    const wchar_t* description;
  } cases[] = {
      {"no root", nullptr, 0, 0, {}, false, -1, 0, -1, -1, L"", nullptr, L"", L""},
      {"a face with its result and type",
       "<r count=\"1\" filetype=\"1\" time=\"2024-05-01 08:00:00\"><Face offset=\"4\" datalen=\"6\"/>"
       "<FaceRec Type=\"1\"/><FaceExt Result=\"3\"/></r>",
       1, 1, {{4, 6}}, false, 3, 1, -1, -1, L"", nullptr, L"2024-05-01 08:00:00", L""},
      {"a face without its recognition block", "<r count=\"1\" filetype=\"1\"><Face/><FaceExt Result=\"3\"/></r>", 1, 1,
       {{0, 0}}, false, -1, 0, -1, -1, L"", nullptr, L"", L""},
      {"a motor vehicle", "<r count=\"1\" filetype=\"3\"><Face/><Vehicle cycle=\"0\" type=\"2\"/></r>", 3, 3,
       {{0, 0}}, false, -1, 0, 0, -1, L"", nullptr, L"", L""},
      {"a vehicle not described is no motor vehicle", "<r count=\"1\" filetype=\"1003\"><Face/></r>", 1005, 5,
       {{0, 0}}, false, -1, 0, -1, -1, L"", nullptr, L"", L""},
      {"a plate", "<r count=\"1\" filetype=\"4\"><Face/><Plate color=\"2\" num=\"AB12\"/></r>", 4, 4, {{0, 0}}, false,
       -1, 0, -1, 2, L"AB12", L"AB12", L"", L""},
      {"a plate element in lower case names only the caption",
       "<r count=\"1\" filetype=\"4\" description=\"Gate\"><Face/><plate num=\"\xE4\xBA\xAC\"/></r>", 4, 4, {{0, 0}},
       false, -1, 0, -1, -1, L"Gate", L"\x4EAC", L"", L"Gate"},
      {"a whole-picture plate has no caption number", "<r count=\"1\" filetype=\"1004\"><Face/><Plate num=\"X\"/></r>",
       1004, 4, {{0, 0}}, false, -1, 0, -1, 0, L"X", nullptr, L"", L""},
      {"malformed numbers read their leading digits",
       "<r count=\"2x\" filetype=\"abc\" datalen=\"-5\"><Face offset=\"7q\" datalen=\"z\"/><Face/><Face/></r>", 0, 0,
       {{7, 0}, {0, 0}}, true, -1, 0, -1, -1, L"", nullptr, L"", L""},
      {"a count of none gives no objects", "<r count=\"0\" filetype=\"2\"><Face/></r>", 2, 2, {}, false, -1, 0, -1, -1,
       L"", nullptr, L"", L""},
      {"an invalid text is replaced", "<r count=\"1\" filetype=\"2\" description=\"a\xFF\"><Face/></r>", 2, 2,
       {{0, 0}}, false, -1, 0, -1, -1, L"", nullptr, L"", L"a\xFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TiXmlDocument document;
    if (c.xml != nullptr) document.Parse(c.xml);
    _CAPTURE_RECORD record;
    // The root element belongs to the document, which therefore has to stay alive during the call.
    // A null root must be accepted and give an empty report.
    const CaptureReport report = DecodeCaptureReport(c.xml != nullptr ? document.RootElement() : nullptr, record);
    EXPECT_EQ(report.fileType, c.fileType);
    EXPECT_EQ(report.kind, c.kind);
    std::vector<std::pair<long long, long long>> objects;
    for (const CaptureObject& object : report.objects) objects.emplace_back(object.offset, object.length);
    EXPECT_EQ(objects, c.objects);
    EXPECT_EQ(report.objectsDropped, c.dropped);
    EXPECT_EQ(record.CaptureResult, c.captureResult);
    EXPECT_EQ(record.Type, c.type);
    EXPECT_EQ(record.Vehicle_cycle, c.cycle);
    EXPECT_EQ(record.Plate_color, c.plateColor);
    EXPECT_EQ(record.Plate_num, CString(c.plateNum));
    EXPECT_EQ(report.plate.has_value(), c.plate != nullptr);
    // Both sides are tested again because the check above does not stop the test: a mismatch would
    // otherwise read an empty optional or build a string from a null pointer.
    if (report.plate.has_value() && c.plate != nullptr) {
      EXPECT_EQ(*report.plate, std::wstring(c.plate));
    }
    EXPECT_EQ(record.AddTM, CString(c.time));
    EXPECT_EQ(record.Description, CString(c.description));
  }
  // More "Face" elements than the ceiling: the report stops there.
  std::string many = "<r count=\"100000\" filetype=\"2\">";
  // The count of 100000 allows far more than there are elements, so only the ceiling can stop the
  // decoding here, with three elements left over.
  for (int i = 0; i < kMaxReportObjects + 3; ++i) many += "<Face/>";
  TiXmlDocument document;
  document.Parse((many + "</r>").c_str());
  _CAPTURE_RECORD record;
  const CaptureReport report = DecodeCaptureReport(document.RootElement(), record);
  EXPECT_EQ(report.objects.size(), static_cast<size_t>(kMaxReportObjects));
  EXPECT_TRUE(report.objectsDropped);
}

// 0xFF never occurs in UTF-8 and 0xC3 starts a sequence that the end of the text cuts off: one
// replacement each. ED A0 80 would decode to U+D800, a surrogate; its three bytes give a single
// replacement, and reading goes on at "z".
TEST(DecodeUtf8TextTest, InvalidSequencesBecomeReplacementCharacters) {
  EXPECT_EQ(DecodeUtf8Text("a\xFF\xC3"), CString(L"a\xFFFD\xFFFD"));
  EXPECT_EQ(DecodeUtf8Text("\xE4\xBA\xAC\xED\xA0\x80z"), CString(L"\x4EAC\xFFFDz"));  // a surrogate is refused
  EXPECT_EQ(DecodeUtf8Text(nullptr), CString(L""));
}

// The capture is still delivered, with id 0 and no address, instead of being dropped or taking the
// data of another device.
TEST_F(CaptureReceiverTest, UnknownLoginHandleGivesAnEmptyDeviceRecord) {
  m_host.switches.insert("CRanvikClientDlg_CTemperatureFilterDlg");
  Process("<r count=\"1\" datalen=\"0\" filetype=\"1\"><Face/></r>", "", 200, 99);
  ASSERT_EQ(Records().size(), 1u);
  EXPECT_EQ(Records()[0].DeviceID, 0);
  EXPECT_TRUE(Records()[0].DeviceIp.IsEmpty());
}

// In the two measured cases the verdict is the opposite of the flag sent: 372 with flag 0 gives 1,
// 373 with flag 1 gives 0. A temperature of 0 gives -1 whatever the flag says. An empty attribute
// such as Hat reads like a missing one. None of this needs a FaceRec element, unlike the face
// result.
TEST_F(CaptureReceiverTest, FaceExtensionGivesTemperatureAndItsVerdict) {
  m_host.switches = {"CRanvikClientDlg_CTemperatureFilterDlg", "CRanvikClientDlg_TEMPERTURE_CHECK_VALUE_OK"};
  struct Case {
    const char* ext;
    int temperature;
    int verdict;
    int hat;
  } cases[] = {
      {"<FaceExt Temperature=\"372\" TemperatureOk=\"0\" Hat=\"1\"/>", 372, 1, 1},
      {"<FaceExt Temperature=\"373\" TemperatureOk=\"1\" Hat=\"\"/>", 373, 0, -1},
      {"<FaceExt Temperature=\"0\" TemperatureOk=\"1\"/>", 0, -1, -1},
      {"<FaceExt Result=\"2\"/>", -1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ext);
    Records().clear();
    Process(std::string("<r count=\"1\" datalen=\"0\" filetype=\"1\"><Face/>") + c.ext + "</r>", "", 200);
    ASSERT_EQ(Records().size(), 1u);
    EXPECT_EQ(Records()[0].Temperature, c.temperature);
    EXPECT_EQ(Records()[0].TemperatureOk, c.verdict);
    EXPECT_EQ(Records()[0].Hat, c.hat);
  }
}

// Result 3 gives alarm 41 with the user's name, but only with a FaceId. Result 2 gives alarm 42
// with the score, FaceId or not, and a missing Similar reads as "Score:0". No switch is on here,
// so alarms don't depend on the pages.
TEST_F(CaptureReceiverTest, FaceAlarmsCarryTheirInfoAndSounds) {
  m_host.settings.BlackSoundAlarm = L"black.wav";
  m_host.settings.UKUserSoundAlarm = L"unknown.wav";
  struct Case {
    const char* faces;
    int alarmType;  // 0: none
    const char* info;
    const wchar_t* sound;
  } cases[] = {
      {"<FaceRec UserId=\"5\" FaceId=\"9\" UserName=\"Li\" Type=\"1\"/><FaceExt Result=\"3\" Type=\"1\"/>", 41, "Li",
       L"black.wav"},
      {"<FaceRec UserId=\"5\" FaceId=\"\" UserName=\"Li\" Type=\"1\"/><FaceExt Result=\"3\" Type=\"1\"/>", 0, "", L""},
      {"<FaceRec UserId=\"5\" FaceId=\"\" UserName=\"Li\" Type=\"1\"/><FaceExt Result=\"2\" Type=\"1\"/>", 42,
       "Score:0", L"unknown.wav"},
      {"<FaceRec UserId=\"0\" FaceId=\"0\"/><FaceExt Result=\"2\" Similar=\"4200\"/>", 42, "Score:4200",
       L"unknown.wav"},
      {"<FaceExt Result=\"2\" Similar=\"4200\"/>", 0, "", L""},  // no face result without FaceRec
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.faces);
    m_host.alarms.clear();
    m_host.sounds.clear();
    Process(std::string("<r count=\"1\" datalen=\"1\" filetype=\"1\" time=\"2024-01-02 03:04:05\"><Face/>") + c.faces +
                "</r>",
            "J");
    if (c.alarmType == 0) {
      EXPECT_TRUE(m_host.alarms.empty());
      // An alarm that isn't raised must not be heard either.
      EXPECT_TRUE(m_host.sounds.empty());
      continue;
    }
    ASSERT_EQ(m_host.alarms.size(), 1u);
    const Alarm& a = m_host.alarms[0];
    EXPECT_EQ(a.handle, 7);
    EXPECT_EQ(a.record.type, c.alarmType);
    EXPECT_STREQ(a.record.info, c.info);
    // The alarm holds its time as separate numbers, taken from the report's time text and not from
    // the clock of this machine.
    EXPECT_EQ(a.record.year, 2024);
    EXPECT_EQ(a.record.second, 5);
    EXPECT_FALSE(a.image.IsEmpty());
    ASSERT_EQ(m_host.sounds.size(), 1u);
    EXPECT_EQ(m_host.sounds[0], CString(c.sound));
  }
}

// RecvFace 1 sends faces to the face pane and everything to the temperature pane; 0 sends the body
// picture to the person/vehicle pane alone; 3 fills all three for a whole-picture face. File type
// 0 is treated like a face.
TEST_F(CaptureReceiverTest, PanesReceiveRecordsByKindAndReceiveFlags) {
  struct Case {
    int filetype;
    int recvFace;
    bool face, personVehicle, temperature;
  } cases[] = {
      {1, 1, true, false, true},  {0, 1, true, false, true},   {2, 1, false, false, true},
      {2, 0, false, true, false}, {1001, 3, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filetype * 100 + c.recvFace);
    m_host.device.RecvFace = c.recvFace;
    m_host.face.records.clear();
    m_host.personVehicle.records.clear();
    m_host.aiTemperature.records.clear();
    Process("<r count=\"1\" datalen=\"1\" filetype=\"" + std::to_string(c.filetype) + "\"><Face/></r>", "J");
    EXPECT_EQ(m_host.face.records.size(), c.face ? 1u : 0u);
    EXPECT_EQ(m_host.personVehicle.records.size(), c.personVehicle ? 1u : 0u);
    EXPECT_EQ(m_host.aiTemperature.records.size(), c.temperature ? 1u : 0u);
  }
  EXPECT_TRUE(m_host.temperaturePage.records.empty());  // its "ui.xml" switch is off
  // Counts captures, not copies: the five reports put nine records into the panes.
  EXPECT_EQ(m_receiver.CaptureCount(), 5);
}

// A capture goes on only when one of its panes has room for its camera: otherwise nothing of it is written and the
// drop is counted for the camera; a pane without room beside one with room loses only its own copy.
TEST_F(CaptureReceiverTest, ACaptureNoPaneHasRoomForLeavesNoPictureAndIsCountedForItsCamera) {
  // Connects the receiver to the queue's own counters, so its drops appear there under kWriter,
  // per login handle.
  m_receiver.SetDrops(&m_queue.Drops());
  m_host.device.RecvFace = 3;  // face, person/vehicle/face and temperature panes
  const std::string face_img = (m_dir / "face_img").string();
  struct Case {
    const char* name;
    bool faceRoom, personVehicleRoom, temperatureRoom;
    // Files and drops both add up over the cases. The second case adds a file and one drop for the
    // full pane. The third adds no file and two drops, one for each object and not one for each
    // full pane, which makes 3.
    size_t pictures;
    int64_t dropped;  // counted for the camera, in total
  } cases[] = {
      {"every pane has room", true, true, true, 1, 0},
      {"one pane is full", true, false, true, 2, 1},
      {"every pane is full", false, false, false, 2, 3},  // two objects, one report: nothing written
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_host.face.room = c.faceRoom;
    m_host.personVehicle.room = c.personVehicleRoom;
    m_host.aiTemperature.room = c.temperatureRoom;
    const int objects = std::string(c.name) == "every pane is full" ? 2 : 1;
    // Each case a capture of its own: equal reports of one camera are one capture.
    Process("<r count=\"" + std::to_string(objects) + "\" datalen=\"1\" filetype=\"1\" description=\"" + c.name +
                "\">" + (objects == 2 ? "<Face/><Face/>" : "<Face/>") + "</r>",
            "J");
    EXPECT_EQ(FilesIn(face_img).size(), c.pictures);
    EXPECT_EQ(m_queue.Drops().Total(7, CCameraDrops::kWriter), c.dropped);
  }
  // The face pane took the first two captures, the person/vehicle pane only the first: the pane
  // that was full lost its own copy and the other kept its one.
  EXPECT_EQ(m_host.face.records.size(), 2u);
  EXPECT_EQ(m_host.personVehicle.records.size(), 1u);
}

// A kill in the middle of a picture leaves its temporary; the start removes those of every capture folder and
// nothing else.
TEST_F(CaptureReceiverTest, TheStartSweepsHalfWrittenPicturesFromTheCaptureFolders) {
  // "other" is no capture folder; it shows that the sweep does not walk through every folder it
  // finds below the save directory.
  const fs::path other = m_dir / "other";
  for (const fs::path& folder : {m_dir, m_dir / "face_img", m_dir / "car_img", other})
    fs::create_directories(folder);
  const auto make = [](const fs::path& path) { std::ofstream(path) << "part"; };
  for (const fs::path& path : {m_dir / "a.jpg.tmp", m_dir / "face_img" / "b.jpg.tmp", m_dir / "car_img" / "c.jpg.tmp",
                               m_dir / "face_img" / "d.jpg", m_dir / "face_img" / "e.tmp", other / "f.jpg.tmp"})
    make(path);
  // A link whose name fits the pattern. It has to stay, and so does the file it points to outside
  // the capture folders.
  fs::create_symlink(other / "f.jpg.tmp", m_dir / "face_img" / "g.jpg.tmp");
  // Temporaries of the current form: this installation's go at once, another workstation's young one may be its
  // write in progress into a shared store.
  const std::string tag = PictureStationTag() == "00112233" ? "00112234" : "00112233";  // another station's
  make(m_dir / "face_img" / ("h.jpg." + tag + "445566aa.tmp"));
  make(m_dir / "face_img" / ("i.jpg." + tag + "445566ab.tmp"));
  // Set a minute past the stale age, so that slow steps or coarse file times can't turn the result
  // around. The "h" file keeps its fresh time and must survive.
  fs::last_write_time(m_dir / "face_img" / ("i.jpg." + tag + "445566ab.tmp"),
                      fs::file_time_type::clock::now() - std::chrono::seconds(kStaleTemporarySeconds + 60));
  make(m_dir / "car_img" / ("j.jpg." + PictureStationTag() + "445566ac.tmp"));

  // The five are a, b and c in the old form, i as another station's stale one, and j as this
  // station's own, which goes although it is new. Left are d as a finished picture, e without
  // ".jpg" in its name, the link g, and h as another station's young one.
  EXPECT_EQ(SweepPictureTemporaries({CString(m_dir.string().c_str())}), 5);
  EXPECT_EQ(FilesIn(m_dir / "face_img"),
            (std::vector<std::string>{"d.jpg", "e.tmp", "g.jpg.tmp", "h.jpg." + tag + "445566aa.tmp"}));
  EXPECT_TRUE(FilesIn(m_dir / "car_img").empty());
  EXPECT_TRUE(fs::exists(other / "f.jpg.tmp")) << "only the capture folders are swept";
  // A second sweep finds nothing more, so repeating it at each start does no further change.
  EXPECT_EQ(SweepPictureTemporaries({CString(m_dir.string().c_str())}), 0);
}

// Both reports recognise the same user, but the second brings no picture. It must neither reach
// the visitor screen nor raise the count of recognised users.
TEST_F(CaptureReceiverTest, RecognisedUsersWithAPictureReachTheVisitorScreen) {
  m_host.switches.insert("CRanvikClientDlg_CSignInMainDlg");
  const std::string faces = "<FaceRec UserId=\"5\" FaceId=\"9\" UserName=\"Li\"/><FaceExt Result=\"1\"/>";
  Process("<r count=\"1\" datalen=\"1\" filetype=\"1\"><Face/>" + faces + "</r>", "J");
  Process("<r count=\"1\" datalen=\"0\" filetype=\"1\"><Face/>" + faces + "</r>", "", 200);  // no picture
  ASSERT_EQ(m_host.visitors.records.size(), 1u);
  EXPECT_EQ(m_host.visitors.records[0].UserName, CString(L"Li"));
  EXPECT_EQ(m_receiver.RecognisedCount(), 1);
}

TEST(Utf8ToUnitsTest, DecodesOneUnitPerSequenceWithinTheBuffer) {
  // Four units for a limit of 3, and not initialised: the zero expected in out[3] after the long
  // text has to be written by the function itself.
  uint16_t out[4];
  EXPECT_EQ(Utf8ToUnits(out, 3, "a\xE4\xBA\xAC"), 3);
  EXPECT_EQ(out[0], 'a');
  EXPECT_EQ(out[1], 0x4EAC);
  EXPECT_EQ(out[2], 0);
  Utf8ToUnits(out, 3, "abcdef");
  EXPECT_EQ(out[3], 0);
  // Two bytes of a three-byte sequence: the decoder has to stop at the terminator instead of
  // taking it as the third byte, and gives one replacement for what was cut off.
  Utf8ToUnits(out, 3, "\xE4\xBA");  // cut by the terminator
  EXPECT_EQ(out[0], 0xFFFD);
  EXPECT_EQ(out[1], 0);
}

}  // namespace
