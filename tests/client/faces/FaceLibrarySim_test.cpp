// The face library page against simulated cameras: a face registered, listed, deleted and cleared on the
// camera; two send dialogs on two cameras each handling only their own camera's replies; hostile answers (ids
// that climb out of folders, a 50,000-entry list, broken XML, status bytes, silence) writing nothing outside
// "userface" and crashing nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include <QDir>

#include "core/Globals.h"
#include "core/Lang.h"
#include "client/faces/FaceImportSheetDlg.h"
#include "client/faces/FaceReplyRouter.h"
#include "client/faces/SendUserFaceDlg.h"
#include "client/shell/RanvikClientApp.h"
#include "platform/ui/app.h"
#include "platform/ui/dialog.h"
#include "platform/ui/testing.h"
#include "platform/win/codepage.h"
#include "platform/win/path.h"
#include "resources/resource.h"
#include "tests/platform/camsdk/SdkFixture.h"
#include "tests/client/shell/TextFitWalk.h"
#include "tests/support/TestSkin.h"

namespace fs = std::filesystem;

namespace {

using camsdk::test::SdkTest;

// Hands the SDK's auxiliary response to the face router, which brings it to the page and the
// dialogs. The length and the user pointer are dropped, so the router works from the text alone.
LONG RouteReply(LONGLONG handle, DWORD value, char* data, LONG, void*) {
  OfferFaceReply(handle, value, data);
  return 0;
}

// The real page with its questions answered by "yes" and every right granted, so that no modal box
// can stop a test.
class SimPage : public CFaceImportSheetDlg {
 public:
  using CFaceImportSheetDlg::CFaceImportSheetDlg;
  // Sets the login directly, so the page's requests reach the simulated camera without a device
  // being selected first.
  void UseHandle(int64_t handle) { m_nLoginHandle = handle; }
  int ShowBox(const wchar_t*, const wchar_t*, UINT) override { return IDYES; }
  bool HasPageRight(const char*, const char*) override { return true; }
  void ShowDevice(const wchar_t* name) {
    m_device.name = name;
    LoadText();
  }
};

// Each dialog answers with its own login, whatever device id it is asked about. Two dialogs given
// the same device record can therefore talk to two different cameras.
class SimSendDialog : public CSendUserFaceDlg {
 public:
  SimSendDialog(int64_t handle) : CSendUserFaceDlg(nullptr, L"zh-cn"), m_handle(handle) {}
  int64_t DeviceLoginHandle(int64_t) override { return m_handle; }
  bool HasPageRight(const char*, const char*) override { return true; }
  int64_t m_handle;
};

class FaceLibrarySimTest : public SdkTest {
 protected:
  void SetUp() override {
    SdkTest::SetUp();
    telvane::test::UseTestSkin();
    // Set before any camera is logged in, so that no reply arrives without a route to the page.
    IP_NET_DVR_SetAUXResponseCallBack(&RouteReply, this);
    m_dir = fs::temp_directory_path() / ("facesim-" + std::to_string(::getpid()));
    fs::create_directories(m_dir / "program");
    // The program folder is moved into the test's temporary folder, so the "userface" picture
    // cache lands where the tests can count its files. The path needs its closing backslash.
    theApp.m_strProgramDir = (win::ToWindowsPath((m_dir / "program").string()) + L"\\").c_str();
    // A simulated camera answers nothing while it builds a long answer (the 50,000-entry list): on a loaded
    // machine that outlasts the fixture's short silence limit.
    camsdk::Timings timings = camsdk::GetTimings();
    // The other timings keep the values read just above; only the silence limit grows, scaled for
    // slow builds.
    timings.deadTimeoutMs = 30000 * camsdk::test::TimeScale();
    camsdk::SetTimings(timings);
    m_camera = AddCamera();
    m_camera->ConfigureFaces([](camsim::FaceLibrary& l) { l.finalDelayMs = 30; });
    // The page and the dialogs send at once: the login must be complete.
    m_handle = LoginOk(m_camera);
    ASSERT_NE(0, m_handle);
    m_host.Create(IDD_FULLSCREEN_DLG, nullptr);
    m_page = std::make_unique<SimPage>(&m_host, L"zh-cn");
    ASSERT_TRUE(m_page->Create(IDD_FACEIMPORTSHEET_DLG, &m_host));
    m_page->UseHandle(m_handle);
    // The bytes are kept for comparison with the camera's copy, and a second file inside the
    // test's folder is the one whose path the requests name.
    std::ifstream in(std::string(TELVANE_TEST_DATA_DIR) + "/face-astronaut.jpg", std::ios::binary);
    m_jpeg.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    m_picture = m_dir / "astronaut.jpg";
    std::ofstream(m_picture, std::ios::binary) << m_jpeg;
  }
  // The page is a child of the host window, so it goes first. The folder is removed only after the
  // page that writes into it is gone.
  void TearDown() override {
    m_page->DestroyWindow();
    m_page.reset();
    m_host.DestroyWindow();
    IP_NET_DVR_SetAUXResponseCallBack(nullptr, this);
    fs::remove_all(m_dir);
    SdkTest::TearDown();
  }
  // Generous: the sends pace themselves on the camera's answers, slow on a loaded machine.
  bool Pump(const std::function<bool()>& done) { return ui::testing::PumpUntil(done, 30000); }
  // An empty message means only that the request was sent. The registration itself is known when
  // the camera's replies arrive, so callers wait for a counter or for the camera's own list.
  void Register(SimPage& page, const std::wstring& faceId, const std::wstring& userId) {
    int32_t code = 0, row = -1;
    EXPECT_EQ(L"", page.SendFaceAddRequest(faceId, userId, win::Utf8ToWide(m_picture.string()), L"Ann", code, row,
                                           L"12", L"2024-01-01 00:00:00", L"2030-01-01 00:00:00", L"Dept", L"C1"));
  }
  // Compares each file's direct parent, so a file in a subfolder of "userface" counts as outside
  // too. Folders are not counted, and the test's own source picture is left out.
  size_t FilesOutsideUserface() {
    size_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(m_dir))
      if (e.is_regular_file() && e.path().parent_path() != m_dir / "program" / "userface" && e.path() != m_picture)
        ++n;
    return n;
  }

