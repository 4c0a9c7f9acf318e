// The real client running against the test server while another workstation (this test, on a connection of its
// own, writing rows with their change counter as the program does) changes the project's cameras: a camera added
// there is logged in here within seconds, one moved to another address is logged out of the old one and into the
// new one, and one deleted is logged out, after which nothing more is stored under its id. For a user whose role
// holds two cameras, a camera taken from the role there is logged out here.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

#include "client/ModelChanges.h"
#include "tests/client/shell/RunningProgram.h"
#include "tools/camsim/Simulator.h"

namespace {

using shelltest::WaitFor;

constexpr int kPlateKind = 4;
constexpr int kPlateFlags = 1 << 3;  // the device's receive flags: plate reports only

class SharedDatabaseTest : public shelltest::RunningProgramTest {
 protected:
  void SetUp() override {
    RunningProgramTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    for (camsim::Camera*& camera : m_cameras) {
      camera = m_sim.AddCamera();
      ASSERT_NE(camera, nullptr);
    }
    ASSERT_TRUE(Db().Execute("DELETE FROM sys_device; DELETE FROM device_pvfrec;"));
    std::ofstream(m_dir / "nowatch.txt") << "";  // no watchdog: the test ends the client itself
  }

  // What another workstation's device page writes: the row and its counter in one transaction.
  static void WriteAsOtherWorkstation(const std::string& statement) {
    ASSERT_TRUE(Db().Execute("START TRANSACTION; " + statement + "; " +
                             modelchange::BumpSql(modelchange::kDevices) + "; COMMIT;"))
        << statement;
  }
  void FileCamera(int id, const camsim::Camera& camera) {
    const std::string port = std::to_string(camera.port());
    WriteAsOtherWorkstation(
        "INSERT INTO sys_device (id, proj_id, organ_id, name, device_type, dt_name, sn, ip, user, pwd, ptzport,"
        " videoport, RecvFace, savedir) VALUES (" +
        std::to_string(id) + ", 1, 1, 'Cam " + std::to_string(id) + "', 1, 'IPC', 'SIM000" + std::to_string(id) +
        "', '127.0.0.1', 'admin', '907135', " + port + ", " + port + ", " + std::to_string(kPlateFlags) + ", '" +
        (m_dir / "pictures").string() + "')");
  }
  static camsim::CaptureSpec Plate(const std::string& number) {
    camsim::CaptureSpec spec;
    spec.kind = kPlateKind;
    spec.plate = number;
    spec.picture = "picture " + number;
    return spec;
  }
  static std::string Stored(const std::string& where) {
    return Db().QueryValue("SELECT COUNT(*) FROM device_pvfrec WHERE " + where).value_or("<none>");
  }

  camsim::Simulator m_sim;
  camsim::Camera* m_cameras[3] = {};
};

TEST_F(SharedDatabaseTest, CamerasAddedMovedAndDeletedAtAnotherWorkstationAreLoggedInAndOutWithinSeconds) {
  camsim::Camera& first = *m_cameras[0];
  camsim::Camera& second = *m_cameras[1];
  camsim::Camera& third = *m_cameras[2];
  FileCamera(1, first);
  Remember("nightshift", "night-pw", 1);
  ASSERT_NE(Spawn("Telvane", {"autologin"}), 0);
  ASSERT_TRUE(WaitFor([this] { return MainWindowsShown() == 1; }, std::chrono::seconds(60)));
  ASSERT_TRUE(WaitFor([&] { return first.LoggedInConnections() > 0; }, std::chrono::seconds(20)));

  // Added there: logged in here, and its captures are stored under its id.
  FileCamera(2, second);
  ASSERT_TRUE(WaitFor([&] { return second.LoggedInConnections() > 0; }, std::chrono::seconds(15)))
      << "the camera added at the other workstation is logged in";
  ASSERT_TRUE(WaitFor(
      [&] {
        second.SendCapture(Plate("B0001"));
        return Stored("DeviceID=2 AND Plate_num='B0001'") != "0";
      },
      std::chrono::seconds(15)));

  // Deleted there: logged out here; what it still sends is stored nowhere.
  WriteAsOtherWorkstation("DELETE FROM sys_device WHERE id=1");
  ASSERT_TRUE(WaitFor([&] { return first.LoggedInConnections() == 0; }, std::chrono::seconds(15)))
      << "the camera deleted at the other workstation is logged out";
  for (int n = 0; n < 5; ++n) EXPECT_EQ(first.SendCapture(Plate("A" + std::to_string(n))), 0);
  // A capture of the camera still filed, stored after them, shows that the client went past them.
  ASSERT_TRUE(WaitFor(
      [&] {
        second.SendCapture(Plate("B0002"));
        return Stored("Plate_num='B0002'") != "0";
      },
      std::chrono::seconds(15)));
  EXPECT_EQ(Stored("DeviceID=1"), "0");

  // Moved there to another address: logged out of the old camera, into the new one.
  WriteAsOtherWorkstation("UPDATE sys_device SET ptzport=" + std::to_string(third.port()) +
                          ", videoport=" + std::to_string(third.port()) + " WHERE id=2");
  ASSERT_TRUE(WaitFor([&] { return third.LoggedInConnections() > 0 && second.LoggedInConnections() == 0; },
                      std::chrono::seconds(15)))
      << "the changed camera is reached at its new address";
}

TEST_F(SharedDatabaseTest, ACameraTakenFromTheRoleThereIsLoggedOutForTheUserLoggedInHere) {
  ASSERT_TRUE(Db().Execute(
      "DELETE FROM sys_role_device; DELETE FROM sys_role_organ; DELETE FROM sys_role WHERE id<>1;"
      "INSERT INTO sys_role (id, proj_id, name, level, registered_role, rolejson) VALUES"
      " (2, 1, 'guard', 1, 0, '{\"device\":1}');"
      "UPDATE sys_user SET role_id=2, registered_user=0 WHERE name='nightshift';"
      "INSERT INTO sys_role_organ (proj_id, role_id, organ_id) VALUES (1, 2, 1);"
      "INSERT INTO sys_role_device (proj_id, role_id, device_din) VALUES (1, 2, 1), (1, 2, 2);"));
  FileCamera(1, *m_cameras[0]);
  FileCamera(2, *m_cameras[1]);
  Remember("nightshift", "night-pw", 1);
  ASSERT_NE(Spawn("Telvane", {"autologin"}), 0);
  ASSERT_TRUE(WaitFor([this] { return MainWindowsShown() == 1; }, std::chrono::seconds(60)));
  ASSERT_TRUE(WaitFor([&] { return m_cameras[0]->LoggedInConnections() > 0 && m_cameras[1]->LoggedInConnections() > 0; },
                      std::chrono::seconds(20)));

  ASSERT_TRUE(Db().Execute("START TRANSACTION; DELETE FROM sys_role_device WHERE role_id=2 AND device_din=2; " +
                           modelchange::BumpSql(modelchange::kRoleDevices) + "; COMMIT;"));
  ASSERT_TRUE(WaitFor([&] { return m_cameras[1]->LoggedInConnections() == 0; }, std::chrono::seconds(15)))
      << "the camera the role no longer holds is logged out";
  EXPECT_GT(m_cameras[0]->LoggedInConnections(), 0) << "the camera the role keeps stays";
}

}  // namespace
