// Two workstations on one database: two receive paths of the program, each with its own logins to the same
// simulated cameras, its receive queue and worker, its face and person/vehicle/face writers and its alarm writer,
// on the test server and one shared picture store. The cameras send numbered captures (the faces raising alarms)
// and numbered alarms, both workstations receive each one, and: every capture and alarm is one row, every
// capture row names its picture, every picture path is relative to the store and its file is there, and the store
// holds no other file (no name taken twice, no picture without its row, no temporary left).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "client/DataCache.h"
#include "client/SystemSettings.h"
#include "client/capture/FaceVieoDlg.h"
#include "client/capture/PVFVieoDlg.h"
#include "client/devices/DeviceRegistry.h"
#include "client/shell/RanvikClientApp.h"
#include "core/PictureStore.h"
#include "tests/client/shell/ReceivingWindow.h"
#include "tests/platform/camsdk/SdkFixture.h"
#include "tests/support/TestDb.h"

namespace {

namespace fs = std::filesystem;
using camsdk::test::SdkTest;
using telvane::test::ReceivingWindow;
using telvane::test::TestDb;
using telvane::test::TestDbServer;
using Clock = std::chrono::steady_clock;

constexpr int kCameras = 2;
constexpr int kReportsPerCamera = 60;  // even: faces, odd: bodies; every fifth also sends an alarm
constexpr int64_t kFirstDevice = 49001;

// A pane whose writer stops with it and that shows nothing.
template <class Pane>
class WritingPane : public Pane {
 public:
  WritingPane() : Pane(nullptr) {}
  ~WritingPane() override { this->StopThreads(); }
};

// One workstation: its own device sessions, receive path and writers.
struct Workstation {
  std::unique_ptr<CDeviceRegistry> registry = std::make_unique<CDeviceRegistry>();
  WritingPane<CFaceVieoDlg> face;
  WritingPane<CPVFVieoDlg> personVehicle;
  std::unique_ptr<ReceivingWindow> window;

