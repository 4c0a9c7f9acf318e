// The device list page's LAN search against simulated cameras and the test server: a camera reported again and
// again keeps one row; the batch add stores new cameras named and foldered after their address and updates a
// stored camera of the same address and port; a non-administrator is refused naming the stored device's
// address; a batch add the database refuses stores nothing; a notice for a camera a new search removed is
// dropped; hostile search records stay within their fields and name no folder outside the receive folder, and a
// hostile camera's answer never reaches the list; the automatic add of a first start readdresses two cameras of
// another subnet and adds them, or with No adds them as they are; the batch address change gives ten cameras
// consecutive addresses keeping their MACs, and from .250 sends nothing and names .255.
#include "client/devices/pages/DeviceCfgSheetDlg.h"

#include <atomic>
#include <cstring>
#include <set>

#include "client/cameratools/BatChangeIPAddrDlg.h"
#include "client/NetAddressModel.h"
#include "client/devices/LanSearchModel.h"
#include "client/ShellMessages.h"
#include "platform/camsdk/SdkSettings.h"
#include "core/TextConvert.h"
#include "tests/client/devices/DevicePagesFixture.h"
#include "tests/support/FormatTrapLang.h"
#include "tools/camsim/Simulator.h"

namespace {

using devtest::DevicePagesTest;

LONG RouteSearch(LONGLONG, LONG, char* record, void*) {
  OfferSearchResultToDeviceList(record);
  return 0;
}

class LanSearchTest : public DevicePagesTest {
 protected:
  void SetUp() override {
    DevicePagesTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    camsdk::Timings timings;
    timings.searchIntervalMs = 100;
    timings.udpAnswerMs = 500;
    camsdk::SetTimings(timings);
    m_sim = std::make_unique<camsim::Simulator>();
    ASSERT_TRUE(m_sim->ok());
    camsdk::SetSearchTargets(m_sim->searchTarget().c_str());
    ASSERT_TRUE(IP_NET_DVR_Init());
    IP_NET_DVR_SetSearchStatusCallBack(&RouteSearch, this);
    m_page = std::make_unique<CDeviceCfgSheetDlg>(m_host.get(), L"zh-cn");
    ASSERT_TRUE(m_page->Create(IDD_DEVICECFGSHEET_DLG, m_host.get()));
    m_page->MoveWindow(0, 0, 1280, 760);
    m_page->ShowWindow(SW_SHOW);
    m_page->InitLayout();
  }
  void TearDown() override {
    if (m_page != nullptr && m_page->GetSafeHwnd() != nullptr) m_page->DestroyWindow();
    m_page.reset();
    IP_NET_DVR_Cleanup();
    m_sim.reset();
    DevicePagesTest::TearDown();
  }

  camsim::Camera* AddCamera(const std::string& ip = "127.0.0.1", const std::string& mask = "255.0.0.0") {
    camsim::CameraConfig config;
    config.ip = ip;
    config.mask = mask;
    return m_sim->AddCamera(config);
  }
  // Searches until every camera has its row, then keeps searching a little (cameras answer every probe).
  void SearchAll() {
    ui::testing::Click(m_page->GetDlgItem(IDC_BNT_SEARCH)->GetSafeHwnd());
    ASSERT_TRUE(ui::testing::PumpUntil(
        [this] { return m_page->m_list.GetItemCount() >= static_cast<int>(m_sim->size()); }, 5000));
    ui::testing::PumpFor(400);
  }
  void TickAll() {
    for (int row = 0; row < m_page->m_list.GetItemCount(); ++row) m_page->m_list.SetCheck(row, TRUE);
  }
  std::set<std::string> CameraAddresses() {
    std::set<std::string> addresses;
    for (size_t i = 0; i < m_sim->size(); ++i) addresses.insert(m_sim->camera(i)->config().ip);
    return addresses;
  }