  fs::path m_dir;
  fs::path m_picture;
  std::string m_jpeg;
  camsim::Camera* m_camera = nullptr;
  LONGLONG m_handle = 0;
  CDialog m_host{IDD_FULLSCREEN_DLG};
  std::unique_ptr<SimPage> m_page;
};

TEST_F(FaceLibrarySimTest, RegisterListDeleteAndClearOnTheCamera) {
  Register(*m_page, L"71", L"7");
  Register(*m_page, L"81", L"8");
  ASSERT_TRUE(Pump([&] { return m_page->Counter(faces::kCountRegistered) == 2; }));
  EXPECT_EQ(2, m_page->Counter(faces::kCountSubmitted));
  // A confirmed registration takes the face out of the lookup from id to row, hence -1 although
  // the camera now holds it.
  EXPECT_EQ(-1, m_page->FaceRow("71"));
  ASSERT_EQ(2u, m_camera->Faces().size());
  EXPECT_EQ(m_jpeg, m_camera->Faces()[0].picture);
  EXPECT_EQ(100, m_page->DeviceCapacity());

  m_page->ReadFaceList();
  ASSERT_TRUE(Pump([&] { return m_page->FaceList().GetItemCount() == 2; }));
  // Column 5 holds the state text, which a listed face gets from its feature flag and later
  // replies overwrite.
  EXPECT_EQ(L"有效", std::wstring(m_page->FaceList().GetItemText(0, 5).GetString()));
  // A click on a row asks for its picture and caches it under "<UserId>_<FaceId>.jpg".
  EXPECT_GE(m_page->RequestFacePicture(L"7", L"71", L"71.jpg"), 0);
  const fs::path cached = m_dir / "program" / "userface" / "7_71.jpg";
  // The existence check must come first, because file_size throws on a missing file. The size is
  // compared as well, since the file can be seen before all its bytes are written.
  ASSERT_TRUE(Pump([&] { return fs::exists(cached) && fs::file_size(cached) == m_jpeg.size(); }));

  // Row 1 is the second registered face, user 8, so user 7 must be the one left on the camera.
  m_page->FaceList().SetCheck(1, TRUE);
  m_page->DeleteCheckedFaces();
  // The camera drops the face before the page has handled the reply, so both sides are waited for.
  // The row text is a third step with its own wait.
  ASSERT_TRUE(Pump([&] { return m_camera->Faces().size() == 1 && m_page->UnansweredDeletes() == 0; }));
  ASSERT_TRUE(Pump([&] { return std::wstring(m_page->FaceList().GetItemText(1, 5).GetString()) == L"删除成功"; }));
  EXPECT_EQ("7", m_camera->Faces()[0].userId);

  // The page asks before it clears; SimPage answers "yes", so the command goes out.
  m_page->ClearDeviceFaces();
  ASSERT_TRUE(Pump([&] { return m_camera->Faces().empty(); }));
}

