// The face page's jobs against a simulated camera and the private test server, with the staff page's own face
// check and detector: the staff import of one row (departments, rule, times, names, face-check outcomes), a row
// the procedure refuses leaving the person's registered face alone, a picture import with the face check ending
// in the failed-registration export, a paged send of 1,234 staff, and the synchronisation of ticked faces into
// the staff table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "core/Globals.h"
#include "core/Lang.h"
#include "core/XlsxHelper.h"
#include "client/SystemSettings.h"
#include "client/faces/FaceDetectClass.h"
#include "client/faces/FaceImportSheetDlg.h"
#include "client/faces/FaceReplyRouter.h"
#include "client/FaceStaffImport.h"
#include "client/shell/RanvikClientApp.h"
#include "platform/ui/app.h"
#include "platform/ui/dialog.h"
#include "platform/ui/testing.h"
#include "platform/win/codepage.h"
#include "platform/win/path.h"
#include "resources/resource.h"
#include "tests/platform/camsdk/SdkFixture.h"
#include "tests/support/FormatTrapLang.h"
#include "tests/support/TestDb.h"
#include "tests/support/ProgramEnv.h"

namespace fs = std::filesystem;

namespace {

using camsdk::test::SdkTest;
using telvane::test::TestDb;
using telvane::test::TestDbServer;

// Hands the camera's replies to the router that the face page listens through. The fixture
// installs it for each test, because a job counts a face as registered or refused from these
// replies.
LONG RouteReply(LONGLONG handle, DWORD value, char* data, LONG, void*) {
  OfferFaceReply(handle, value, data);
  return 0;
}

// The real page with its outward effects recorded: message boxes, opened folders and the size of
// each staff page. Jobs, database access and camera traffic run through the base class unchanged.
class JobPage : public CFaceImportSheetDlg {
 public:
  using CFaceImportSheetDlg::CFaceImportSheetDlg;
  void UseHandle(int64_t handle) { m_nLoginHandle = handle; }
  // Answers yes at once, so no modal box can hold up a job, and keeps the text for the test to
  // compare.
  int ShowBox(const wchar_t* text, const wchar_t*, UINT) override {
    boxes.push_back(text);
    return IDYES;
  }
  // The job's clock at clockRate times the real one: the camera's confirmation waits pass in a fraction.
  uint64_t NowMs() override { return CFaceImportSheetDlg::NowMs() * clockRate; }
  // An empty member means the program's own folder; a test sets it when it must know the path
  // beforehand.
  std::wstring RegFailFolder() override {
    return regFailFolder.empty() ? CFaceImportSheetDlg::RegFailFolder() : regFailFolder;
  }
  bool HasPageRight(const char*, const char*) override { return true; }
  void OpenExportFolder(const std::wstring& folder) override { opened.push_back(folder); }
  // Notes the kept users before the base class reads and the page size after it. An entry in kept
  // thus describes what the earlier pages left behind, and the same index in pages is the number
  // of users just loaded.
  bool ReadStaffPage(XMysql& db, std::wstring& lastUserId, int& emptyAnswers) override {
    kept.push_back(m_exportUsers.size());  // what the pages sent so far left for the export
    const bool read = CFaceImportSheetDlg::ReadStaffPage(db, lastUserId, emptyAnswers);
    pages.push_back(static_cast<int>(SendUsersMap().size()));
    return read;
  }
  void LoadDepartmentsFrom(XMysql& db) { LoadDepartments(db); }
  void SetCheckFaces(int on) { m_nImportCheckFaces = on; }
  void RunAsJob() { m_bStop = 0; }  // the row import runs on the job thread, which clears the stop flag
  std::vector<std::wstring> opened;
  std::vector<std::wstring> boxes;
  uint64_t clockRate = 1;
  std::wstring regFailFolder;
  std::vector<int> pages;
  std::vector<size_t> kept;
};

// One database serves the whole suite, while folder, camera, login and page are made anew for each
// test. SetUp also fills program-wide state such as theApp and the system settings, which the jobs
// read, so the tests cannot run side by side in one process.
class FaceJobsDbTest : public SdkTest {
 protected:
  static void SetUpTestSuite() {
    std::string missing;
    auto server = TestDbServer::FromEnvironment(&missing);
    // Without a server the pointer stays null, and SetUp then skips each test instead of failing
    // it.
    if (server) db_ = std::make_unique<TestDb>(*server);
  }
  static void TearDownTestSuite() { db_.reset(); }

