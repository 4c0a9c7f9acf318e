// The device list page against the test server: the save checks in their order with the message each gives and
// nothing stored; names with spaces and any printable text saved unchanged; a P2P address stored with port 0; the
// form changing only the camera it was filled from, a new address asking whether to move it or add another, and
// an add at another camera's address refused naming it with nothing changed; which changes end the device session; the rights at
// the action; a database that refuses the save or the delete (or is gone) leaving database and cache as they
// were; a delete by a port text that is not the stored one, and only after the question was answered Yes; the
// operation-log entries of the changes; edits and adds at another workstation on the same database never undone
// or doubled; and the gallery picture of the page.
#include "client/devices/pages/DeviceCfgSheetDlg.h"

#include "client/devices/DeviceListModel.h"
#include "client/ShellMessages.h"
#include "platform/win/adapters.h"
#include "platform/win/codepage.h"
#include "tests/client/devices/DevicePagesFixture.h"
#include "tests/support/FormatTrapLang.h"

namespace {

using devtest::DevicePagesTest;

struct Form {
  const wchar_t* name = L"Gate";
  const wchar_t* address = L"10.0.0.5";
  const wchar_t* port = L"8000";
  const wchar_t* user = L"admin";
  const wchar_t* password = L"pw1";
  const wchar_t* videoPort = L"554";
};

class DeviceListDbTest : public DevicePagesTest {
 protected:
  void SetUp() override {
    DevicePagesTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    m_page = std::make_unique<CDeviceCfgSheetDlg>(m_host.get(), L"zh-cn");
    ASSERT_TRUE(m_page->Create(IDD_DEVICECFGSHEET_DLG, m_host.get()));
    m_page->MoveWindow(0, 0, 1280, 760);
    m_page->ShowWindow(SW_SHOW);
    m_page->InitLayout();
  }
  void TearDown() override {
    if (m_page != nullptr && m_page->GetSafeHwnd() != nullptr) m_page->DestroyWindow();
    m_page.reset();
    DevicePagesTest::TearDown();
  }

  void Fill(const Form& form) {
    m_page->SetDlgItemText(IDC_EDIT_DEVNAME, form.name);
    m_page->SetDlgItemText(IDC_EDIT_DEVIP, form.address);
    m_page->SetDlgItemText(IDC_EDIT_DEVPORT, form.port);
    m_page->SetDlgItemText(IDC_EDIT_DEVUSER, form.user);
    m_page->SetDlgItemText(IDC_EDIT_DEVPASS, form.password);
    m_page->SetDlgItemText(IDC_EDIT_DEVVPORT, form.videoPort);
  }
  // Saves the form; no message box may come.
  void SaveQuietly(const Form& form) {
    Fill(form);
    ui::testing::Click(m_page->GetDlgItem(IDC_BNT_SAVEDEVCFG)->GetSafeHwnd());
  }
  CString Field(int id) {
    CString text;
    m_page->GetDlgItemText(id, text);
    return text;
  }

  // A fresh page: a form filled from no camera.
  void NewForm() {
    m_page->DestroyWindow();
    m_page = std::make_unique<CDeviceCfgSheetDlg>(m_host.get(), L"zh-cn");
    ASSERT_TRUE(m_page->Create(IDD_DEVICECFGSHEET_DLG, m_host.get()));
    m_page->ShowWindow(SW_SHOW);
    m_page->InitLayout();
  }