TEST_F(FaceLibrarySimTest, TwoSendDialogsSeeOnlyTheirOwnCamera) {
  camsim::Camera* other = AddCamera();
  const LONGLONG otherHandle = LoginOk(other);
  ASSERT_NE(0, otherHandle);
  UserRowMap users{{L"7", {{L"UserID", L"7"}, {L"UserName", L"Ann"}, {L"Face1", win::Utf8ToWide(m_picture.string())}}}};
  _DEVICE_INFO device;
  device.id = 1;
  device.name = L"Door";
  // Both dialogs get the same device record with id 1; only the login handle tells their replies
  // apart.
  SimSendDialog first(m_handle), second(otherHandle);
  first.SetSendTarget(users, &device, L"");
  second.SetSendTarget(UserRowMap(), &device, L"");
  // Creating the dialog starts the send with no further call, so the target must have been set
  // before this.
  ASSERT_TRUE(first.Create(IDD_FACEIMPORTSHEET_DLG, &m_host));
  ASSERT_TRUE(second.Create(IDD_FACEIMPORTSHEET_DLG, &m_host));
  ASSERT_TRUE(Pump([&] { return first.Counter(faces::kCountRegistered) == 1; }))
      << first.Counter(faces::kCountSubmitted) << " " << m_camera->Faces().size() << " " << first.IsRunning() << " "
      << ::testing::PrintToString(m_camera->ReceivedRequests());
  EXPECT_EQ(1u, m_camera->Faces().size());
  EXPECT_TRUE(other->Faces().empty());
  // The second dialog has no send (no users): its camera, and its counters, stay untouched.
  ui::testing::PumpFor(100);
  EXPECT_EQ(0, second.Counter(faces::kCountSubmitted));
  EXPECT_EQ(0, second.Counter(faces::kCountRegistered));
  // The device tab's page on the first camera sees the same replies.
  EXPECT_EQ(1, m_page->Counter(faces::kCountRegistered));
  // The counter reaches 1 before the job has ended, so the end is waited for separately and the
  // window is not destroyed under a running send.
  ASSERT_TRUE(Pump([&] { return !first.IsRunning(); }));
  first.DestroyWindow();
  second.DestroyWindow();
}

TEST_F(FaceLibrarySimTest, HostileAnswersWriteNothingOutsideThePictureCache) {
  m_camera->AddFace({"71", "7", "Ann", m_jpeg});
  m_camera->ConfigureFaces([](camsim::FaceLibrary& l) { l.fault = camsim::FaceFault::kHostileIds; });
  m_page->ReadFaceList();
  // Hostile ids may still show as rows in the list; what they must not do is become paths on the
  // disk.
  ASSERT_TRUE(Pump([&] { return m_page->FaceList().GetItemCount() == 3; })) << m_page->FaceList().GetItemCount();
  m_page->RequestFacePicture(L"7", L"71", L"");
  // There is no event to wait for when nothing should happen, so the test gives a wrong write a
  // fixed time to show itself.
  ui::testing::PumpFor(300);
  EXPECT_EQ(0u, FilesOutsideUserface());
  // The cache names a file by the ids in the reply, not by those asked for, so the harmless name
  // does not appear either.
  EXPECT_FALSE(fs::exists(m_dir / "program" / "userface" / "7_71.jpg"));

  m_camera->ConfigureFaces([](camsim::FaceLibrary& l) { l.fault = camsim::FaceFault::kHugeList; });
  // The wait is for the totals message and not for the row count, because the totals belong to the
  // finished list.
  m_page->ReadFaceList();
  // 50,000 rows take a while (much longer under the sanitizers).
  ASSERT_TRUE(ui::testing::PumpUntil([&] { return m_page->PageMessage() == L"搜索记录共:50000条,无效:0条"; },
                                     180000))
      << win::WideToUtf8(m_page->PageMessage()) << " rows " << m_page->FaceList().GetItemCount() << " "
      << ::testing::PrintToString(m_camera->ReceivedRequests());
  EXPECT_EQ(50000, m_page->FaceList().GetItemCount());

  // None of these answers confirms anything. Each round, ReadFaceList empties the list and
  // Register adds one row, so exactly one row is left: after the huge list the count falls from
  // 50,000 to 1.
  for (camsim::FaceFault fault : {camsim::FaceFault::kBrokenXml, camsim::FaceFault::kStatusByte,
                                  camsim::FaceFault::kSilent}) {
    m_camera->ConfigureFaces([fault](camsim::FaceLibrary& l) { l.fault = fault; });
    m_page->ReadFaceList();
    Register(*m_page, L"91", L"9");
    ui::testing::PumpFor(300);
    EXPECT_EQ(0, m_page->FaceList().GetItemCount() - 1);  // only the request's own row
    EXPECT_EQ(0, m_page->Counter(faces::kCountSubmitted));
  }
  EXPECT_EQ(0u, FilesOutsideUserface());
}