  std::string State() {
    return "worker idle " + std::to_string(window->WorkerIdle()) + ", reports " +
           std::to_string(window->queue.ReportCount()) + ", alarms written " +
           std::to_string(window->AlarmWriter()->WrittenCount()) + " dropped " +
           std::to_string(window->AlarmWriter()->DroppedCount()) + " queued " +
           std::to_string(window->queue.AlarmCount()) + " running " +
           std::to_string(window->AlarmWriter()->IsRunning()) + " connected " +
           std::to_string(window->AlarmWriter()->IsConnected()) + ", faces " + std::to_string(face.Received()) + "/" +
           std::to_string(face.Written()) + "/" + std::to_string(face.Dropped()) + ", others " +
           std::to_string(personVehicle.Received()) + "/" + std::to_string(personVehicle.Written()) + "/" +
           std::to_string(personVehicle.Dropped());
  }
  bool Drained() {
    return window->WorkerIdle() && window->queue.ReportCount() == 0 && window->AlarmsWritten() &&
           face.Received() == face.Written() + face.Dropped() &&
           personVehicle.Received() == personVehicle.Written() + personVehicle.Dropped();
  }
};

class TwoWorkstationsTest : public SdkTest {
 protected:
  void SetUp() override {
    std::string missing;
    auto server = TestDbServer::FromEnvironment(&missing);
    if (!server) GTEST_SKIP() << "no test database server (" << missing << ")";
    m_db = std::make_unique<TestDb>(*server);
    ASSERT_TRUE(m_db->ok()) << m_db->error();
    telvane::test::UseForWriters(*m_db);
    ASSERT_TRUE(m_db->Execute("insert into attend_user(UserID,UserName) values (77,'Visitor');"));
    SdkTest::SetUp();
    theApp.m_nAdminFlag = 1;

    m_store = fs::temp_directory_path() / ("two_workstations_" + std::to_string(::getpid()));
    fs::remove_all(m_store);
    fs::create_directories(m_store);
    SetPictureStore(CString(m_store.string().c_str()));

    g_pDataCache = new CDataCache();
    auto* organ = new _ORGAN_INFO;
    organ->id = 1;
    g_pDataCache->addOrgan(organ);
    for (int i = 0; i < kCameras; ++i) {
      m_cameras.push_back(AddCamera());
      ASSERT_NE(m_cameras.back(), nullptr);
      auto* device = new _DEVICE_INFO;
      device->id = kFirstDevice + i;
      device->idText = std::to_wstring(device->id).c_str();
      device->name = device->idText;
      device->organ_id = 1;
      device->device_type = 1;
      device->ip = L"127.0.0.1";
      device->ptzport = m_cameras.back()->port();
      device->user = L"admin";
      device->pwd = L"907135";
      device->RecvFace = 31;
      // The folder the workstation that added the camera chose on its own disk: never written here.
      device->savedir = CString((L"D:\\OtherStation\\RecvFile\\gate" + std::to_wstring(i)).c_str());
      g_pDataCache->addDevice(device);
    }
    for (int i = 0; i < 2; ++i) {
      Workstation& station = m_stations[i];
      // Each workstation keeps its journals in its own program folder.
      const std::string journal = (m_store.string() + "_journal" + std::to_string(i));
      station.face.SetJournalFolder(journal);
      station.personVehicle.SetJournalFolder(journal);
      station.window = std::make_unique<ReceivingWindow>(
          *station.registry, ReceivingWindow::Panes{.face = &station.face, .personVehicle = &station.personVehicle});
      station.window->receiveFolder = CString(m_store.string().c_str());
      station.window->UseAlarmWriter();
      station.window->AlarmWriter()->SetJournalFolder(journal);
      station.window->StartWorker();
    }
    IP_NET_DVR_SetStatusEventCallBack(&TwoWorkstationsTest::Route, this);
    for (Workstation& station : m_stations) {
      station.registry->RefreshDeviceTree(nullptr);
      station.registry->LoginAllDevice();
    }
    // Each camera has a session of each workstation that takes faces, bodies and alarms.
    const auto until = Clock::now() + std::chrono::seconds(30);
    for (camsim::Camera* camera : m_cameras) {
      while (!(camera->Subscribed(1) && camera->Subscribed(2) && camera->SendAlarm(1, "", "IO_ALARM") == 2)) {
        ASSERT_LT(Clock::now(), until) << "both workstations log in to every camera";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    ASSERT_TRUE(WaitDrained()) << m_stations[0].State() << "; " << m_stations[1].State();
    ASSERT_TRUE(m_db->Execute("delete from device_alarm;"));  // the probes above
  }
  void TearDown() override {
    if (!m_db || !m_db->ok()) return;
    IP_NET_DVR_SetStatusEventCallBack(nullptr, this);
    for (Workstation& station : m_stations) {
      station.window->StopWorker();
      station.window.reset();
      station.face.StopThreads(0);
      station.personVehicle.StopThreads(0);
      station.registry.reset();
    }
    delete g_pDataCache;
    g_pDataCache = nullptr;
    SetPictureStore(CString());
    fs::remove_all(m_store);
    for (int i = 0; i < 2; ++i) fs::remove_all(m_store.string() + "_journal" + std::to_string(i));
    theApp.m_nAdminFlag = 0;
    SdkTest::TearDown();
  }

  // The SDK's one status callback: each event goes to the workstation whose session it came from.
  static LONG Route(LONGLONG handle, LONG code, char* data, LONG length, void* user) {
    auto* self = static_cast<TwoWorkstationsTest*>(user);
    for (Workstation& station : self->m_stations) {
      int64_t id = 0;
      if (station.registry->FindDeviceIdByLogin(handle, id))
        return ReceivingWindow::OnStatus(handle, code, data, length, station.window.get());
    }
    return 0;
  }

  bool WaitDrained() {
    const auto drained = [&] {
      return std::all_of(std::begin(m_stations), std::end(m_stations), [](Workstation& s) { return s.Drained(); });
    };
    for (const auto until = Clock::now() + std::chrono::seconds(60); Clock::now() < until;) {
      if (drained()) {
        // What the cameras still had on the way arrives in between.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (drained()) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  int64_t Count(const std::string& sql) { return std::atoll(m_db->QueryValue(sql).value_or("-1").c_str()); }

  std::unique_ptr<TestDb> m_db;
  fs::path m_store;
  std::vector<camsim::Camera*> m_cameras;
  Workstation m_stations[2];
};

TEST_F(TwoWorkstationsTest, EveryCaptureAndAlarmIsOneRowWithItsOnePicture) {
  int faces = 0, bodies = 0, alarms = 0;
  for (int n = 1; n <= kReportsPerCamera; ++n) {
    for (int c = 0; c < kCameras; ++c) {
      const std::string number = std::to_string(c) + "-" + std::to_string(n);
      camsim::CaptureSpec capture;
      capture.description = "N" + number;
      if (n % 2 == 0) {
        // A listed face the camera did not recognise: the capture raises an unknown-user alarm.
        capture.kind = 1;
        capture.userId = "77";
        capture.faceId = "770";
        capture.result = 2;
        ++faces;
      } else {
        capture.kind = 2;
        ++bodies;
      }
      ASSERT_EQ(m_cameras[c]->SendCapture(capture), 2) << "both workstations take " << number;
      if (n % 5 == 0) {
        ASSERT_EQ(m_cameras[c]->SendAlarm(IPC_ALARM_TYPE_IO_INPUT, "A" + number, "IO_ALARM"), 2) << number;
        ++alarms;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(WaitDrained()) << "both workstations write everything they took: " << m_stations[0].State() << "; "
                             << m_stations[1].State();
  for (const Workstation& station : m_stations) {
    EXPECT_EQ(station.face.Received(), faces) << "each workstation receives every face";
    EXPECT_EQ(station.personVehicle.Received(), faces + bodies);
    EXPECT_EQ(station.face.Dropped() + station.personVehicle.Dropped(), 0);
  }

  // Once each, although every row was sent twice.
  EXPECT_EQ(Count("select count(*) from device_pvfrec"), faces + bodies);
  EXPECT_EQ(Count("select count(*) from attend_record"), faces);
  EXPECT_EQ(Count("select count(*) from device_alarm where AlarmTypeID=42"), faces) << "one alarm per face";
  EXPECT_EQ(Count("select count(*) from device_alarm where AlarmTypeID<>42"), alarms);
  EXPECT_EQ(Count("select count(distinct AlarmInfo) from device_alarm where AlarmTypeID<>42"), alarms);

  // Every capture names its picture, relative to the store, and the store holds those files and nothing else.
  EXPECT_EQ(Count("select count(*) from device_pvfrec where ImagePath=''"), 0);
  EXPECT_EQ(Count("select count(*) from attend_record where ImagePath=''"), 0);
  std::set<std::string> named;
  for (const char* table : {"device_pvfrec", "attend_record", "device_alarm"}) {
    for (std::string path : m_db->QueryColumn(std::string("select ImagePath from ") + table + " where ImagePath<>''")) {
      EXPECT_FALSE(IsAbsolutePicturePath(CString(path.c_str()))) << path;
      std::replace(path.begin(), path.end(), '\\', '/');
      named.insert(path);
    }
  }
  EXPECT_EQ(named.size(), static_cast<size_t>(faces + bodies)) << "a picture of its own for every capture";
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(m_store))
    if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), m_store).generic_string());
  EXPECT_EQ(files, named);
}

}  // namespace