  void SetUp() override {
    if (db_ == nullptr) GTEST_SKIP() << "no test database server";
    ASSERT_TRUE(db_->ok()) << db_->error();
    SdkTest::SetUp();
    telvane::test::UseTestSkin();
    IP_NET_DVR_SetAUXResponseCallBack(&RouteReply, this);
    m_dir = fs::temp_directory_path() / ("facejobs-" + std::to_string(::getpid()));
    // The name is the same for all tests of this process, so whatever an earlier test left there
    // has to go first.
    fs::remove_all(m_dir);
    fs::create_directories(m_dir / "program");
    fs::create_directories(m_dir / "pictures");
    fs::create_directories(m_dir / "staff");
    fs::copy_file(TELVANE_FACE_CASCADE, m_dir / "program" / "opencv.xml");
    // The trailing backslash is part of the directory value, here as for the staff folder below.
    theApp.m_strProgramDir = (win::ToWindowsPath((m_dir / "program").string()) + L"\\").c_str();
    DbSettings settings;
    telvane::test::PointAccountAt(settings, *db_);
    GetSystemSettings().DbCfg = settings;
    ASSERT_TRUE(theApp.m_mysql.Open(settings.DbHost.c_str(), settings.DbScheme.c_str(), settings.DbUser.c_str(),
                                    settings.DbPass.c_str(), settings.DbPort));
    // The tables are shared by the suite. The counts over the whole staff table in the tests below
    // hold only because each test starts with it empty and with no departments above 10.
    ASSERT_TRUE(db_->Execute("delete from attend_user; delete from attend_depart where DeptID > 10;"));
    m_camera = AddCamera();
    m_camera->ConfigureFaces([](camsim::FaceLibrary& l) { l.finalDelayMs = 20; });
    m_handle = LoginOk(m_camera);  // the page sends at once: the login must be complete
    ASSERT_NE(0, m_handle);
    m_host.Create(IDD_FULLSCREEN_DLG, nullptr);
    m_page = std::make_unique<JobPage>(&m_host, L"zh-cn");
    ASSERT_TRUE(m_page->Create(IDD_FACEIMPORTSHEET_DLG, &m_host));
    m_page->UseHandle(m_handle);
    // The staff page's face check and the face detector, as the program installs them.
    theApp.m_strUserFaceDir = (win::ToWindowsPath((m_dir / "staff").string()) + L"\\").c_str();
    InstallPageServices();
    std::ifstream in(std::string(TELVANE_TEST_DATA_DIR) + "/face-astronaut.jpg", std::ios::binary);
    m_jpeg.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void TearDown() override {
    // TearDown also runs after a skipped or aborted SetUp, when there is no page and nothing below
    // applies.
    if (m_page == nullptr) return;
    // The job is stopped first, since its thread uses the page, the database connection and the
    // camera login that are taken down after it. The page goes before its host window for the same
    // reason.
    m_page->Kill(-1);
    m_page->DestroyWindow();
    m_page.reset();
    m_host.DestroyWindow();
    SetFaceStaffImport(nullptr);
    theApp.m_strUserFaceDir.Empty();
    theApp.m_mysql.Close();
    IP_NET_DVR_SetAUXResponseCallBack(nullptr, this);
    fs::remove_all(m_dir);
    SdkTest::TearDown();
  }
  // The marker stands for a query that yields no value, so a missing row cannot be mistaken for an
  // empty text or a zero.
  std::string Value(const std::string& sql) { return db_->QueryValue(sql).value_or("<none>"); }
  // Starts a job and handles window messages until it ends, because the page is updated through
  // its window while the job thread works. True means only that the job started and finished in
  // time; the outcome of its rows has to be checked separately.
  bool RunJob(int kind, int seconds = 60) {
    if (m_page->StartFaceJob(kind) != 0) return false;
    return ui::testing::PumpUntil([&] { return !m_page->IsRunning(); }, seconds * 1000);
  }

  static inline std::unique_ptr<TestDb> db_;
  fs::path m_dir;
  std::string m_jpeg;
  camsim::Camera* m_camera = nullptr;
  LONGLONG m_handle = 0;
  // Declared before the page, which points to it as its parent, so that it is also destroyed after
  // the page.
  CDialog m_host{IDD_FULLSCREEN_DLG};
  std::unique_ptr<JobPage> m_page;
};

TEST_F(FaceJobsDbTest, OneRowOfTheStaffImport) {
  // Department 40 must exist before the page loads its list, because the second case relies on
  // finding it there.
  ASSERT_TRUE(db_->Execute("insert into attend_depart (DeptID,DeptName) values (40,'Existing');"));
  m_page->LoadDepartmentsFrom(theApp.m_mysql);
  m_page->RunAsJob();
  fs::copy_file(std::string(TELVANE_TEST_DATA_DIR) + "/face-astronaut.jpg", m_dir / "pictures" / "a.jpg");
  const std::string folder = (m_dir / "pictures").string();
  // A row without a department id takes the default "2" passed to the call, and "40x" is read as
  // 40. Department 77 comes twice and must be created once. The long name has 1 + 10 x 3 = 31
  // bytes and loses its last character to fit into 30.
  struct Case {
    attend::ImportRow row;
    int result;
    std::string deptId, rule, name;
  } cases[] = {
      {{{"UserName", "NoDept"}, {"Face1", "a.jpg"}, {"RuleID", "12abc"}}, 0, "2", "12", "NoDept"},
      {{{"UserName", "Known"}, {"Face1", "a.jpg"}, {"DeptID", "40x"}, {"DeptName", "Existing"}}, 0, "40", "1", "Known"},
      {{{"UserName", "New1"}, {"Face1", "a.jpg"}, {"DeptID", "77"}, {"DeptName", "Lab"}}, 0, "77", "1", "New1"},
      {{{"UserName", "New2"}, {"Face1", "a.jpg"}, {"DeptID", "77"}, {"DeptName", "Lab"}}, 0, "77", "1", "New2"},
      {{{"UserName", "a一二三四五六七八九十"}, {"Face1", "a.jpg"}}, 0, "2", "1", "a一二三四五六七八九"},
      {{{"UserName", "NoPicture"}, {"Face2", "missing.jpg"}}, -2, "2", "1", ""},
  };
  int index = 0;
  // The reference is not const because the import writes into the row: the cleaned department, the
  // new user id and the outcome text.
  for (Case& c : cases) {
    const int before = index;
    EXPECT_EQ(c.result, m_page->DoCheckAndSaveDbRecord(c.row, "2", index, theApp.m_mysql, folder)) << c.row["UserName"];
    // The row number moves on for a failed row as well, so the numbering follows the source rows.
    EXPECT_EQ(before + 1, index);
    EXPECT_EQ(c.deptId, c.row["DeptID"]) << c.row["UserName"];
    // A refused row was not stored, so there is no person to look up.
    if (c.result != 0) continue;
    EXPECT_EQ("OK", c.row["zDataResult"]);
    // None of these rows came with an id; the one read here was assigned while storing and leads
    // to the new record.
    const std::string id = c.row["UserID"];
    EXPECT_EQ(c.name, Value("select UserName from attend_user where UserID=" + id));
    EXPECT_EQ(c.rule, Value("select RuleID from attend_user where UserID=" + id));
    EXPECT_EQ("2010-01-01 00:00:00", Value("select StartTM from attend_user where UserID=" + id));
    EXPECT_EQ("2038-01-01 00:00:00", Value("select EndTM from attend_user where UserID=" + id));
  }
  EXPECT_EQ("1", Value("select count(*) from attend_depart where DeptID=77"));
  EXPECT_EQ("1", Value("select count(*) from attend_depart where DeptID=40"));
  EXPECT_EQ("图片文件无效", cases[5].row["zDataResult"]);

  // The face check's outcomes, for a second picture without a face.
  fs::copy_file(std::string(TELVANE_TEST_DATA_DIR) + "/face-astronaut.jpg", m_dir / "pictures" / "b.jpg");
  // A text under a picture's name makes the detector fail on the second picture, after the first
  // one has passed.
  std::ofstream(m_dir / "pictures" / "text.jpg") << "no picture";
  m_page->SetCheckFaces(1);
  CFaceDetectClass::CreateInstance();
  attend::ImportRow twoFaces{{"UserName", "Two"}, {"Face1", "b.jpg"}, {"Face2", "text.jpg"}};
  EXPECT_EQ(-2, m_page->DoCheckAndSaveDbRecord(twoFaces, "2", index, theApp.m_mysql, folder));
  EXPECT_EQ("导入第2张图失败", twoFaces["zDataResult"]);
  // The outcome text is written into this column as well, not only into the result column.
  EXPECT_EQ(twoFaces["zDataResult"], twoFaces["AddTM"]);
  // The picture is good, so the refusal comes from the missing name alone.
  attend::ImportRow noName{{"Face1", "b.jpg"}};
  EXPECT_EQ(-2, m_page->DoCheckAndSaveDbRecord(noName, "2", index, theApp.m_mysql, folder));
  EXPECT_EQ("导入资料无效", noName["zDataResult"]);
}

// A file that cannot be opened reads as an empty string, so comparing with a real picture also
// fails when the file is gone.
std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the same import three times for person 25: refused by the procedure, refused by the server,
// and accepted. The file, the record and the camera may change only in the last run, which also
// shows that the picture itself was not what stopped the first two.
TEST_F(FaceJobsDbTest, ARowThatIsNotStoredLeavesThePersonsRegisteredFaceAlone) {
  // Person 25 with a registered face; an import brings another picture for the same id.
  const fs::path registered = m_dir / "staff" / "25_1.jpg";
  std::ofstream(registered, std::ios::binary) << m_jpeg;
  ASSERT_TRUE(db_->Execute("insert into attend_user (UserID,UserName,Face1) values (25,'Anna','" +
                           win::WideToUtf8(win::ToWindowsPath(registered.string())) + "');"));
  cv::imwrite((m_dir / "pictures" / "other.jpg").string(), cv::Mat(300, 300, CV_8UC3, cv::Scalar(90, 60, 30)));
  const std::string other = FileBytes(m_dir / "pictures" / "other.jpg");
  // If both pictures had the same bytes, the comparisons below could not tell a replaced file from
  // an untouched one.
  ASSERT_NE(other, m_jpeg);
  // The blank name gets as far as the stored procedure, which rejects it. The trigger instead lets
  // the update itself fail, so the error arrives as a failed statement and not as an answer.
  struct Case {
    const char* name;
    const char* userName;
    const char* refusal;  // a statement that makes the server refuse the import, or null
  } cases[] = {
      {"the procedure answers -1", " ", nullptr},
      {"the server refuses the statement", "Impostor",
       "create trigger t_facejobs_refuse before update on attend_user for each row "
       "signal sqlstate '45000' set message_text = 'refused';"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.refusal != nullptr) {
      ASSERT_TRUE(db_->Execute(c.refusal));
    }
    attend::ImportRowList rows = {{{"UserName", c.userName}, {"UserID", "25"}, {"Face1", "other.jpg"}}};
    // The last argument switches the face check. It is off here because the new picture is a plain
    // colour, which the check would reject before the database is reached.
    m_page->SetImportSource(rows, win::Utf8ToWide((m_dir / "pictures").string()), 0);
    ASSERT_TRUE(RunJob(CFaceImportSheetDlg::kJobImport));
    if (c.refusal != nullptr) {
      // The trigger has to go before the last import, which updates the same person and must
      // succeed.
      ASSERT_TRUE(db_->Execute("drop trigger t_facejobs_refuse;"));
    }
    EXPECT_EQ(FileBytes(registered), m_jpeg) << "the registered face was replaced";
    // The new picture may wait beside the old one under this name while the row is being stored; a
    // refusal must not leave it behind.
    EXPECT_FALSE(fs::exists(registered.string() + ".part"));
    EXPECT_EQ(Value("select UserName from attend_user where UserID=25"), "Anna");
    EXPECT_TRUE(m_camera->Faces().empty()) << "a row that did not get in is not sent";
    ASSERT_EQ(m_page->FaceList().GetItemCount(), 1);
    // Column 5 of the list shows the outcome of a row.
    EXPECT_EQ(std::wstring(m_page->FaceList().GetItemText(0, 5).GetString()), L"Fail");
  }

  // Stored, the new picture takes the file's place and is registered on the camera.
  attend::ImportRowList rows = {{{"UserName", "Anna"}, {"UserID", "25"}, {"Face1", "other.jpg"}}};
  m_page->SetImportSource(rows, win::Utf8ToWide((m_dir / "pictures").string()), 0);
  ASSERT_TRUE(RunJob(CFaceImportSheetDlg::kJobImport));
  // Only after the row was stored does the file hold the new picture, under its old name.
  EXPECT_EQ(FileBytes(registered), other);
  EXPECT_FALSE(fs::exists(registered.string() + ".part"));
  EXPECT_EQ(m_camera->Faces().size(), 1u);
}

// The numbers follow from 20 rows: two grey pictures leave 18 people in the table, and two
// refusals by the camera leave 16 faces on it. Each refused face is sent a second time, which
// makes 4 failures.
TEST_F(FaceJobsDbTest, ImportWithFaceCheckRegistersAndExportsTheUnconfirmed) {
  // 18 pictures of a face, 2 of nothing (grey).
  cv::imwrite((m_dir / "grey.jpg").string(), cv::Mat(300, 300, CV_8UC3, cv::Scalar(128, 128, 128)));
  std::ifstream greyIn(m_dir / "grey.jpg", std::ios::binary);
  const std::string grey((std::istreambuf_iterator<char>(greyIn)), std::istreambuf_iterator<char>());
  attend::ImportRowList rows;
  for (int i = 0; i < 20; ++i) {
    const std::string name = "p" + std::to_string(i) + ".jpg";
    // Rows 5 and 11, users 505 and 511, get the grey picture and fail the face check, so they
    // reach neither the table nor the camera.
    std::ofstream(m_dir / "pictures" / name, std::ios::binary) << (i == 5 || i == 11 ? grey : m_jpeg);
    rows.push_back({{"UserName", "Person " + std::to_string(i)}, {"UserID", std::to_string(500 + i)},
                    {"Face1", name}, {"DeptID", "60"}, {"DeptName", "Imported"}});
  }
  // Two users the camera refuses: their faces stay open and are exported.
  m_camera->ConfigureFaces([](camsim::FaceLibrary& l) {
    // The simulated camera looks up its verdict by user id, so just these two are refused, at each
    // attempt.
    l.verdicts["503"] = {0, 2};
    l.verdicts["517"] = {0, 2};
  });
  m_page->SetImportSource(rows, win::Utf8ToWide((m_dir / "pictures").string()), 1);
  ASSERT_TRUE(RunJob(CFaceImportSheetDlg::kJobImport, 90));
  EXPECT_EQ("18", Value("select count(*) from attend_user"));
  EXPECT_EQ("1", Value("select count(*) from attend_depart where DeptID=60"));
  EXPECT_EQ(16u, m_camera->Faces().size());
  EXPECT_EQ(16, m_page->Counter(faces::kCountRegistered));
  EXPECT_EQ(4, m_page->Counter(faces::kCountFailed));  // two refusals, each sent twice
  EXPECT_EQ(4, m_page->Counter(faces::kCountPoorQuality));
  // 18 registrations, the 2 resent and the 2 rows that did not get in, with their outcome.
  EXPECT_EQ(22, m_page->FaceList().GetItemCount());
  bool noFace = false;
  // Searches all rows, since the place of the refused ones in the list is not part of what is
  // tested.
  for (int i = 0; i < m_page->FaceList().GetItemCount(); ++i)
    noFace = noFace || std::wstring(m_page->FaceList().GetItemText(i, 5).GetString()) == L"第1张图无人脸";
  EXPECT_TRUE(noFace);

  // One folder is opened for the whole job, not one for each failed person.
  ASSERT_EQ(1u, m_page->opened.size());
  const fs::path folder = win::ToNativePath(m_page->opened[0]);
  std::list<XlsxSheetRow> sheet;
  // The answer is the number of data rows read. Each row is addressed by its column heading.
  ASSERT_EQ(2, XlsxReadSheet(win::ToWindowsPath((folder / "regfail_records.xlsx").string()), sheet, nullptr));
  EXPECT_EQ("503", sheet.front()["UserID"]);
  EXPECT_EQ("Person 3", sheet.front()["UserName"]);
  EXPECT_EQ("517", sheet.back()["UserID"]);
  // The pictures are exported next to the workbook, named by user id and picture number.
  EXPECT_TRUE(fs::exists(folder / "faceData" / "503_1.jpg"));
  EXPECT_TRUE(fs::exists(folder / "faceData" / "517_1.jpg"));
}

// A folder stands where the failed-registration workbook goes: the import says the export failed, with the path,
// and opens nothing.
TEST_F(FaceJobsDbTest, AnUnsavedFailedRegistrationWorkbookIsReportedWithItsPath) {
  std::ofstream(m_dir / "pictures" / "p.jpg", std::ios::binary) << m_jpeg;
  const attend::ImportRowList rows = {{{"UserName", "Refused"}, {"UserID", "701"}, {"Face1", "p.jpg"}}};
  m_camera->ConfigureFaces([](camsim::FaceLibrary& l) { l.verdicts["701"] = {0, 2}; });
  // A directory with the workbook's own name makes writing the file fail whatever rights the test
  // runs with.
  fs::create_directories(m_dir / "export" / "regfail_records.xlsx");
  m_page->regFailFolder = win::ToWindowsPath((m_dir / "export").string()) + L"\\";
  // At this rate a wait of 20 seconds on the job's clock passes in half a second.
  m_page->clockRate = 40;
  m_page->SetImportSource(rows, win::Utf8ToWide((m_dir / "pictures").string()), 0);
  ASSERT_TRUE(RunJob(CFaceImportSheetDlg::kJobImport));
  // The box may come up only after the job has ended, so messages are handled until its text
  // arrives.
  ASSERT_TRUE(ui::testing::PumpUntil([&] { return !m_page->boxes.empty(); }));
  EXPECT_TRUE(m_page->opened.empty());
  EXPECT_EQ(L"导出失败：文件无法写入，文件：" + win::Utf8ToWide((m_dir / "export" / "regfail_records.xlsx").string()),
            m_page->boxes[0]);
}

TEST_F(FaceJobsDbTest, PagedSendReadsFiveHundredAtATime) {
  std::string insert = "insert into attend_user (UserID,UserName) values ";
  // One statement carries all 1234 rows. The ids run from 1 without gaps, so the page borders fall
  // after 500 and 1000.
  for (int i = 1; i <= 1234; ++i) insert += (i > 1 ? "," : "") + std::string("(") + std::to_string(i) + ",'P')";
  ASSERT_TRUE(db_->Execute(insert + ";"));
  // The three users with a face lie in three different pages: 7 in the first, 600 in the second
  // and 1234 in the third. The refused face of 600 thus has to survive the reading of a later
  // page.
  ASSERT_TRUE(db_->Execute("update attend_user set Face1='" + (m_dir / "pictures" / "x.jpg").string() +
                           "' where UserID in (7, 600, 1234);"));
  std::ofstream(m_dir / "pictures" / "x.jpg", std::ios::binary) << m_jpeg;
  // User 600's face is refused: it stays open, is kept through the later pages and exported at the end; every
  // other user is let go once the camera confirmed its faces (or it had none). The end waits twice for the
  // camera's confirmations (about 20 s).
  m_camera->ConfigureFaces([](camsim::FaceLibrary& l) { l.verdicts["600"] = {0, 2}; });
  // With an empty user map the job has no people of its own and takes them from the query, page by
  // page.
  m_page->SetSendTarget(UserRowMap(), nullptr, L"select * from attend_user_v");
  ASSERT_TRUE(RunJob(CFaceImportSheetDlg::kJobSend, 120));
  // 1234 users make two full pages and one of 234. Three reads without users follow before the job
  // ends.
  EXPECT_EQ((std::vector<int>{500, 500, 234, 0, 0, 0}), m_page->pages);
  ASSERT_EQ(6u, m_page->kept.size());
  // Three users have a picture at all, so anything above three would mean that people without open
  // faces pile up from page to page.
  for (size_t k : m_page->kept) EXPECT_LE(k, 3u) << "only users with open faces are kept";
  // These are the faces of users 7 and 1234.
  EXPECT_EQ(2u, m_camera->Faces().size());
  EXPECT_EQ(2, m_page->Counter(faces::kCountRegistered));
  ASSERT_EQ(1u, m_page->opened.size());
  const fs::path folder = win::ToNativePath(m_page->opened[0]);
  std::list<XlsxSheetRow> sheet;
  ASSERT_EQ(1, XlsxReadSheet(win::ToWindowsPath((folder / "regfail_records.xlsx").string()), sheet, nullptr));
  EXPECT_EQ("600", sheet.front()["UserID"]);
  EXPECT_TRUE(fs::exists(folder / "faceData" / "600_1.jpg"));
}

TEST_F(FaceJobsDbTest, SyncCopiesTickedFacesIntoTheStaffTable) {
  // User 2 is already on the staff, so the sync must skip that face and leave the name as it is.
  ASSERT_TRUE(db_->Execute("insert into attend_user (UserID,UserName) values (2,'Kept');"));
  // The fields are face id, user id, name and picture. The saved picture combines the first two,
  // so face 11 of user 1 becomes 1_11.jpg.
  m_camera->AddFace({"11", "1", "One", m_jpeg});
  m_camera->AddFace({"21", "2", "Two", m_jpeg});
  m_camera->AddFace({"31", "3", "Three", m_jpeg});
  m_camera->AddFace({"41", "4", "Four", m_jpeg});
  m_page->ReadFaceList();
  ASSERT_TRUE(ui::testing::PumpUntil([&] { return m_page->FaceList().GetItemCount() == 4; }));
  CReportCtrl& list = m_page->FaceList();
  // One row per face: the first lies outside both validity bounds, the second belongs to the
  // existing user, the third ends before it starts, and the last is valid but stays unticked.
  const wchar_t* times[4][2] = {{L"1970-01-01 00:00:00", L"2040-01-01 00:00:00"},
                                {L"2020-01-01 00:00:00", L"2021-01-01 00:00:00"},
                                {L"2022-01-01 00:00:00", L"2021-01-01 00:00:00"},
                                {L"2022-01-01 00:00:00", L"2023-01-01 00:00:00"}};
  for (int i = 0; i < 4; ++i) {
    // The job takes the staff data from the cells of the list: column 4 is the department's name,
    // 7 its id, 8 the start and 9 the end. The texts set here stand in for what a user would see
    // and edit.
    list.SetItemText(i, 4, L"Lab");
    list.SetItemText(i, 7, L"88");
    list.SetItemText(i, 8, times[i][0]);
    list.SetItemText(i, 9, times[i][1]);
    list.SetCheck(i, i != 3);
  }
  ASSERT_TRUE(RunJob(CFaceImportSheetDlg::kJobSync));
  // The outcome texts can still be waiting in the message queue when the job reports its end.
  ui::testing::PumpFor(50);
  EXPECT_EQ(L"同步成功", std::wstring(list.GetItemText(0, 5).GetString()));
  EXPECT_EQ(L"跳过", std::wstring(list.GetItemText(1, 5).GetString()));
  EXPECT_EQ(L"同步成功", std::wstring(list.GetItemText(2, 5).GetString()));
  EXPECT_EQ(L"跳过", std::wstring(list.GetItemText(3, 5).GetString()));
  EXPECT_EQ("1980-01-01 00:00:00", Value("select StartTM from attend_user where UserID=1"));
  EXPECT_EQ("2038-01-01 00:00:00", Value("select EndTM from attend_user where UserID=1"));
  // The end of 2021 lies before the start of 2022 and is therefore stored as the start.
  EXPECT_EQ("2022-01-01 00:00:00", Value("select EndTM from attend_user where UserID=3"));
  EXPECT_EQ("Kept", Value("select UserName from attend_user where UserID=2"));
  EXPECT_EQ("<none>", Value("select UserName from attend_user where UserID=4"));
  // Two stored faces name department 88, which is created once.
  EXPECT_EQ("1", Value("select count(*) from attend_depart where DeptID=88"));
  EXPECT_TRUE(fs::exists(m_dir / "program" / "userface" / "1_11.jpg"));
}

// The department cells as the program's own face send leaves them (empty), or with a text that is no id: the
// faces join the default department and are stored.
TEST_F(FaceJobsDbTest, SyncStoresFacesWithoutADepartmentIdInTheDefaultDepartment) {
  m_camera->AddFace({"11", "1", "One", m_jpeg});
  m_camera->AddFace({"21", "2", "Two", m_jpeg});
  m_page->ReadFaceList();
  ASSERT_TRUE(ui::testing::PumpUntil([&] { return m_page->FaceList().GetItemCount() == 2; }));
  CReportCtrl& list = m_page->FaceList();
  list.SetItemText(0, 7, L"");
  // A text without leading digits, put where the department's id belongs.
  list.SetItemText(1, 7, L"Lab");
  for (int i = 0; i < 2; ++i) list.SetCheck(i, TRUE);
  ASSERT_TRUE(RunJob(CFaceImportSheetDlg::kJobSync));
  ui::testing::PumpFor(50);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(L"同步成功", std::wstring(list.GetItemText(i, 5).GetString())) << i;
  // Joining the ids in user order checks both people with one value; department 0 is the default
  // they fall into.
  EXPECT_EQ("0,0", Value("select group_concat(DeptID order by UserID) from attend_user where UserID in (1, 2)"));
  // Neither cell text may turn into a new department.
  EXPECT_EQ("0", Value("select count(*) from attend_depart where DeptName in ('', 'Lab')"));
}

// Faces as the camera lists them, departments left empty as the program's own send leaves them: ids the staff
// table cannot key on are refused with their own reason before the database, and the rows around them are stored.
TEST_F(FaceJobsDbTest, SyncRefusesUserIdsThatAreNoStaffNumberAndStoresTheRest) {
  // The refused ids stand between two good ones, so a job that stopped at the first refusal would
  // miss user 2.
  const struct {
    const char* userId;
    const wchar_t* shown;
  } cases[] = {{"1", L"同步成功"},
               {"A7", L"人员ID不是数字，未保存"},
               {"-5", L"人员ID不是数字，未保存"},
               {"9223372036854775808", L"人员ID不是数字，未保存"},
               {"2", L"同步成功"}};
  // The face id is the user id with a 1 appended, which keeps it unique: user A7 has face A71.
  for (const auto& c : cases) m_camera->AddFace({std::string(c.userId) + "1", c.userId, "P", m_jpeg});
  m_page->ReadFaceList();
  CReportCtrl& list = m_page->FaceList();
  ASSERT_TRUE(ui::testing::PumpUntil([&] { return list.GetItemCount() == int(std::size(cases)); }));
  for (int i = 0; i < list.GetItemCount(); ++i) list.SetCheck(i, TRUE);
  ASSERT_TRUE(RunJob(CFaceImportSheetDlg::kJobSync));
  ui::testing::PumpFor(50);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.userId);
    int row = -1;
    // Rows are matched by the user id in column 0, so the test does not depend on the order in
    // which the camera lists its faces.
    for (int i = 0; i < list.GetItemCount(); ++i)
      if (list.GetItemText(i, 0) == CString(c.userId)) row = i;
    ASSERT_NE(-1, row);
    EXPECT_EQ(c.shown, std::wstring(list.GetItemText(row, 5).GetString()));
  }
  // Exactly the two good ids are in the table, which also rules out a refused id being stored
  // under a number made from it, such as 7 for A7.
  EXPECT_EQ("1,2", Value("select group_concat(UserID order by UserID) from attend_user"));
  CString message;
  m_page->GetDlgItemText(IDC_TIP_SHOWMSG, message);
  EXPECT_EQ(L"同步结束：3条人员ID不是数字，未保存", std::wstring(message.GetString()));
}

