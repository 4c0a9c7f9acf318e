// A user whose role holds one of two cameras, logged in through the program's own login against the test
// server: every record page (captures, alarms, recognition records) lists and queries only that camera's rows and
// offers only that camera in its device filter; the unhandled alarm list counts, shows and handles only its alarms;
// the plan page shows only its cameras, a save keeps the other camera in its plan and a delete of a plan holding
// it is refused; the attendance device picker offers only its camera and a save keeps the other one's flag; a
// sign-in room keeps the other camera as it was; the batch address change reaches only its camera.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client/DataCache.h"
#include "client/RoleCameras.h"
#include "client/SearchDeviceInfo.h"
#include "client/attendance/AttendRecordDlg.h"
#include "client/attendance/AttendRuleDlg.h"
#include "client/attendance/AttendSelectDevDlg.h"
#include "client/capture/AIPVFRecordDlg.h"
#include "client/capture/AlarmRecodeDlg.h"
#include "client/capture/AlarmWindows.h"
#include "client/capture/CaptureQueries.h"
#include "client/devices/LanSearchModel.h"
#include "client/devices/RecordPlanModel.h"
#include "client/devices/pages/DeviceRecordDlg.h"
#include "client/shell/RanvikClientApp.h"
#include "client/signin/SignInModel.h"
#include "platform/ui/testing.h"
#include "resources/resource.h"
#include "tests/client/PageDbTest.h"
#include "tests/support/ProgramEnv.h"

namespace {

using ui::testing::PumpUntil;

using telvane::test::Today;

constexpr const char* kGuardRights =
    "{\"ai\":1,\"ai_aipvfrec\":1,\"attend\":1,\"attend_facerecord\":1,\"attend_editattenddevice\":1,"
    "\"device\":1,\"device_recordcfg\":1,\"signin\":1,\"video\":1}";

class RoleCameraPagesTest : public telvane::test::PageDbTest {
 protected:
  void SetUp() override {
    PageDbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(Db().Execute(
        "DELETE FROM sys_device; DELETE FROM device_pvfrec; DELETE FROM device_alarm; DELETE FROM attend_record;"
        "DELETE FROM sys_role_device; DELETE FROM sys_role_organ; DELETE FROM sys_user WHERE id<>1;"
        "DELETE FROM sys_role WHERE id<>1; DELETE FROM signin_room;"));
    ASSERT_TRUE(telvane::test::SeedOrganAndDevice(Db(), {}, {{1, "Gate", 1, "10.0.0.1", 8000},
                                                             {2, "Lobby", 1, "10.0.0.2", 8000}}));
    ASSERT_TRUE(Db().Execute(
        "UPDATE sys_device SET RecProjId=18, RoomID=5;"
        "INSERT INTO signin_room(RoomID,RoomName) VALUES(5,'hall');"
        "INSERT INTO sys_role (id, proj_id, name, rolejson) VALUES (2,1,'gate only','" + std::string(kGuardRights) +
        "');"
        "INSERT INTO sys_role_organ (proj_id, role_id, organ_id) VALUES (1,2,1);"
        "INSERT INTO sys_role_device (proj_id, role_id, device_din) VALUES (1,2,1);"
        "INSERT INTO sys_user (id, proj_id, role_id, name, pwd) VALUES (20,1,2,'guard',MD5('pw'));"
        "INSERT INTO device_pvfrec(DeviceID,FileType,AddTM,ImagePath) VALUES"
        "(1,1,'" + Today("08:00:00") + "',''),(2,1,'" + Today("09:00:00") + "',''),"
        "(1,3,'" + Today("10:00:00") + "',''),(2,3,'" + Today("11:00:00") + "','');"
        "INSERT INTO device_alarm(RecordID,AlarmTypeID,DeviceID,AddTM,AlarmInfo,ImagePath,CheckInfo,CheckRet,UserId)"
        " VALUES(1,41,1,'" + Today("08:30:00") + "','gate','','',0,0),(2,41,2,'" + Today("09:30:00") +
        "','lobby','','',0,0);"
        "INSERT INTO attend_record(DevID,UserID,Score,RecTime,State) VALUES(1,12,90,'" + Today("08:00:00") +
        "',1),(2,12,91,'" + Today("09:00:00") + "',1);"));
    ConnectProgram();
    theApp.m_nVirtualRootOrganId = 1;
    // The program's own login of the guard.
    _ROLE_INFO role;
    const int64_t id = m_cache->checkUserLogin(L"guard", L"pw", role);
    ASSERT_EQ(id, 20);
    theApp.m_mapRights.clear();
    theApp.m_nUserId = id;
    theApp.m_strUserName = L"guard";
    theApp.SetLoginUser(role);
    ASSERT_FALSE(theApp.IsAdministrator());
    m_host = std::make_unique<CDialog>(IDD_FULLSCREEN_DLG);
    ASSERT_TRUE(m_host->Create(IDD_FULLSCREEN_DLG, nullptr));
    m_host->MoveWindow(0, 0, 1400, 900);
  }
  void TearDown() override {
    if (m_host != nullptr) m_host->DestroyWindow();
    m_host.reset();
    DisconnectProgram();
    telvane::test::ResetRights();
    theApp.m_nRoleId = 0;
  }

