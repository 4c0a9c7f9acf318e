// The capture and alarm record queries and the alarm handling dialog, headless against the test server: the
// capture query opened on a kind runs its first page at once (kind, all devices, today) with thumbnails and
// refuses an end before the start; the alarm query shows today's alarms without a click, each alarm's type by
// its name in the page's language, and for a user without the right an empty list with the reason; the
// handling dialog's empty text, its write, a handled alarm that only closes, an alarm another operator took, a
// stopped server and the try after it; and the gallery pictures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <filesystem>
#include <memory>
#include <string>

#include "core/Globals.h"
#include "core/Lang.h"
#include "client/DataCache.h"
#include "client/SystemSettings.h"
#include "client/capture/AIPVFRecordDlg.h"
#include "client/capture/AlarmFeedBackDlg.h"
#include "client/capture/AlarmRecodeDlg.h"
#include "client/shell/RanvikClientApp.h"
#include "platform/ui/app.h"
#include "platform/ui/dialog.h"
#include "platform/ui/testing.h"
#include "resources/resource.h"
#include "tests/client/PageDbTest.h"
#include "tests/support/FormatTrapLang.h"
#include "tests/support/ProgramEnv.h"

namespace {

using ui::testing::PumpUntil;

using telvane::test::Today;

class CaptureRecordPagesTest : public telvane::test::PageDbTest {
 protected:
  void SetUp() override {
    PageDbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // A real JPEG for the thumbnails, in this process's own folder: the suite's tests run side by side, each in a
    // process of its own, and a picture another one is writing again at that moment loads as nothing.
    m_folder = std::filesystem::temp_directory_path() / ("telvane_capture_pages_" + std::to_string(::getpid()));
    std::filesystem::create_directories(m_folder);
    m_picture = (m_folder / "capture_fixture.jpg").string();
    QImage image(96, 96, QImage::Format_RGB32);
    image.fill(QColor(200, 120, 40));
    ASSERT_TRUE(image.save(QString::fromStdString(m_picture), "JPG"));
    ASSERT_TRUE(Db().Execute(
        "DELETE FROM sys_device; DELETE FROM device_pvfrec; DELETE FROM device_alarm;"));
    ASSERT_TRUE(telvane::test::SeedOrganAndDevice(Db(), {}, {{1, "Gate"}, {2, "Lobby"}}));
    ASSERT_TRUE(Db().Execute(
        "INSERT INTO device_pvfrec(DeviceID,FileType,AddTM,ImagePath,Vehicle_cycle,Vehicle_type,Vehicle_color,"
        "Plate_color,Plate_num) VALUES"
        "(1,3,'" + Today("08:00:00") + "','" + m_picture + "',0,1,4,-1,''),"
        "(2,4,'" + Today("09:00:00") + "','" + m_picture + "',-1,-1,-1,2,'粤B12345'),"
        "(1,1,'" + Today("10:00:00") + "','/missing.jpg',-1,-1,-1,-1,''),"
        "(2,3,'" + Today("11:00:00") + "','" + m_picture + "',0,6,1,-1,'');"
        "INSERT INTO device_alarm(RecordID,AlarmTypeID,DeviceID,AddTM,AlarmInfo,ImagePath,CheckInfo,CheckRet,UserId,"
        "CheckTM) VALUES(1,41,1,'" + Today("08:30:00") + "','黑名单','" + m_picture + "','',0,0,NULL),"
        "(2,42,2,'" + Today("09:30:00") + "','Score:70','" + m_picture + "','已确认',1,1,'" + Today("09:40:00") + "'),"
        "(3,42,2,'2020-01-01 09:30:00','old','','',0,0,NULL);"));
    theApp.m_nUserId = 1;
    ConnectProgram();
    m_host = std::make_unique<CDialog>(IDD_USERADD_DLG);
    ASSERT_TRUE(m_host->Create(IDD_USERADD_DLG, nullptr));
    m_host->MoveWindow(0, 0, 1400, 900);
  }
  void TearDown() override {
    if (m_host != nullptr) m_host->DestroyWindow();
    m_host.reset();
    DisconnectProgram();
    theApp.m_nAdminFlag = 0;
    if (!m_folder.empty()) std::filesystem::remove_all(m_folder);
  }
  static void OpenShared() {
    ASSERT_TRUE(theApp.m_mysql.Open(Db().host().c_str(), Db().database().c_str(), Db().user().c_str(),
                                    Db().password().c_str(), static_cast<int>(Db().port())));
  }