// Under a language table whose texts with places are all "%s|%s|…", a row whose picture has no face says the
// picture's number, and a sync that refuses user ids says how many, each in the first place.
TEST_F(FaceJobsDbTest, TheCheckAndSyncCountsFillTheTranslationsPlaces) {
  cv::imwrite((m_dir / "pictures" / "grey.jpg").string(), cv::Mat(300, 300, CV_8UC3, cv::Scalar(128, 128, 128)));
  m_camera->AddFace({"A71", "A7", "P", m_jpeg});
  m_camera->AddFace({"11", "1", "P", m_jpeg});
  // The table must stay in force for both cases, so the object lives until the end of the test.
  telvane::test::FormatTrapLang trap(TELVANE_TEST_SKIN_DIR "/lang.xml");
  ASSERT_TRUE(trap.Loaded());
  CReportCtrl& list = m_page->FaceList();
  // Each case pairs an action with a way to read the text it leaves. The action returns nothing
  // because the ASSERT macros need a void function; a failure there ends only the lambda, and the
  // text is compared all the same.
  const struct {
    const char* name;
    std::function<void()> run;
    std::function<std::wstring()> shown;
  } cases[] = {
      {"face check failure",
       [&] {
         m_page->SetImportSource({{{"UserName", "Grey"}, {"UserID", "801"}, {"Face1", "grey.jpg"}}},
                                 win::Utf8ToWide((m_dir / "pictures").string()), 1);
         ASSERT_TRUE(RunJob(CFaceImportSheetDlg::kJobImport, 90));
       },
       [&] {
         // With any other number of rows the empty text makes the comparison fail, without reading
         // a row that is not there.
         return list.GetItemCount() == 1 ? std::wstring(list.GetItemText(0, 5).GetString()) : std::wstring();
       }},
      {"sync refused count",
       [&] {
         m_page->ReadFaceList();
         // The list still holds the row of the first case. Its grey picture never reached the
         // camera, so two rows mean that the camera's own faces have replaced it.
         ASSERT_TRUE(ui::testing::PumpUntil([&] { return list.GetItemCount() == 2; }));
         for (int i = 0; i < list.GetItemCount(); ++i) list.SetCheck(i, TRUE);
         ASSERT_TRUE(RunJob(CFaceImportSheetDlg::kJobSync));
       },
       [&] {
         CString message;
         m_page->GetDlgItemText(IDC_TIP_SHOWMSG, message);
         return std::wstring(message.GetString());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.run();
    ui::testing::PumpFor(50);
    // Both cases expect the same number for different reasons: the face is missing in picture 1,
    // and 1 user id, A7, is refused.
    EXPECT_EQ(win::WideToUtf8(c.shown()), telvane::test::FilledTrap({"1"}));
  }
}

}  // namespace
