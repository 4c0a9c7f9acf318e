// The fixture of the tests that pull a camera's recognition records through the device-record reader: the reader
// with a clock the test can hold, its pictures under the program folder's "save", and a pull run to its end
// while the test answers for the camera, with the database connections killed partway when asked.
#pragma once

#include <atomic>
#include <cstdint>
#include <sstream>
#include <string>

#include "client/attendance/AttendDevRegRecordDlg.h"
#include "tests/client/attendance/AttendPageFixture.h"

namespace attend_test {

class TestReader : public CAttendDevRegRecordDlg {
 public:
  using CAttendDevRegRecordDlg::CAttendDevRegRecordDlg;

  uint64_t NowMs() override { return fakeClock ? clock.load() : CAttendDevRegRecordDlg::NowMs(); }

  bool fakeClock = false;
  std::atomic<uint64_t> clock{1000000};
};

class RecordPullFixture : public AttendPageFixture {
 protected:
  void SetUp() override {
    AttendPageFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    m_save = m_folder / "save";
    fs::create_directories(m_save);
  }

  // Shows the reader of camera 1 "Gate" at the address, logged in under the handle.
  void Open(TestReader& reader, const wchar_t* ip, LONGLONG handle) {
    _DEVICE_INFO device;
    device.id = 1;
    device.name = L"Gate";
    device.ip = ip;
    device.savedir = CString(m_save.wstring().c_str()) + L"//";
    reader.SetDeviceRecord(&device, handle);
    ASSERT_TRUE(reader.Create(IDD_ATTENDDEVREGREC_DLG, m_host.get()));
    reader.MoveWindow(0, 0, 1200, 700);
    reader.ShowWindow(SW_SHOW);
  }

  // Presses "sync" and waits for the pull's end, calling answer as it waits; every database connection but the
  // test's own is killed once `killAfter` records are saved.
  template <class Answer>
  static void PullToEnd(TestReader& reader, Answer answer, int killAfter) {
    ui::testing::Click(reader.GetDlgItem(IDC_BNT_SYNRECORD)->GetSafeHwnd());
    bool killed = false;
    ASSERT_TRUE(PumpUntil(
        [&] {
          answer();
          if (!killed && killAfter >= 0 && reader.Saved.load() >= killAfter) {
            killed = true;
            std::stringstream ids(Value("SELECT GROUP_CONCAT(ID) FROM information_schema.PROCESSLIST "
                                        "WHERE ID<>CONNECTION_ID() AND DB=DATABASE()"));
            for (std::string one; std::getline(ids, one, ',');) Db().Execute("KILL CONNECTION " + one);
            theApp.m_mysql.Close();
          }
          return !reader.IsRunning() && reader.IsExited() != 0;  // its body ended too: the reader is idle
        },
        240000));
    ui::testing::PumpFor(50);
  }

  fs::path m_save;
};

}  // namespace attend_test