  std::unique_ptr<camsim::Simulator> m_sim;
  std::unique_ptr<CDeviceCfgSheetDlg> m_page;
};

TEST_F(LanSearchTest, RowsStayOneACameraAndTheBatchAddStoresNewAndStoredCameras) {
  camsim::Camera* stored = AddCamera();
  AddCamera();
  Exec("INSERT INTO sys_device(id,proj_id,organ_id,name,ip,ptzport,videoport,user,pwd,savedir,device_type) VALUES"
       "(5,1,1,'Old','127.0.0.1'," + std::to_string(stored->port()) + ",1,'x','y','D:\\\\old',1)");
  m_cache->reloadAll();
  SearchAll();
  EXPECT_EQ(m_page->m_list.GetItemCount(), 2) << "each camera keeps one row";
  EXPECT_EQ(m_page->SearchEntryCount(), 2u);
  // The state column tells the stored camera from the new one.
  const auto states = [this] {
    std::multiset<std::wstring> shown;
    for (int row = 0; row < m_page->m_list.GetItemCount(); ++row)
      shown.insert(m_page->m_list.GetItemText(row, 4).GetString());
    return shown;
  };
  EXPECT_EQ(states(), (std::multiset<std::wstring>{L"已添加", L"未添加"}));

  TickAll();
  ui::testing::Click(m_page->GetDlgItem(IDC_BNT_ADDDEV)->GetSafeHwnd());
  EXPECT_EQ(Value("SELECT COUNT(*) FROM sys_device"), "2");
  EXPECT_EQ(Value("SELECT CONCAT(name,'|',savedir,'|',user) FROM sys_device WHERE id=5"), "Old|D:\\old|admin")
      << "a stored camera keeps its name and folder and takes the account";
  EXPECT_EQ(Value("SELECT CONCAT(name,'|',savedir) FROM sys_device WHERE id<>5"),
            "127.0.0.1|" + (m_recv / "127.0.0.1").string());
  // Both devices carry the serial numbers the cameras reported, the stored one having had none.
  std::set<std::string> serials;
  for (int row = 0; row < m_page->m_list.GetItemCount(); ++row)
    serials.insert(WstringToUtf8(m_page->m_list.GetItemText(row, 2).GetString()));
  EXPECT_EQ(serials.size(), 2u);
  EXPECT_EQ(Value("SELECT GROUP_CONCAT(sn ORDER BY sn SEPARATOR '|') FROM sys_device"),
            *serials.begin() + "|" + *serials.rbegin());
  EXPECT_EQ(states(), (std::multiset<std::wstring>{L"已添加", L"已添加"})) << "the rows tell the add";
  EXPECT_TRUE(std::filesystem::is_directory(m_recv / "127.0.0.1"));

  // Pressing search again stops it and keeps the list; once more starts anew with an empty list. The cameras
  // fall silent first: the new search would find them again at once (its first probe goes out with the click).
  ui::testing::Click(m_page->GetDlgItem(IDC_BNT_SEARCH)->GetSafeHwnd());
  EXPECT_FALSE(m_page->Searching());
  EXPECT_EQ(m_page->m_list.GetItemCount(), 2);
  m_sim->SetSearchAnswering(false);
  ui::testing::Click(m_page->GetDlgItem(IDC_BNT_SEARCH)->GetSafeHwnd());
  EXPECT_TRUE(m_page->Searching());
  ui::testing::PumpFor(200);
  EXPECT_EQ(m_page->m_list.GetItemCount(), 0);
  m_page->PostMessage(WM_LANSEARCH_NOTIFY, reinterpret_cast<WPARAM>(new std::string("GONE-SERIAL")), 0);
  ui::testing::PumpFor(50);
  EXPECT_EQ(m_page->m_list.GetItemCount(), 0) << "a notice for a camera no longer in the map is dropped";
}

TEST_F(LanSearchTest, TwoCamerasAtOneAddressAndPortBecomeOneDeviceTheLaterUpdatingIt) {
  // Two cameras at factory defaults: one address and port, two serial numbers. camsim serves one socket per
  // address and port, so the second answer is the first camera's record with another serial and account.
  camsim::Camera* camera = AddCamera();
  const _IPC_SEARCH_RECORD first = camera->SearchRecord();
  _IPC_SEARCH_RECORD twin = first;
  std::memset(twin.SerialNumber, 0, sizeof twin.SerialNumber);
  std::strcpy(twin.SerialNumber, "TWIN-0002");
  std::strcpy(twin.Accounts[0].UserName, "second");
  std::strcpy(twin.Accounts[0].Password, "pw2");
  std::strcpy(twin.Accounts[0].Group, "Administrator");
  std::strcpy(twin.Accounts[0].Status, "Enable");
  twin.AccountCount = 1;
  twin.MediaPort = 555;
  m_page->OnSearchResult(first);
  m_page->OnSearchResult(twin);
  ASSERT_TRUE(ui::testing::PumpUntil([this] { return m_page->m_list.GetItemCount() == 2; }));
  TickAll();
  for (int round = 0; round < 2; ++round) {  // the second round updates the stored device, twice again
    SCOPED_TRACE(round);
    ui::testing::Click(m_page->GetDlgItem(IDC_BNT_ADDDEV)->GetSafeHwnd());
    EXPECT_EQ(Value("SELECT COUNT(*) FROM sys_device"), "1");
    // The later camera's ports; the account is the site's default, never the one an answer names with a password.
    EXPECT_EQ(Value("SELECT CONCAT(name,'|',user,'|',videoport) FROM sys_device"), "127.0.0.1|admin|555")
        << "the later camera's ports";
    EXPECT_EQ(m_cache->getDeviceCount(), 1);
    _DEVICE_INFO* filed = nullptr;
    ASSERT_TRUE(m_cache->getDeviceByIpPort(MakeDeviceAddressKey(L"127.0.0.1", camera->port()), filed));
    EXPECT_EQ(filed->user, CString(L"admin"));
  }
  size_t folders = 0;
  for (const auto& entry : std::filesystem::directory_iterator(m_recv)) folders += entry.is_directory() ? 1 : 0;
  EXPECT_EQ(folders, 1u);
}

TEST_F(LanSearchTest, ARefusedBatchAddShowsTheMessageAndStoresNothing) {
  AddCamera();
  AddCamera();
  SearchAll();
  TickAll();
  RefuseOn("sys_device", "BEFORE INSERT");
  EXPECT_EQ(ClickForMessage(*m_page, IDC_BNT_ADDDEV), L"写入数据库失败,设备未改变");
  EXPECT_EQ(Value("SELECT COUNT(*) FROM sys_device"), "0");
  EXPECT_EQ(m_cache->getDeviceCount(), 0) << "nothing was filed in the cache";
  Exec("DROP TRIGGER t_devpages_fail");
  ui::testing::Click(m_page->GetDlgItem(IDC_BNT_SEARCH)->GetSafeHwnd());  // stop, keeping the rows
  for (const wchar_t* lang : {L"zh-cn", L"en-us", L"ru-ru"}) {
    m_page->SetLanguage(lang);
    SaveGallery(*m_page, "device_list_search", lang);
  }
}

TEST_F(LanSearchTest, ANonAdministratorIsRefusedNamingTheStoredDevice) {
  camsim::Camera* camera = AddCamera();
  Exec("INSERT INTO sys_device(id,proj_id,organ_id,name,ip,ptzport,device_type) VALUES(5,1,1,'Old','127.0.0.1'," +
       std::to_string(camera->port()) + ",1)");
  m_cache->reloadAll();
  LoginWith({"adddevice", "modifydevice"});
  SearchAll();
  TickAll();
  EXPECT_EQ(ClickForMessage(*m_page, IDC_BNT_ADDDEV), L"没有权限访问设备127.0.0.1,请联系管理员!");
  EXPECT_EQ(Value("SELECT CONCAT(COUNT(*),'|',MAX(name)) FROM sys_device"), "1|Old");
}

TEST_F(LanSearchTest, HostileRecordsStayInsideTheirFieldsAndTheReceiveFolder) {
  _IPC_SEARCH_RECORD record{};
  std::memset(record.SerialNumber, 'S', sizeof record.SerialNumber);  // no terminator
  std::memset(record.DeviceType, 'T', sizeof record.DeviceType);
  std::memset(record.IpAddress, '.', sizeof record.IpAddress);
  std::memcpy(record.IpAddress, "..\\..\\evil", 10);
  record.ControlPort = 8000;
  record.MediaPort = 554;
  m_page->OnSearchResult(record);
  _IPC_SEARCH_RECORD slash{};
  std::strcpy(slash.SerialNumber, "a/b");
  std::strcpy(slash.IpAddress, "c:\\x");
  slash.ControlPort = 8001;
  slash.MediaPort = 554;
  m_page->OnSearchResult(slash);
  ASSERT_TRUE(ui::testing::PumpUntil([this] { return m_page->m_list.GetItemCount() == 2; }));
  EXPECT_EQ(m_page->m_list.GetItemText(0, 2).GetLength(), 31) << "the serial is read within its field";
  EXPECT_EQ(m_page->m_list.GetItemText(0, 3).GetLength(), 31);
  TickAll();
  ui::testing::Click(m_page->GetDlgItem(IDC_BNT_ADDDEV)->GetSafeHwnd());
  EXPECT_EQ(Value("SELECT savedir FROM sys_device WHERE ptzport=8000"),
            (m_recv / std::string(31, 'S')).string()) << "not an address: the serial names the folder";
  const std::string id = Value("SELECT id FROM sys_device WHERE ptzport=8001");
  EXPECT_EQ(Value("SELECT savedir FROM sys_device WHERE ptzport=8001"), (m_recv / id).string())
      << "neither an address nor a file name: the device id names it";
  for (const auto& entry : std::filesystem::directory_iterator(m_recv.parent_path())) {
    EXPECT_EQ(entry.path().filename().string().find("evil"), std::string::npos);
  }
}

std::atomic<int> g_refusedSearchAnswers{0};
void CountRefusals(int, long long, const char* text) {
  if (std::strstr(text, "search: answer with a malformed") != nullptr) ++g_refusedSearchAnswers;
}

TEST_F(LanSearchTest, AHostileCameraOnTheNetworkIsNotListed) {
  AddCamera();
  g_refusedSearchAnswers = 0;
  camsdk::SetLogHook(&CountRefusals);
  m_sim->SetHostileSearchRecord(true);
  ui::testing::Click(m_page->GetDlgItem(IDC_BNT_SEARCH)->GetSafeHwnd());
  // Each probe brings the camera's answer and then the hostile one; two refusals mean two whole rounds came.
  ASSERT_TRUE(ui::testing::PumpUntil([] { return g_refusedSearchAnswers.load() >= 2; }, 15000));
  camsdk::SetLogHook(nullptr);
  ui::testing::PumpUntil([this] { return m_page->m_list.GetItemCount() >= 1; }, 15000);
  EXPECT_EQ(m_page->m_list.GetItemCount(), 1) << "the camera with a serial and address of their form only";
  TickAll();
  ui::testing::Click(m_page->GetDlgItem(IDC_BNT_ADDDEV)->GetSafeHwnd());
  EXPECT_EQ(Value("SELECT COUNT(*) FROM sys_device WHERE ptzport=18999"), "0");
  EXPECT_FALSE(std::filesystem::exists(m_recv.parent_path() / "evil"));
}

class AutoAddTest : public LanSearchTest, public ::testing::WithParamInterface<bool> {};

TEST_P(AutoAddTest, AFirstStartMovesCamerasOfAnotherSubnetWhenAllowedAndAddsThem) {
  const bool yes = GetParam();
  char pc[32] = {};
  IP_NET_DVR_GetNetworkParam(0, pc, sizeof pc);
  char pcMask[32] = {};
  IP_NET_DVR_GetNetworkParam(1, pcMask, sizeof pcMask);
  uint32_t pcAddress = 0;
  uint32_t mask = 0;
  if (!ParseIpv4(pc, &pcAddress) || !ParseIpv4(pcMask, &mask)) GTEST_SKIP() << "this computer has no IPv4 network";
  // Another subnet: flip the first byte.
  const std::string other = FormatIpv4((pcAddress ^ 0x40000000u) & 0xFFFFFF00u);
  const std::string prefix = other.substr(0, other.rfind('.') + 1);
  AddCamera(prefix + "21", "255.255.255.0");
  AddCamera(prefix + "22", "255.255.255.0");
  theApp.m_nAdminFlag = 1;
  ui::testing::AnswerNextMessageBox(IDYES);                  // the automatic add
  ui::testing::AnswerNextMessageBox(yes ? IDYES : IDNO);     // cameras of another network
  m_page->AutoAddDevice();
  ASSERT_TRUE(ui::testing::PumpUntil([this] { return Value("SELECT COUNT(*) FROM sys_device") == "2"; }, 40000));
  ASSERT_TRUE(ui::testing::PumpUntil([this] { return !m_page->IsRunning(); }, 5000));
  const std::string stored = Value("SELECT GROUP_CONCAT(ip ORDER BY ip) FROM sys_device");
  if (yes) {
    for (const std::string& address : CameraAddresses()) {
      EXPECT_FALSE(OutsideSubnet(address, pcAddress, mask)) << address;
      EXPECT_NE(stored.find(address), std::string::npos) << "added with the new address";
    }
  } else {
    EXPECT_EQ(stored, prefix + "21," + prefix + "22") << "nothing was moved";
  }
  EXPECT_FALSE(m_page->Searching()) << "the search stops at the end";
}

INSTANTIATE_TEST_SUITE_P(Answers, AutoAddTest, ::testing::Bool());

// Under a language table whose texts with places are all "%s|%s|…", the status of a search pass that finds
// cameras of another subnet gets their count in the first place.
TEST_F(LanSearchTest, TheAddressChangeCountFillsTheTranslationsPlace) {
  char pc[32] = {};
  IP_NET_DVR_GetNetworkParam(0, pc, sizeof pc);
  uint32_t pcAddress = 0;
  if (!ParseIpv4(pc, &pcAddress)) GTEST_SKIP() << "this computer has no IPv4 network";
  const std::string other = FormatIpv4((pcAddress ^ 0x40000000u) & 0xFFFFFF00u);
  const std::string prefix = other.substr(0, other.rfind('.') + 1);
  AddCamera(prefix + "21", "255.255.255.0");
  AddCamera(prefix + "22", "255.255.255.0");
  SearchAll();
  ui::testing::Click(m_page->GetDlgItem(IDC_BNT_SEARCH)->GetSafeHwnd());  // stop
  telvane::test::FormatTrapLang trap(TELVANE_TEST_SKIN_DIR "/lang.xml");
  ASSERT_TRUE(trap.Loaded());
  m_page->SendMessage(WM_LANSEARCH_NOTIFY, 1, 1);  // a pass that moves nothing yet
  CString status;
  m_page->GetDlgItemText(IDC_TXT_SEARCHSTATE, status);
  EXPECT_EQ(CStringToUtf8(status), telvane::test::FilledTrap({"2"}));
}

TEST_F(LanSearchTest, BatchAddressChangeKeepsEachMacAndChecksAllAddressesFirst) {
  for (int i = 0; i < 10; ++i) AddCamera();
  theApp.m_nAdminFlag = 1;
  SearchAll();
  ui::testing::Click(m_page->GetDlgItem(IDC_BNT_SEARCH)->GetSafeHwnd());  // stop
  const int fake = m_page->m_list.InsertItem(m_page->m_list.GetItemCount(), L"10.9.9.9");
  m_page->m_list.SetItemText(fake, 2, L"NOT-IN-MAP");
  TickAll();
  const auto changeFrom = [this](const char* start) {
    ui::testing::AnswerNextModal([start](HWND hwnd) {
      auto* dialog = dynamic_cast<CBatChangeIPAddrDlg*>(CWnd::FromHandle(hwnd));
      ASSERT_NE(dialog, nullptr);
      uint32_t value = 0;
      ParseIpv4(start, &value);
      dialog->m_ipAddress.SetAddress(value);
      ParseIpv4("255.255.255.0", &value);
      dialog->m_ipMask.SetAddress(value);
      ParseIpv4("10.77.5.1", &value);
      dialog->m_ipGateway.SetAddress(value);
      ui::testing::Click(dialog->GetDlgItem(IDC_BNT_SAVEIP)->GetSafeHwnd());
    });
  };
  changeFrom("10.77.5.250");
  std::wstring message;
  ui::testing::AnswerNextMessageBox(IDOK, &message);
  ui::testing::Click(m_page->GetDlgItem(IDC_BATCHANGEIP)->GetSafeHwnd());
  ui::testing::PumpUntil([] { return ui::testing::PendingAnswers() == 0; }, 2000);
  EXPECT_EQ(message, L"地址10.77.5.255不可用,没有修改任何设备");
  EXPECT_EQ(CameraAddresses(), std::set<std::string>{"127.0.0.1"}) << "nothing was sent";

  changeFrom("10.77.5.240");
  ui::testing::Click(m_page->GetDlgItem(IDC_BATCHANGEIP)->GetSafeHwnd());
  std::set<std::string> expected;
  for (int i = 240; i < 250; ++i) expected.insert("10.77.5." + std::to_string(i));
  ASSERT_TRUE(ui::testing::PumpUntil([&] { return CameraAddresses() == expected; }, 5000))
      << "every camera took its address: its own MAC travelled with it, and the fake row used none";
}

// Before anything is sent, an address in use on the network is refused: a camera the search found but that is not
// ticked, the gateway, this computer.
TEST_F(LanSearchTest, BatchAddressChangeRefusesEveryAddressInUse) {
  AddCamera("10.77.5.241", "255.255.255.0");
  AddCamera();
  AddCamera();
  theApp.m_nAdminFlag = 1;
  SearchAll();
  ui::testing::Click(m_page->GetDlgItem(IDC_BNT_SEARCH)->GetSafeHwnd());  // stop
  for (int row = 0; row < m_page->m_list.GetItemCount(); ++row) {
    m_page->m_list.SetCheck(row, m_page->m_list.GetItemText(row, 0) != L"10.77.5.241");
  }
  char pc[32] = {};
  IP_NET_DVR_GetNetworkParam(0, pc, sizeof pc);
  uint32_t pcAddress = 0;
  const std::string pcGateway = ParseIpv4(pc, &pcAddress) ? FormatIpv4(pcAddress ^ 0x80u) : std::string();
  struct Case {
    const char* name;
    std::string start, gateway, refused;
  } cases[] = {
      {"a camera found but not ticked", "10.77.5.240", "10.77.5.1", "10.77.5.241"},
      {"the gateway", "10.77.5.10", "10.77.5.11", "10.77.5.11"},
      {"this computer", pc, pcGateway, pc},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t probe = 0;
    if (!ParseIpv4(c.start, &probe)) continue;  // this computer has no IPv4 network
    ui::testing::AnswerNextModal([&c](HWND hwnd) {
      auto* dialog = dynamic_cast<CBatChangeIPAddrDlg*>(CWnd::FromHandle(hwnd));
      ASSERT_NE(dialog, nullptr);
      uint32_t value = 0;
      ParseIpv4(c.start, &value);
      dialog->m_ipAddress.SetAddress(value);
      ParseIpv4("255.255.255.0", &value);
      dialog->m_ipMask.SetAddress(value);
      value = 0;
      ParseIpv4(c.gateway, &value);
      dialog->m_ipGateway.SetAddress(value);
      ui::testing::Click(dialog->GetDlgItem(IDC_BNT_SAVEIP)->GetSafeHwnd());
    });
    std::wstring message;
    ui::testing::AnswerNextMessageBox(IDOK, &message);
    ui::testing::Click(m_page->GetDlgItem(IDC_BATCHANGEIP)->GetSafeHwnd());
    ui::testing::PumpUntil([] { return ui::testing::PendingAnswers() == 0; }, 2000);
    EXPECT_EQ(message, L"地址" + std::wstring(c.refused.begin(), c.refused.end()) + L"不可用,没有修改任何设备");
    EXPECT_EQ(CameraAddresses(), (std::set<std::string>{"10.77.5.241", "127.0.0.1"})) << "nothing was sent";
  }
}

}  // namespace