  std::unique_ptr<CDeviceCfgSheetDlg> m_page;
};

TEST_F(DeviceListDbTest, SaveChecksRefuseInOrderAndStoreNothing) {
  const wchar_t* const badName = L"设备名称不能含控制字符，且最多255个字符";
  const std::wstring tooLong(256, L'n');
  struct Case {
    const char* name;
    Form form;
    const wchar_t* message;
  } cases[] = {
      {"empty name first", {.name = L"", .port = L"0", .user = L"", .videoPort = L"0"}, L"设备名称不能为空"},
      {"tab in the name", {.name = L"Front\tgate"}, badName},
      {"line break in the name", {.name = L"Front\ngate"}, badName},
      {"name over 255 characters", {.name = tooLong.c_str()}, badName},
      {"name checked before the video port", {.name = L"x\x7fy", .videoPort = L"0"}, badName},
      {"video port 0", {.videoPort = L"0"}, L"视频流端口错误"},
      {"video port 65536", {.videoPort = L"65536"}, L"视频流端口错误"},
      {"control port above 65535", {.port = L"70000"}, L"辅助通道端口错误"},
      {"control port 0 for an address", {.port = L"0"}, L"辅助通道端口错误"},
      {"empty user", {.user = L""}, L"用户名不能为空"},
      {"empty password", {.password = L""}, L"密码不能为空"},
      {"a user the cameras' code page lacks", {.user = L"한글"}, L"帐号或密码中有摄像机无法识别的字符"},
      {"a password the cameras' code page lacks", {.password = L"pass\U0001F600"}, L"帐号或密码中有摄像机无法识别的字符"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fill(c.form);
    EXPECT_EQ(ClickForMessage(*m_page, IDC_BNT_SAVEDEVCFG), c.message);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM sys_device"), "0");
  }
  EXPECT_EQ(m_cache->getDeviceCount(), 0);
}

TEST_F(DeviceListDbTest, FormEditsTakeNoMoreThanTheirColumnsHold) {
  ExpectEditsLimitedToColumns(*m_page, {{IDC_EDIT_DEVNAME, "sys_device.name"},
                                        {IDC_EDIT_DEVIP, "sys_device.ip"},
                                        {IDC_EDIT_DEVUSER, "sys_device.user"},
                                        {IDC_EDIT_DEVPASS, "sys_device.pwd"},
                                        {IDC_EDIT_SAVEDIR, "sys_device.savedir"}});
}

TEST_F(DeviceListDbTest, AP2pAddressIsStoredWithPortZero) {
  SaveQuietly({.name = L"Cloud", .address = L"p2p:ABCD-123456", .port = L"9000"});
  EXPECT_EQ(Field(IDC_EDIT_DEVPORT), CString(L"0"));
  EXPECT_EQ(Value("SELECT CONCAT(ip,'|',ptzport,'|',name) FROM sys_device"), "p2p:ABCD-123456|0|Cloud");
  ui::testing::AnswerNextMessageBox(IDNO);  // another camera rather than Cloud moved
  SaveQuietly({.name = L"Cloud2", .address = L"bs:XY", .port = L"1"});
  EXPECT_EQ(ui::testing::PendingAnswers(), 0);
  EXPECT_EQ(Value("SELECT COUNT(*) FROM sys_device"), "2");
  EXPECT_EQ(Value("SELECT ptzport FROM sys_device WHERE ip='bs:XY'"), "0");
  SaveQuietly({.name = L"Cloud3", .address = L"bs:XY", .port = L"7"});  // its own address: no question
  EXPECT_EQ(Value("SELECT CONCAT(COUNT(*),'|',MAX(name)) FROM sys_device WHERE ip='bs:XY'"), "1|Cloud3");
}

// Names are the operator's text: spaces, quotes, slashes and colons are kept as typed, and only the folder made
// from a name is cleaned. A camera filled from the tree saves unchanged, its folder untouched.
TEST_F(DeviceListDbTest, NamesKeepSpacesAndAnyPrintableTextOnlyTheirFolderIsCleaned) {
  const struct {
    const wchar_t* name;
    const char* folder;
  } cases[] = {
      {L"Demo camera 3", "Demo camera 3"},
      {L"Gate \"north\" 1/2: a*b?", "Gate _north_ 1_2_ a_b_"},
      {L"..", "_"},
  };
  int port = 8000;
  for (const auto& c : cases) {
    SCOPED_TRACE(win::WideToUtf8(c.name));
    NewForm();
    const std::wstring portText = std::to_wstring(++port);
    Fill({.name = c.name, .port = portText.c_str()});
    EXPECT_EQ(Field(IDC_EDIT_SAVEDIR), CString((m_recv / c.folder).string().c_str())) << "the folder the name proposes";
    ui::testing::Click(m_page->GetDlgItem(IDC_BNT_SAVEDEVCFG)->GetSafeHwnd());
    EXPECT_EQ(Value("SELECT CONCAT(name,'|',savedir) FROM sys_device WHERE ptzport=" + std::to_string(port)),
              win::WideToUtf8(c.name) + "|" + (m_recv / c.folder).string());
  }
  // The demo camera picked in the tree, given a folder of its own, then picked again and saved as it stands with
  // its name typed again: nothing changes, its folder included.
  _DEVICE_INFO* demo = nullptr;
  ASSERT_TRUE(m_cache->getDeviceByIpPort(L"10.0.0.5_8001", demo));
  const std::string own = (m_recv / "elsewhere" / "demo3").string();
  m_page->SelectDevice(demo, false);
  m_page->SetDlgItemText(IDC_EDIT_SAVEDIR, CString(own.c_str()));
  ui::testing::Click(m_page->GetDlgItem(IDC_BNT_SAVEDEVCFG)->GetSafeHwnd());
  const std::string before = Value("SELECT CONCAT_WS('|',id,name,ip,ptzport,user,pwd,savedir) FROM sys_device WHERE ptzport=8001");
  EXPECT_EQ(before.substr(before.find('|')), "|Demo camera 3|10.0.0.5|8001|admin|pw1|" + own);
  NewForm();
  m_page->SelectDevice(demo, false);
  m_page->SetDlgItemText(IDC_EDIT_DEVNAME, L"Demo camera 3");  // typed again: the stored folder stays
  EXPECT_EQ(Field(IDC_EDIT_SAVEDIR), CString(own.c_str()));
  ui::testing::Click(m_page->GetDlgItem(IDC_BNT_SAVEDEVCFG)->GetSafeHwnd());
  EXPECT_EQ(ui::testing::PendingAnswers(), 0);
  EXPECT_EQ(Value("SELECT CONCAT_WS('|',id,name,ip,ptzport,user,pwd,savedir) FROM sys_device WHERE ptzport=8001"),
            before);
  // A folder the user typed for a new camera is not rewritten by the name typed after it.
  NewForm();
  m_page->SetDlgItemText(IDC_EDIT_SAVEDIR, L"/srv/cameras/mine");
  Fill({.name = L"Yard", .port = L"9100"});
  EXPECT_EQ(Field(IDC_EDIT_SAVEDIR), CString(L"/srv/cameras/mine"));
}

// The form changes the camera it was filled from; a new address or port of that camera asks whether to move it
// or add another; adding at the address and port of another camera is refused naming it and changes nothing.
TEST_F(DeviceListDbTest, TheFormChangesItsOwnCameraAndAddingNeverChangesAnother) {
  Fill({});
  EXPECT_EQ(Field(IDC_TIP_GRP_DEVADD), L"设备增加");
  SaveQuietly({});
  EXPECT_EQ(Field(IDC_TIP_GRP_DEVADD), L"设备修改") << "the saved camera is the form's now";
  const std::string id = Value("SELECT id FROM sys_device");
  EXPECT_EQ(Value("SELECT CONCAT(savedir,'|',RecvFace,'|',organ_id) FROM sys_device"),
            (m_recv / "Gate").string() + "|1|1")
      << "the directory the name proposed, the face box ticked at start";
  EXPECT_TRUE(std::filesystem::is_directory(m_recv / "Gate")) << "the folder is made";

  SaveQuietly({.name = L"Gate2"});
  EXPECT_EQ(Value("SELECT CONCAT(COUNT(*),'|',MAX(id),'|',MAX(name)) FROM sys_device"), "1|" + id + "|Gate2");
  _DEVICE_INFO* cached = nullptr;
  ASSERT_TRUE(m_cache->getDeviceByIpPort(L"10.0.0.5_8000", cached));
  EXPECT_EQ(cached->name, CString(L"Gate2"));

  {
    SCOPED_TRACE("another port: the question, Cancel saves nothing, No adds a camera");
    Fill({.name = L"Gate3", .port = L"8001"});
    std::wstring question;
    ui::testing::AnswerNextMessageBox(IDCANCEL, &question);
    ui::testing::Click(m_page->GetDlgItem(IDC_BNT_SAVEDEVCFG)->GetSafeHwnd());
    EXPECT_EQ(question, L"地址或端口已改动。选“是”把设备“Gate2”改到新地址，选“否”增加一台新设备。");
    EXPECT_EQ(Value("SELECT COUNT(*) FROM sys_device"), "1");
    ui::testing::AnswerNextMessageBox(IDNO);
    ui::testing::Click(m_page->GetDlgItem(IDC_BNT_SAVEDEVCFG)->GetSafeHwnd());
    EXPECT_EQ(Value("SELECT GROUP_CONCAT(CONCAT(name,':',ptzport) ORDER BY id) FROM sys_device"),
              "Gate2:8000,Gate3:8001");
  }
  {
    SCOPED_TRACE("moving a camera onto another's port is refused naming it");
    Fill({.name = L"Gate3", .port = L"8000"});
    ui::testing::AnswerNextMessageBox(IDYES);
    EXPECT_EQ(ClickForMessage(*m_page, IDC_BNT_SAVEDEVCFG),
              L"此地址和端口已属于设备“Gate2”，未保存。请改用其他地址或端口，或在设备列表中选中该设备再修改。");
    EXPECT_EQ(Value("SELECT GROUP_CONCAT(CONCAT(name,':',ptzport) ORDER BY id) FROM sys_device"),
              "Gate2:8000,Gate3:8001");
  }
  {
    SCOPED_TRACE("a form filled from no camera at a registered address and port changes nothing");
    NewForm();
    const std::string before = Value("SELECT GROUP_CONCAT(CONCAT_WS('|',id,name,pwd,savedir) ORDER BY id) FROM sys_device");
    Fill({.name = L"Intruder", .password = L"other"});
    EXPECT_EQ(Field(IDC_TIP_GRP_DEVADD), L"设备增加");
    EXPECT_EQ(ClickForMessage(*m_page, IDC_BNT_SAVEDEVCFG),
              L"此地址和端口已属于设备“Gate2”，未保存。请改用其他地址或端口，或在设备列表中选中该设备再修改。");
    EXPECT_EQ(Value("SELECT GROUP_CONCAT(CONCAT_WS('|',id,name,pwd,savedir) ORDER BY id) FROM sys_device"), before);
    EXPECT_EQ(cached->name, CString(L"Gate2"));
    EXPECT_EQ(cached->pwd, CString(L"pw1"));
  }
  m_page->SelectDevice(cached, false);
  EXPECT_EQ(Field(IDC_TIP_GRP_DEVADD), L"设备修改") << "a device chosen in the tree is modified";
}

// Another workstation on the same database is the test's own connection: what it writes, this page's cache
// never saw.
TEST_F(DeviceListDbTest, AnEditAtAnotherWorkstationIsNeverUndoneAndAnAddressTakenThereIsRefused) {
  const std::wstring changedElsewhere =
      L"另一工作站已修改或删除此设备，未保存。现显示设备的当前内容，请核对后重新保存。";
  SaveQuietly({});
  const std::string id = Value("SELECT id FROM sys_device");
  const std::string row = "SELECT CONCAT_WS('|',name,pwd,videoport) FROM sys_device WHERE id=" + id;
  Exec("UPDATE sys_device SET name='Gate B', pwd='pwB' WHERE id=" + id);

  Fill({.videoPort = L"555"});  // only the video port changed here
  EXPECT_EQ(ClickForMessage(*m_page, IDC_BNT_SAVEDEVCFG), changedElsewhere);
  EXPECT_EQ(Value(row), "Gate B|pwB|554") << "the other workstation's edit stays";
  EXPECT_EQ(Field(IDC_EDIT_DEVNAME), L"Gate B") << "the page shows the current row";
  EXPECT_EQ(Field(IDC_EDIT_DEVPASS), L"pwB");

  m_page->SetDlgItemText(IDC_EDIT_DEVVPORT, L"555");
  ui::testing::Click(m_page->GetDlgItem(IDC_BNT_SAVEDEVCFG)->GetSafeHwnd());
  EXPECT_EQ(Value(row), "Gate B|pwB|555") << "saved again over the current row, only the video port changes";

  Exec("DELETE FROM sys_device WHERE id=" + id);
  m_page->SetDlgItemText(IDC_EDIT_DEVVPORT, L"556");
  EXPECT_EQ(ClickForMessage(*m_page, IDC_BNT_SAVEDEVCFG), changedElsewhere) << "deleted there: nothing comes back";
  EXPECT_EQ(Value("SELECT COUNT(*) FROM sys_device"), "0");
  EXPECT_EQ(Field(IDC_TIP_GRP_DEVADD), L"设备增加") << "the form adds a camera now";

  Exec("INSERT INTO sys_device (proj_id, organ_id, name, ip, ptzport, user, pwd) "
       "VALUES (1, 1, 'Door', '10.0.0.6', 8000, 'admin', 'pw')");
  NewForm();
  Fill({.name = L"Mine", .address = L"10.0.0.6"});
  EXPECT_EQ(ClickForMessage(*m_page, IDC_BNT_SAVEDEVCFG),
            L"此地址和端口已属于设备“Door”，未保存。请改用其他地址或端口，或在设备列表中选中该设备再修改。");
  EXPECT_EQ(Value("SELECT GROUP_CONCAT(name) FROM sys_device"), "Door");

  // The LAN search's batch add of a camera at that address and one at a free address: all or nothing.
  CString refused;
  std::vector<_DEVICE_INFO*> endSessions;
  const std::vector<SearchedCamera> found = {{L"10.0.0.7", 8000, 554, L"admin", L"pw"},
                                             {L"10.0.0.6", 8000, 554, L"admin", L"pw"}};
  EXPECT_EQ(BatchAddCameras(found, 1, 1, NewDeviceTexts(), refused, endSessions), kDeviceAddressTaken);
  EXPECT_EQ(refused, CString(L"Door"));
  EXPECT_EQ(Value("SELECT GROUP_CONCAT(name) FROM sys_device"), "Door");
}

TEST_F(DeviceListDbTest, OnlyConnectionChangesEndTheSession) {
  DeviceForm form;
  form.name = L"Gate";
  form.address = L"10.0.0.7";
  form.user = L"admin";
  form.password = L"pw1";
  form.ptzPort = 8000;
  form.videoPort = 554;
  form.recvFace = 1;
  form.organId = 1;
  DeviceSaveOutcome outcome;
  ASSERT_EQ(SaveDeviceForm(form, {}, outcome), kDeviceOk);
  EXPECT_TRUE(outcome.added);
  form.deviceId = outcome.device->id;
  struct Case {
    const char* name;
    void (*change)(DeviceForm&);
    bool ends;
  } cases[] = {
      {"unchanged", [](DeviceForm&) {}, false},
      {"name", [](DeviceForm& f) { f.name = L"Renamed"; }, false},
      {"password", [](DeviceForm& f) { f.password = L"pw2"; }, true},
      {"video port", [](DeviceForm& f) { f.videoPort = 555; }, true},
      {"receive flags", [](DeviceForm& f) { f.recvFace = 0; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.change(form);
    ASSERT_EQ(SaveDeviceForm(form, {}, outcome), kDeviceOk);
    EXPECT_FALSE(outcome.added);
    EXPECT_EQ(outcome.endSession, c.ends);
  }
}

TEST_F(DeviceListDbTest, RightsAreCheckedAtTheSave) {
  SaveQuietly({});
  Exec("INSERT INTO sys_role_device(proj_id,device_din,role_id) VALUES(1,99999,2)");
  m_cache->reloadAll();

  LoginWith({"modifydevice"});
  Fill({.name = L"Other", .port = L"8001"});
  ui::testing::AnswerNextMessageBox(IDNO);  // a new camera rather than Gate moved
  EXPECT_EQ(ClickForMessage(*m_page, IDC_BNT_SAVEDEVCFG), L"没有执行此操作的权限,请联系管理员!")
      << "a new device needs adddevice";
  Fill({.name = L"Mine"});
  EXPECT_EQ(ClickForMessage(*m_page, IDC_BNT_SAVEDEVCFG), L"没有权限访问此设备,请联系管理员!")
      << "the stored device is not one of the role's";
  EXPECT_EQ(Value("SELECT CONCAT(COUNT(*),'|',MAX(name)) FROM sys_device"), "1|Gate");

  LoginWith({"adddevice"});
  ui::testing::AnswerNextMessageBox(IDNO);
  SaveQuietly({.name = L"Other", .port = L"8001"});
  EXPECT_EQ(Value("SELECT COUNT(*) FROM sys_role_device WHERE role_id=2"), "2") << "the role gets the new device";
  Fill({.name = L"Other2", .port = L"8001"});
  EXPECT_EQ(ClickForMessage(*m_page, IDC_BNT_SAVEDEVCFG), L"没有执行此操作的权限,请联系管理员!")
      << "changing even the role's own device needs modifydevice";
}

TEST_F(DeviceListDbTest, ARefusedDatabaseChangesNothing) {
  SaveQuietly({});
  const std::string stored = Value("SELECT CONCAT(id,'|',name,'|',pwd) FROM sys_device");

  RefuseOn("sys_device", "BEFORE INSERT");
  Fill({.name = L"New", .port = L"8001"});
  ui::testing::AnswerNextMessageBox(IDNO);
  EXPECT_EQ(ClickForMessage(*m_page, IDC_BNT_SAVEDEVCFG), L"写入数据库失败,设备未改变");
  EXPECT_EQ(m_cache->getDeviceCount(), 1);
  Exec("DROP TRIGGER t_devpages_fail");

  RefuseOn("sys_device", "BEFORE UPDATE");
  Fill({.name = L"Renamed", .password = L"pw2"});
  EXPECT_EQ(ClickForMessage(*m_page, IDC_BNT_SAVEDEVCFG), L"写入数据库失败,设备未改变");
  _DEVICE_INFO* cached = nullptr;
  ASSERT_TRUE(m_cache->getDeviceByIpPort(L"10.0.0.5_8000", cached));
  EXPECT_EQ(cached->name, CString(L"Gate")) << "the cache keeps the stored record";
  Exec("DROP TRIGGER t_devpages_fail");

  RefuseOn("sys_device", "BEFORE DELETE");
  Fill({});
  ui::testing::AnswerNextMessageBox(IDYES);  // the question before the delete
  EXPECT_EQ(ClickForMessage(*m_page, IDC_BNT_DELETECFG), L"写入数据库失败,设备未改变");
  EXPECT_TRUE(m_cache->getDeviceByIpPort(L"10.0.0.5_8000", cached)) << "a refused delete keeps the device";
  EXPECT_EQ(Value("SELECT CONCAT(id,'|',name,'|',pwd) FROM sys_device"), stored);
  Exec("DROP TRIGGER t_devpages_fail");

  // The server is gone: the shared connection points at a port where nothing listens.
  theApp.m_mysql.Close();
  EXPECT_FALSE(theApp.m_mysql.Open(Db().host().c_str(), Db().database().c_str(), Db().user().c_str(),
                                   Db().password().c_str(), 1));
  Fill({.name = L"Gone", .port = L"8002"});
  ui::testing::AnswerNextMessageBox(IDNO);
  EXPECT_EQ(ClickForMessage(*m_page, IDC_BNT_SAVEDEVCFG), L"写入数据库失败,设备未改变") << "a stopped database";
  EXPECT_EQ(m_cache->getDeviceCount(), 1);
  EXPECT_EQ(Value("SELECT COUNT(*) FROM sys_device"), "1");
}

TEST_F(DeviceListDbTest, DeleteFindsTheDeviceByTheFormsAddressAndPortText) {
  SaveQuietly({});
  Fill({.port = L"08000"});
  EXPECT_EQ(ClickForMessage(*m_page, IDC_BNT_DELETECFG), L"删除设备失败");
  EXPECT_EQ(Value("SELECT COUNT(*) FROM sys_device"), "1");
  Fill({});
  std::wstring question;
  ui::testing::AnswerNextMessageBox(IDNO, &question);
  ui::testing::Click(m_page->GetDlgItem(IDC_BNT_DELETECFG)->GetSafeHwnd());
  EXPECT_EQ(question, L"确定删除设备“Gate”（10.0.0.5）吗？删除后无法恢复。");
  EXPECT_EQ(Value("SELECT COUNT(*) FROM sys_device"), "1") << "No keeps the device";
  EXPECT_EQ(m_cache->getDeviceCount(), 1);
  ui::testing::AnswerNextMessageBox(IDYES);
  ui::testing::Click(m_page->GetDlgItem(IDC_BNT_DELETECFG)->GetSafeHwnd());
  EXPECT_EQ(ui::testing::PendingAnswers(), 0) << "the question came";
  EXPECT_EQ(Value("SELECT COUNT(*) FROM sys_device"), "0");
  EXPECT_EQ(m_cache->getDeviceCount(), 0);
}

// Under a language table whose texts with places are all "%s|%s|…", the delete question and the search's count
// get the device's name, address and numbers as text.
TEST_F(DeviceListDbTest, QuestionAndSearchCountFillTheTranslationsPlaces) {
  SaveQuietly({});
  telvane::test::FormatTrapLang trap(TELVANE_TEST_SKIN_DIR "/lang.xml");
  ASSERT_TRUE(trap.Loaded());
  Fill({});
  std::wstring question;
  ui::testing::AnswerNextMessageBox(IDNO, &question);
  ui::testing::Click(m_page->GetDlgItem(IDC_BNT_DELETECFG)->GetSafeHwnd());
  m_page->SendMessage(WM_LANSEARCH_NOTIFY, 0, 7);
  CString status;
  m_page->GetDlgItemText(IDC_TXT_SEARCHSTATE, status);
  const struct {
    const char* name;
    std::string shown, expected;
  } cases[] = {
      {"delete question", win::WideToUtf8(question), telvane::test::FilledTrap({"Gate", "10.0.0.5"})},
      {"search count", win::WideToUtf8(status.GetString()),
       telvane::test::FilledTrap({"7", std::to_string(m_page->m_list.GetItemCount())})},
  };
  for (const auto& c : cases) EXPECT_EQ(c.shown, c.expected) << c.name;
}

// Every stored add, change and delete writes its operation-log entry, in the program's language, with the address
// of the computer as the database server sees it; a refused save writes none.
TEST_F(DeviceListDbTest, DeviceChangesAreWrittenToTheOperationLog) {
  win::SetAdapterSource([] {
    win::AdapterInfo bridge;
    bridge.addresses = {{"172.17.0.1", "255.255.0.0"}};
    win::AdapterInfo lan;
    lan.addresses = {{"192.168.7.20", "255.255.255.0"}};
    lan.gateway = "192.168.7.1";
    return std::vector<win::AdapterInfo>{bridge, lan};
  });
  theApp.m_nUserId = 1;
  theApp.m_strUserName = L"admin";
  Exec("DELETE FROM sys_systemlog");
  SaveQuietly({});
  SaveQuietly({.name = L"Gate2"});
  RefuseOn("sys_device", "BEFORE INSERT");
  Fill({.name = L"Refused", .port = L"8001"});
  ui::testing::AnswerNextMessageBox(IDNO);
  EXPECT_EQ(ClickForMessage(*m_page, IDC_BNT_SAVEDEVCFG), L"写入数据库失败,设备未改变");
  Exec("DROP TRIGGER t_devpages_fail");
  Fill({});
  ui::testing::AnswerNextMessageBox(IDYES);
  ui::testing::Click(m_page->GetDlgItem(IDC_BNT_DELETECFG)->GetSafeHwnd());
  win::SetAdapterSource({});
  EXPECT_EQ(Value("SELECT GROUP_CONCAT(CONCAT(type,'|',IP,'|',username,'|',Info) ORDER BY id SEPARATOR '\n') "
                  "FROM sys_systemlog"),
            "1401|192.168.7.20|admin|设备：Gate（10.0.0.5:8000）\n"
            "1403|192.168.7.20|admin|设备：Gate2（10.0.0.5:8000）\n"
            "1402|192.168.7.20|admin|设备：Gate2（10.0.0.5:8000）");
}

// The page with a filled form and two found cameras, in the three languages; every text of the form fits.
TEST_F(DeviceListDbTest, Gallery) {
  for (const wchar_t* lang : {L"zh-cn", L"en-us", L"ru-ru"}) {
    m_page->SetLanguage(lang);
    Fill({.name = L"Gate", .address = L"192.168.1.64"});
    m_page->SetDlgItemText(IDC_EDIT_SAVEDIR, L"D:\\RecvFile\\Gate\\");
    m_page->m_list.DeleteAllItems();
    const wchar_t* rows[][5] = {{L"192.168.1.64", L"00:1A:2B:3C:4D:01", L"SN0001", L"IPC-F1", L""},
                                {L"192.168.1.65", L"00:1A:2B:3C:4D:02", L"SN0002", L"IPC-T2", L""}};
    for (int i = 0; i < 2; ++i) {
      m_page->m_list.InsertItem(i, rows[i][0]);
      for (int c = 1; c < 5; ++c) m_page->m_list.SetItemText(i, c, rows[i][c]);
    }
    SaveGallery(*m_page, "device_list", lang);
    telvane::test::ExpectTextsFit(*m_page, lang, "device list");
  }
}

}  // namespace