  static void Save(CWnd& window, const std::string& name, const wchar_t* lang) {
    SaveGallery(window, "capture_" + name, lang);
  }
  static std::wstring Cell(CListCtrl& list, int row, int column) {
    return std::wstring(list.GetItemText(row, column).GetString());
  }

  std::filesystem::path m_folder;
  std::string m_picture;
  std::unique_ptr<CDialog> m_host;
};

TEST_F(CaptureRecordPagesTest, CaptureQueryOpensOnItsKind) {
  for (const wchar_t* lang : {L"zh-cn", L"en-us"}) {
    bool checked = false;
    ui::testing::AnswerNextModal([&](HWND dialog) {
      auto* page = static_cast<CAIPVFRecordDlg*>(CWnd::FromHandle(dialog));
      ASSERT_TRUE(PumpUntil([&] { return !page->JobBusy() && page->m_list.GetItemCount() == 2; }));
      EXPECT_EQ(page->KindCombo.GetCurSel(), 3);
      EXPECT_NE(std::wstring(page->m_strPageQuery.GetString()).find(L"FileType=3"), std::wstring::npos);
      EXPECT_EQ(std::wstring(page->m_strPageQuery.GetString()).find(L"DeviceID"), std::wstring::npos);
      EXPECT_EQ(Cell(page->m_list, 0, 3), L"Lobby");  // newest first
      if (std::wstring(lang) == L"zh-cn") {
        EXPECT_EQ(Cell(page->m_list, 0, 5), L"卡车");
        EXPECT_EQ(Cell(page->m_list, 1, 6), L"红色");
      }
      Save(*page, "query_vehicles", lang);
      // All kinds: the plate and the face too; the face's missing picture takes the default head.
      ui::testing::PickItem(page->KindCombo.GetSafeHwnd(), std::wstring(page->CaptureKindNames[0].GetString()));
      ui::testing::Click(page->GetDlgItem(IDC_BNT_FINDLOG)->GetSafeHwnd());
      ASSERT_TRUE(PumpUntil([&] { return !page->JobBusy() && page->m_list.GetItemCount() == 4; }))
          << std::string(CStringA(page->m_strPageQuery).GetString()) << " sel " << page->KindCombo.GetCurSel();
      EXPECT_EQ(Cell(page->m_list, 2, 7), L"粤B12345");
      Save(*page, "query_all", lang);
      // End before start: a message and no query; the rows stay.
      SYSTEMTIME end{};
      page->EndTimePicker.GetTime(&end);
      SYSTEMTIME start = end;
      start.wHour = 23;
      start.wMinute = 59;
      start.wSecond = 59;
      end.wHour = 23;
      end.wMinute = 59;
      end.wSecond = 58;
      page->StartTimePicker.SetTime(&start);
      page->EndTimePicker.SetTime(&end);
      std::wstring text;
      ui::testing::AnswerNextMessageBox(IDOK, &text);
      ui::testing::Click(page->GetDlgItem(IDC_BNT_FINDLOG)->GetSafeHwnd());
      PumpUntil([] { return ui::testing::PendingAnswers() == 0; }, 2000);
      EXPECT_FALSE(text.empty());
      EXPECT_FALSE(page->JobBusy());
      EXPECT_EQ(page->m_list.GetItemCount(), 4);
      checked = true;
      page->EndDialog(IDCANCEL);
    });
    CAIPVFRecordDlg dialog(m_host.get(), lang, 3);
    dialog.DoModal();
    EXPECT_TRUE(checked);
  }
}

TEST_F(CaptureRecordPagesTest, AlarmQueryShowsTodayAndNeedsItsRight) {
  const struct {
    const wchar_t* lang;
    const wchar_t* unknownPerson;  // the name of type 42
  } languages[] = {{L"zh-cn", L"陌生人告警"}, {L"en-us", L"Unknown person"}, {L"ru-ru", L"Неизвестный человек"}};
  for (const auto& [lang, unknownPerson] : languages) {
    SCOPED_TRACE(CStringA(lang).GetString());
    ui::testing::AnswerNextModal([&](HWND dialog) {
      auto* page = static_cast<CAlarmRecodeDlg*>(CWnd::FromHandle(dialog));
      ASSERT_TRUE(PumpUntil([&] { return !page->JobBusy() && page->m_list.GetItemCount() == 2; }));
      EXPECT_EQ(Cell(page->m_list, 0, 4), unknownPerson) << "the type by its name in the page's language";
      EXPECT_EQ(Cell(page->m_list, 0, 5), L"Score:70");
      EXPECT_EQ(Cell(page->m_list, 0, 8), L"已确认");
      EXPECT_FALSE(page->GetDlgItem(IDC_BNT_DEVRECORD)->IsWindowVisible());
      EXPECT_TRUE(page->GetDlgItem(IDC_BNT_FINDLOG)->IsWindowVisible());
      Save(*page, "alarm_query", lang);
      page->SetDlgItemText(IDC_EDIT_USERID, L"1");
      ui::testing::Click(page->GetDlgItem(IDC_BNT_FINDLOG)->GetSafeHwnd());
      ASSERT_TRUE(PumpUntil([&] { return !page->JobBusy() && page->m_list.GetItemCount() == 1; }));
      EXPECT_EQ(Cell(page->m_list, 0, 0), L"2");
      page->EndDialog(IDCANCEL);
    });
    CAlarmRecodeDlg dialog(m_host.get(), lang);
    dialog.DoModal();
  }
  // Without the right: no query, the reason in the page label.
  telvane::test::GrantRights({"attend"});
  ui::testing::AnswerNextModal([&](HWND dialog) {
    auto* page = static_cast<CAlarmRecodeDlg*>(CWnd::FromHandle(dialog));
    ui::testing::PumpFor(200);
    EXPECT_FALSE(page->JobBusy());
    EXPECT_EQ(page->m_list.GetItemCount(), 0);
    CString label;
    page->GetDlgItemText(IDC_PAGE_ALLCOUNT, label);
    EXPECT_EQ(std::wstring(label.GetString()), L"You have no right to view alarm records");
    EXPECT_FALSE(page->GetDlgItem(IDC_BNT_FINDLOG)->IsWindowVisible());
    page->EndDialog(IDCANCEL);
  });
  CAlarmRecodeDlg dialog(m_host.get(), L"en-us");
  dialog.DoModal();
}

// Under a language table whose texts with places are all "%s|%s|…", the handling's operation-log entry gets the
// record id and the handling text as text.
TEST_F(CaptureRecordPagesTest, TheHandlingEntryFillsTheTranslationsPlaces) {
  telvane::test::FormatTrapLang trap(TELVANE_TEST_SKIN_DIR "/lang.xml");
  ASSERT_TRUE(trap.Loaded());
  ui::testing::AnswerNextModal([&](HWND dialog) {
    auto* page = static_cast<CAlarmFeedBackDlg*>(CWnd::FromHandle(dialog));
    page->SetDlgItemText(IDC_EDIT_CHECKINFO, L"checked %d");
    ui::testing::Click(page->GetDlgItem(IDC_BNT_HANDLEALARM)->GetSafeHwnd());
  });
  ASSERT_TRUE(Db().Execute("DELETE FROM sys_systemlog"));
  CAlarmFeedBackDlg handle(m_host.get(), L"zh-cn");
  handle.m_nRecordID = 3;
  handle.m_strAlarmText = L"Lobby/old";
  EXPECT_EQ(handle.DoModal(), IDOK);
  EXPECT_EQ(Value("SELECT Info FROM sys_systemlog"), telvane::test::FilledTrap({"3", "checked %d"}));
}

TEST_F(CaptureRecordPagesTest, HandlingDialogWritesOnce) {
  // An empty text is refused, a text is written and ends the run with IDOK.
  ui::testing::AnswerNextModal([&](HWND dialog) {
    auto* page = static_cast<CAlarmFeedBackDlg*>(CWnd::FromHandle(dialog));
    Save(*page, "handling_new", L"zh-cn");
    std::wstring text;
    ui::testing::AnswerNextMessageBox(IDOK, &text);
    ui::testing::Click(page->GetDlgItem(IDC_BNT_HANDLEALARM)->GetSafeHwnd());
    PumpUntil([] { return ui::testing::PendingAnswers() == 0; }, 2000);
    EXPECT_EQ(text, L"处理结果不能为空");
    page->SetDlgItemText(IDC_EDIT_CHECKINFO, L"现场已确认 'ok'");
    ui::testing::Click(page->GetDlgItem(IDC_BNT_HANDLEALARM)->GetSafeHwnd());
  });
  ASSERT_TRUE(Db().Execute("DELETE FROM sys_systemlog"));
  CAlarmFeedBackDlg handle(m_host.get(), L"zh-cn");
  handle.m_nRecordID = 1;
  handle.m_strAlarmText = L"Gate/黑名单";
  EXPECT_EQ(handle.DoModal(), IDOK);
  EXPECT_EQ(Value("SELECT CONCAT(CheckInfo,'|',CheckRet,'|',UserId) FROM device_alarm WHERE RecordID=1"),
            "现场已确认 'ok'|1|1");
  const std::string logged = "1600|处理报警：记录 1，处理结果：现场已确认 'ok'";
  EXPECT_EQ(Value("SELECT GROUP_CONCAT(CONCAT(type,'|',Info)) FROM sys_systemlog"), logged)
      << "the handling is in the operation log";

  // The same, new, in English: only its picture.
  ui::testing::AnswerNextModal([&](HWND dialog) {
    Save(*CWnd::FromHandle(dialog), "handling_new", L"en-us");
    static_cast<CAlarmFeedBackDlg*>(CWnd::FromHandle(dialog))->EndDialog(IDCANCEL);
  });
  CAlarmFeedBackDlg english(m_host.get(), L"en-us");
  english.m_nRecordID = 3;
  english.m_strAlarmText = L"Lobby/old";
  EXPECT_EQ(english.DoModal(), IDCANCEL);

  // A handled alarm shows its text and only closes.
  for (const wchar_t* lang : {L"zh-cn", L"en-us", L"ru-ru"}) {
    ui::testing::AnswerNextModal([&](HWND dialog) {
      auto* page = static_cast<CAlarmFeedBackDlg*>(CWnd::FromHandle(dialog));
      CString caption;
      page->GetDlgItemText(IDC_EDIT_CHECKINFO, caption);
      EXPECT_EQ(std::wstring(caption.GetString()), L"已确认");
      Save(*page, "handling_done", lang);
      ui::testing::Click(page->GetDlgItem(IDC_BNT_HANDLEALARM)->GetSafeHwnd());
    });
    CAlarmFeedBackDlg done(m_host.get(), lang);
    done.m_nRecordID = 2;
    done.m_strAlarmText = L"Lobby/Score:70";
    done.m_strOldCheckInfo = L"已确认";
    EXPECT_EQ(done.DoModal(), IDCANCEL);
  }

  // Another operator handled it meanwhile: the message, and the alarm counts as handled.
  std::wstring taken;
  ui::testing::AnswerNextModal([&](HWND dialog) {
    auto* page = static_cast<CAlarmFeedBackDlg*>(CWnd::FromHandle(dialog));
    page->SetDlgItemText(IDC_EDIT_CHECKINFO, L"again");
    ui::testing::AnswerNextMessageBox(IDOK, &taken);
    ui::testing::Click(page->GetDlgItem(IDC_BNT_HANDLEALARM)->GetSafeHwnd());
  });
  CAlarmFeedBackDlg other(m_host.get(), L"zh-cn");
  other.m_nRecordID = 1;
  EXPECT_EQ(other.DoModal(), IDOK);
  EXPECT_EQ(taken, L"此报警已被由其它用户处理");
  EXPECT_EQ(Value("SELECT CheckInfo FROM device_alarm WHERE RecordID=1"), "现场已确认 'ok'");
  EXPECT_EQ(Value("SELECT GROUP_CONCAT(CONCAT(type,'|',Info)) FROM sys_systemlog"), logged)
      << "a handling that wrote nothing writes no entry";

  // The server is gone: -17889 and the dialog stays; back again, the second click writes.
  ui::testing::AnswerNextModal([&](HWND dialog) {
    auto* page = static_cast<CAlarmFeedBackDlg*>(CWnd::FromHandle(dialog));
    page->SetDlgItemText(IDC_EDIT_CHECKINFO, L"retry");
    theApp.m_mysql.Close();
    theApp.m_mysql.Open(Db().host().c_str(), Db().database().c_str(), Db().user().c_str(), Db().password().c_str(),
                        1);
    std::wstring failed;
    ui::testing::AnswerNextMessageBox(IDOK, &failed);
    ui::testing::Click(page->GetDlgItem(IDC_BNT_HANDLEALARM)->GetSafeHwnd());
    PumpUntil([] { return ui::testing::PendingAnswers() == 0; }, 30000);
    EXPECT_EQ(failed, L"其它错误-17889");
    EXPECT_TRUE(::IsWindow(dialog));
    OpenShared();
    ui::testing::Click(page->GetDlgItem(IDC_BNT_HANDLEALARM)->GetSafeHwnd());
  });
  CAlarmFeedBackDlg retry(m_host.get(), L"zh-cn");
  retry.m_nRecordID = 3;
  EXPECT_EQ(retry.DoModal(), IDOK);
  EXPECT_EQ(Value("SELECT CheckInfo FROM device_alarm WHERE RecordID=3"), "retry");
}

}  // namespace