  // The entries of a device filter after its "all" entry.
  static std::wstring ComboEntries(CComboBox& combo) {
    std::wstring entries;
    for (int i = 1; i < combo.GetCount(); ++i) {
      CString text;
      combo.GetLBText(i, text);
      entries += std::wstring(text.GetString()) + L"|";
    }
    return entries;
  }
  static std::wstring Column(CListCtrl& list, int column) {
    std::wstring cells;
    for (int row = 0; row < list.GetItemCount(); ++row) cells += std::wstring(list.GetItemText(row, column)) + L"|";
    return cells;
  }

  std::unique_ptr<CDialog> m_host;
};

TEST_F(RoleCameraPagesTest, EveryRecordPageListsOnlyTheRolesCamera) {
  const CameraScope scope = UserCameraScope();
  ASSERT_FALSE(scope.all);
  EXPECT_EQ(scope.ids, std::vector<int64_t>{1});

  // Captures of every kind ("all" devices): the gate's two.
  bool captures = false;
  ui::testing::AnswerNextModal([&](HWND dialog) {
    auto* page = static_cast<CAIPVFRecordDlg*>(CWnd::FromHandle(dialog));
    ASSERT_TRUE(PumpUntil([&] { return !page->JobBusy() && page->m_list.GetItemCount() > 0; }));
    EXPECT_EQ(Column(page->m_list, 3), L"Gate|Gate|");
    EXPECT_NE(std::wstring(page->m_strPageQuery.GetString()).find(L"DeviceID in (-1,1)"), std::wstring::npos);
    EXPECT_EQ(ComboEntries(page->DeviceCombo), L"Gate|");
    captures = true;
    page->EndDialog(IDCANCEL);
  });
  CAIPVFRecordDlg capturePage(m_host.get(), L"zh-cn", 0);
  capturePage.DoModal();
  EXPECT_TRUE(captures);

  // Alarms: the gate's only.
  bool alarms = false;
  ui::testing::AnswerNextModal([&](HWND dialog) {
    auto* page = static_cast<CAlarmRecodeDlg*>(CWnd::FromHandle(dialog));
    ASSERT_TRUE(PumpUntil([&] { return !page->JobBusy() && page->m_list.GetItemCount() > 0; }));
    EXPECT_EQ(Column(page->m_list, 0), L"1|");
    EXPECT_EQ(ComboEntries(page->m_comboDevice), L"Gate|");
    alarms = true;
    page->EndDialog(IDCANCEL);
  });
  CAlarmRecodeDlg alarmPage(m_host.get(), L"zh-cn");
  alarmPage.DoModal();
  EXPECT_TRUE(alarms);

  // Recognition records: the gate's, and a total that counts only them.
  CAttendRecordDlg records(m_host.get(), L"zh-cn");
  ASSERT_TRUE(records.Create(IDD_ATTENDRECORD_DLG, m_host.get()));
  records.MoveWindow(0, 0, 1250, 700);
  records.ShowWindow(SW_SHOW);
  records.InitLayout();
  records.Query();
  ASSERT_TRUE(PumpUntil([&] { return records.m_list.GetItemCount() > 0 && !records.JobBusy(); }, 20000));
  EXPECT_EQ(records.m_list.GetItemCount(), 1);
  EXPECT_EQ(records.m_nRowCount, 1);
  EXPECT_EQ(ComboEntries(records.DeviceCombo), L"Gate|");
  records.DestroyWindow();
}

TEST_F(RoleCameraPagesTest, TheUnhandledAlarmListShowsAndHandlesOnlyTheRolesCamera) {
  CAlarmWindows windows;
  UnhandledAlarmPage page;
  ASSERT_TRUE(windows.ReadUnhandledAlarms({}, 0, 10, page));
  EXPECT_EQ(page.total, 1);
  ASSERT_EQ(page.messages.size(), 1u);
  EXPECT_EQ(page.messages[0]["from"].asString(), "1");

  XMysql& db = theApp.m_mysql;
  EXPECT_EQ(HandleAlarmRecord(db, 2, UserCameraScope(), 20, L"not mine"), kAlarmHandleBadRecord);
  EXPECT_EQ(Value("SELECT CheckRet FROM device_alarm WHERE RecordID=2"), "0") << "the lobby's alarm stays unhandled";
  EXPECT_EQ(HandleAlarmRecord(db, 1, UserCameraScope(), 20, L"seen"), kAlarmHandled);
  EXPECT_EQ(Value("SELECT CheckRet FROM device_alarm WHERE RecordID=1"), "1");
}

TEST_F(RoleCameraPagesTest, ThePlanPageShowsAndChangesOnlyTheRolesCameras) {
  CDeviceRecordDlg page(m_host.get(), L"zh-cn");
  ASSERT_TRUE(page.Create(IDD_DEVICERECORD_DLG, m_host.get()));
  page.MoveWindow(0, 0, 1250, 760);
  page.ShowWindow(SW_SHOW);
  ASSERT_TRUE(ui::testing::PickItem(page.m_cmbPlan.GetSafeHwnd(), L"全天录像"));
  ASSERT_EQ(page.m_cmbPlan.GetItemData(page.m_cmbPlan.GetCurSel()), 18u);
  ASSERT_NE(page.m_treePlan.GetRootItem(), nullptr);
  EXPECT_EQ(std::wstring(page.m_treePlan.GetItemText(page.m_treePlan.GetRootItem())), L"Gate");
  EXPECT_EQ(page.m_treePlan.GetNextSiblingItem(page.m_treePlan.GetRootItem()), nullptr) << "the lobby is not shown";

  // The gate taken out and the plan saved: the lobby keeps recording under it.
  page.m_treePlan.SetCheck(page.m_treePlan.GetRootItem(), TRUE);
  ui::testing::Click(page.GetDlgItem(IDC_BTN_PLANDELFROMGROUP)->GetSafeHwnd());
  ui::testing::Click(page.GetDlgItem(IDC_BTN_SAVE)->GetSafeHwnd());
  EXPECT_EQ(Value("SELECT GROUP_CONCAT(CONCAT(id,':',RecProjId) ORDER BY id) FROM sys_device"), "1:0,2:18");

  // A delete of the plan would stop the lobby: refused with a message, nothing changed.
  std::wstring message;
  ui::testing::AnswerNextMessageBox(IDOK, &message);
  page.OnDeletePlan();
  EXPECT_FALSE(message.empty());
  EXPECT_EQ(Value("SELECT COUNT(*) FROM sys_record_project WHERE ProjID=18"), "1");
  EXPECT_EQ(Value("SELECT RecProjId FROM sys_device WHERE id=2"), "18");

  // A forged save giving the plan the lobby is refused.
  _RECORD_PROJECT forged;
  ASSERT_TRUE(m_cache->getRecordProject(forged, 18));
  forged.devices = {{2, 2}};
  EXPECT_EQ(SaveRecordPlan(forged, RECORD_PROJECT_INSERT), kRecordPlanBeyond);
  page.DestroyWindow();
}

TEST_F(RoleCameraPagesTest, ARoomsCamerasBeyondTheRoleStayInIt) {
  // The room's lobby is not the guard's: a rename keeps it in the room, a delete is refused.
  EXPECT_EQ(ModifyRoom(L"5", L"hall2", {}), SIGNIN_OK);
  EXPECT_EQ(Value("SELECT GROUP_CONCAT(CONCAT(id,':',RoomID) ORDER BY id) FROM sys_device"), "1:0,2:5");
  EXPECT_EQ(DeleteRoom(L"5"), SIGNIN_REFUSED);
  EXPECT_EQ(Value("SELECT COUNT(*) FROM signin_room"), "1");
}

TEST_F(RoleCameraPagesTest, TheAttendancePickerOffersOnlyTheRolesCameraAndKeepsTheOther) {
  ASSERT_TRUE(Db().Execute("UPDATE sys_device SET IsAttend=IF(id=2,1,0)"));
  ASSERT_TRUE(m_cache->reloadAll());
  CAttendRuleDlg rules(m_host.get(), L"zh-cn");
  ASSERT_TRUE(rules.Create(IDD_ATTENDRULE_DLG, m_host.get()));
  std::wstring offered;
  ui::testing::AnswerNextModal([&](HWND dialog) {
    auto* picker = static_cast<CAttendSelectDevDlg*>(CWnd::FromHandle(dialog));
    for (int row = 0; row < picker->AvailableList.GetItemCount(); ++row) {
      offered += std::wstring(picker->AvailableList.GetItemText(row, 0)) + L"|";
      picker->AvailableList.SetCheck(row, TRUE);
    }
    EXPECT_EQ(picker->ChosenList.GetItemCount(), 0) << "the lobby, chosen already, is not shown";
    picker->OnAddDevices();
    ui::testing::Click(picker->GetDlgItem(IDOK)->GetSafeHwnd());
  });
  rules.OnSetAttendDevices();
  EXPECT_EQ(offered, L"Gate|");
  EXPECT_EQ(Value("SELECT GROUP_CONCAT(CONCAT(id,':',IsAttend) ORDER BY id) FROM sys_device"), "1:1,2:1");
  rules.DestroyWindow();
}

TEST_F(RoleCameraPagesTest, OnlyTheRolesCameraIsReaddressed) {
  const auto found = [](const char* address, int port) {
    _SEARCH_DEVICE_INFO entry;
    SetFieldText(entry.SearchRecord.IpAddress, address);
    entry.SearchRecord.ControlPort = port;
    return entry;
  };
  EXPECT_TRUE(MayReaddressCamera(found("10.0.0.1", 8000))) << "the gate";
  EXPECT_FALSE(MayReaddressCamera(found("10.0.0.2", 8000))) << "the lobby";
  EXPECT_FALSE(MayReaddressCamera(found("10.0.0.9", 8000))) << "a camera nobody stored";
  telvane::test::ResetRights();
  EXPECT_TRUE(MayReaddressCamera(found("10.0.0.9", 8000))) << "the administrator re-addresses any";
}

}  // namespace