TEST_F(FaceLibrarySimTest, GalleryOfThePageAndTheSendDialog) {
  const struct {
    const wchar_t* userId;
    const wchar_t* name;
  } people[] = {{L"1001", L"张伟"}, {L"1002", L"李娜"}, {L"1003", L"王芳"}, {L"1004", L"刘洋"}};
  // The face id is the user id with "0" added: user 1001 has face 10010, cached further down as
  // "1001_10010.jpg".
  for (const auto& p : people) {
    int32_t code = 0, row = -1;
    m_page->SendFaceAddRequest(std::wstring(p.userId) + L"0", p.userId, win::Utf8ToWide(m_picture.string()), p.name,
                               code, row, L"3", L"2024-01-01 00:00:00", L"2030-12-31 23:59:59", L"研发部", L"A100");
  }
  ASSERT_TRUE(Pump([&] { return m_page->Counter(faces::kCountRegistered) == 4; }));
  m_page->ReadFaceList();
  ASSERT_TRUE(Pump([&] { return m_page->FaceList().GetItemCount() == 4; }));
  m_page->FaceList().SetCheck(1, TRUE);
  m_page->FaceList().SetCheck(2, TRUE);
  // A child window is visible only inside a visible parent, so the host is sized and shown before
  // the page.
  m_host.MoveWindow(0, 0, 1180, 680, FALSE);
  m_host.ShowWindow(SW_SHOW);
  m_page->MoveWindow(0, 0, 1160, 660, TRUE);
  m_page->ShowWindow(SW_SHOW);
  // The first row's picture, fetched from the camera and shown.
  NMITEMACTIVATE click{};
  click.hdr.hwndFrom = m_page->FaceList().GetSafeHwnd();
  click.hdr.idFrom = IDC_FACE_LIST;
  click.hdr.code = NM_CLICK;
  click.iItem = 0;
  LRESULT result = 0;
  // The handler is called directly with the notification a real click on row 0 would bring, so no
  // mouse input has to be simulated.
  m_page->OnListClick(&click.hdr, &result);
  ASSERT_TRUE(Pump([&] { return fs::exists(m_dir / "program" / "userface" / "1001_10010.jpg"); }));
  ui::testing::PumpFor(100);
  QDir().mkpath(TELVANE_GALLERY_DIR);
  for (const wchar_t* lang : {L"zh-cn", L"en-us"}) {
    const std::string code = std::wstring(lang) == L"en-us" ? "en-us" : "zh-cn";
    m_page->SetLanguage(lang);
    m_page->ShowDevice(L"Door 1");
    m_page->PostMessage(WM_FACE_PROGRESS, 0, 0);
    ui::testing::PumpFor(100);
    m_page->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    // Drawn after the full redraw, whose erasing could otherwise wipe the picture from the saved
    // image.
    m_page->DrawFacePicture();
    ui::testing::PumpFor(200);
    const std::string path = std::string(TELVANE_GALLERY_DIR) + "/faces_library_page_" + code + ".png";
    EXPECT_TRUE(ui::testing::SaveWindowPng(m_page->GetSafeHwnd(), path)) << path;
  }

  UserRowMap users{{L"2001", {{L"UserID", L"2001"}, {L"UserName", L"赵磊"}, {L"DeptName", L"VIP用户"},
                              {L"Face1", win::Utf8ToWide(m_picture.string())}}}};
  _DEVICE_INFO device;
  device.id = 1;
  device.name = L"Door 1";
  for (const wchar_t* lang : {L"zh-cn", L"en-us", L"ru-ru"}) {
    const std::string code = CStringA(lang).GetString();
    // Each language gets a fresh dialog, and with it a real send of the same user to the same
    // camera.
    SimSendDialog dialog(m_handle);
    dialog.SetLanguage(lang);
    dialog.SetSendTarget(users, &device, L"");
    ASSERT_TRUE(dialog.Create(IDD_FACEIMPORTSHEET_DLG, &m_host));
    dialog.MoveWindow(10, 10, 1160, 640, TRUE);
    dialog.ShowWindow(SW_SHOW);
    // The image is taken once the send has ended, so it shows the final rows and counters and not
    // a passing state.
    ASSERT_TRUE(Pump([&] { return !dialog.IsRunning(); }));
    dialog.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    ui::testing::PumpFor(200);
    const std::string path = std::string(TELVANE_GALLERY_DIR) + "/faces_send_dialog_" + code + ".png";
    EXPECT_TRUE(ui::testing::SaveWindowPng(dialog.GetSafeHwnd(), path)) << path;
    telvane::test::ExpectTextsFit(dialog, lang, "face send dialog");
    dialog.DestroyWindow();
  }
}

}  // namespace
