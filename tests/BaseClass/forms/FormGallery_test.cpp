// The gallery of forms and record lists: the add/edit dialog with each of the program's ten forms, and a record
// page with thumbnails and check boxes, painted in Chinese and in English and saved as PNG under gallery/ of the
// build tree (forms_<name>_<language>.png) for people to look at. The checks make sure the texts came from the
// language table and that the pictures and boxes were painted.
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "BaseClass/AttendRecordBaseDlg.h"
#include "BaseClass/forms/FormDescriptions.h"
#include "BaseClass/forms/UpdateDlg.h"
#include "platform/ui/testing.h"
#include "resources/resource.h"
#include "tests/BaseClass/UiBaseFixture.h"
#include "tests/BaseClass/forms/forms_test_resource.h"
#include "tests/client/shell/TextFitWalk.h"
#include "tests/support/TestSkin.h"

namespace {

struct GalleryForm {
  const char* name;
  CString description;
  const char* captionField;  // a field whose caption is checked
  const wchar_t* english;    // its English caption
};

class FormGallery : public ::testing::TestWithParam<const wchar_t*> {
 protected:
  static void SetUpTestSuite() { telvane::test::UseTestSkin(); }
  bool English() const { return std::wstring(GetParam()) == L"en-us"; }
  std::string PathFor(const char* name) const {
    QDir().mkpath(TELVANE_GALLERY_DIR);
    return std::string(TELVANE_GALLERY_DIR) + "/forms_" + name + "_" + QString::fromWCharArray(GetParam()).toStdString() +
           ".png";
  }
  QImage ShowAndSave(CWnd& window, const char* name) {
    window.ShowWindow(SW_SHOW);
    ui::testing::PumpFor(100);
    window.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    ui::testing::PumpFor(50);
    EXPECT_TRUE(ui::testing::SaveWindowPng(window.GetSafeHwnd(), PathFor(name)));
    return ui::testing::Grab(window.GetSafeHwnd());
  }
};

// The program's ten forms, each with a field whose caption is checked.
std::vector<GalleryForm> GalleryForms() {
  return {
      {"absent", kFormAbsent, "State", L"Entry type"},
      {"rule_holiday", kFormRuleHoliday, "IsWorkDate", L"Workday"},
      {"rule_add", kFormRuleAdd, "WorkDate", L"Workdays"},
      {"rule_edit", kFormRuleEdit, "RuleName", L"Rule name"},
      {"user_add", kFormUserAdd, "Face", L"Face pictures"},
      {"user_edit", MakeUserForm(true, [](const char*) { return true; }), "Birthday", L"Date of birth"},
      {"user_batch", kFormUserBatchEdit, "DeptID", L"Department"},
      {"p2p_key", kFormP2PKey, "KeyInfo", L"P2P key"},
      {"device_play", kFormDevicePlay, "FileType", L"File type"},
      {"db_config", kFormDbConfig, "dbPasswd", L"Password"},
  };
}

// The add/edit dialog with the form's record, as a database row would give it (UTF-8).
void OpenForm(CUpdateDlg& dialog, const GalleryForm& form, const char* userName = "张三") {
  dialog.m_bUtf8 = 1;
  dialog.SetForm({{"UserID", "1024"}, {"UserName", userName}, {"RuleID", "3"}, {"RuleDate", "2024-05-01"},
                  {"BeginTM", "08:30:00"}, {"WorkTime", "480"}, {"WorkDate", "1,2,3,4,5"},
                  {"DeviceIP", "192.168.1.64"}, {"dbHost", "127.0.0.1"}, {"dbPort", "13389"}},
                 form.description, L"");
  ASSERT_TRUE(dialog.Create(IDD_UPDATE_DLG, nullptr));
}

TEST_P(FormGallery, TheAddEditDialogWithEachOfTheProgramsForms) {
  for (const GalleryForm& form : GalleryForms()) {
    SCOPED_TRACE(form.name);
    CUpdateDlg dialog(nullptr, GetParam());
    OpenForm(dialog, form);
    const QImage image = ShowAndSave(dialog, form.name);
    ASSERT_FALSE(image.isNull());
    _FORM_FIELD* field = dialog.FindField(form.captionField);
    ASSERT_NE(field, nullptr);
    CString caption;
    field->label->GetWindowText(caption);
    if (English()) {
      EXPECT_EQ(caption, CString(form.english));
    }
    CString save;
    dialog.m_btnSave.GetWindowText(save);
    EXPECT_EQ(save, CString(English() ? L"Save" : L"保存"));
    dialog.DestroyWindow();
  }
}

// The staff forms carry their titles and the staff labels, in the table's language.
TEST_P(FormGallery, TheStaffFormsHaveTheirTitlesAndLabels) {
  struct Case {
    const char* name;
    CString description;
    const wchar_t* title[2];  // Chinese, English
  } cases[] = {
      {"add", kFormUserAdd, {L"用户增加", L"Add staff"}},
      {"edit", MakeUserForm(true, [](const char*) { return true; }), {L"用户信息修改", L"Edit staff"}},
      {"batch", kFormUserBatchEdit, {L"批量修改", L"Batch edit"}},
  };
  const std::pair<const char*, const wchar_t*> labels[][2] = {
      {{"UserID", L"员工ID"}, {"UserID", L"Staff ID"}},
      {{"UserName", L"员工姓名"}, {"UserName", L"Staff name"}},
      {{"CompanyName", L"公司名称"}, {"CompanyName", L"Company name"}},
      {{"HealthInfo", L"健康状态"}, {"HealthInfo", L"Health status"}},
      {{"Info1", L"备用1"}, {"Info1", L"Spare 1"}},
      {{"UserCardID", L"员工卡号"}, {"UserCardID", L"Staff card number"}},
      {{"Phone", L"员工手机号"}, {"Phone", L"Staff mobile"}},
      {{"StartTM", L"生效开始"}, {"StartTM", L"Valid from"}},
      {{"Face", L"人脸图片"}, {"Face", L"Face pictures"}},
  };
  const int language = English() ? 1 : 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CUpdateDlg dialog(nullptr, GetParam());
    dialog.m_bUtf8 = 1;
    dialog.SetForm({{"UserID", "1024"}}, c.description, L"");
    ASSERT_TRUE(dialog.Create(IDD_UPDATE_DLG, nullptr));
    CString title;
    dialog.GetWindowText(title);
    EXPECT_EQ(title, CString(c.title[language]));
    if (std::string(c.name) == "edit") {
      for (const auto& label : labels) {
        _FORM_FIELD* field = dialog.FindField(label[language].first);
        ASSERT_NE(field, nullptr) << label[language].first;
        CString caption;
        field->label->GetWindowText(caption);
        EXPECT_EQ(caption, CString(label[language].second)) << label[language].first;
      }
    }
    dialog.DestroyWindow();
  }
}

// A record page whose rows arrive one by one, each with its thumbnail, some of them checked.
class GalleryPage : public CAttendRecordBaseDlg {
 public:
  explicit GalleryPage(const wchar_t* lang) : CAttendRecordBaseDlg(IDD_FT_RECORD_PAGE, nullptr, nullptr, lang, {}) {
    m_strPictureColumn = L"picture";
    m_nPictureWidth = 40;
    m_nRowHeight = 40;
    m_bShowSelectButtons = 1;
  }
  BOOL OnInitDialog() override {
    CAttendRecordBaseDlg::OnInitDialog();
    InitLayout();
    m_vecColumns = {L"name", L"device", L"time"};
    m_list.InsertColumn(0, GetText("UserDlg_UserName", L"姓名"), LVCFMT_LEFT, 160);
    m_list.InsertColumn(1, GetText("IPCDevicePlay_DeviceName", L"设备名称"), LVCFMT_LEFT, 200);
    m_list.InsertColumn(2, GetText("RuleDlg_RuleDate", L"日期"), LVCFMT_LEFT, 200);
    CString label;
    label.Format(GetText("RECORD_PAGE_AND_SIZE_FMT", L"共%d页，%d条记录").GetString(), 1, 6);
    SetDlgItemText(691, label);
    SetDlgItemText(665, L"1");
    return TRUE;
  }
};

TEST_P(FormGallery, ARecordPageWithThumbnailsAndCheckBoxes) {
  QTemporaryDir dir;
  const QColor colours[] = {QColor(220, 80, 60), QColor(60, 160, 90), QColor(70, 110, 220)};
  GalleryPage page(GetParam());
  ASSERT_TRUE(page.Create(IDD_FT_RECORD_PAGE, nullptr));
  for (int i = 0; i < 6; ++i) {
    const std::wstring picture =
        i == 5 ? std::wstring(L"/no/such/picture.jpg")
               : uibase::WriteStrip(dir, ("face" + std::to_string(i) + ".png").c_str(), 40, 40, {colours[i % 3]});
    page.AppendRow({{"name", "访客 " + std::to_string(i + 1)},
                    {"device", "大门 " + std::to_string(i % 2 + 1)},
                    {"time", "2024-05-0" + std::to_string(i + 1) + " 08:3" + std::to_string(i) + ":00"},
                    {"picture", QString::fromStdWString(picture).toStdString()}},
                   0);
  }
  ASSERT_TRUE(ui::testing::PumpUntil([&] { return page.m_list.GetItemCount() == 6; }));
  for (const int i : {0, 2, 3}) page.m_list.SetCheck(i, TRUE);
  const QImage image = ShowAndSave(page, "record_page");
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(page.m_imgRows.GetImageCount(), 6);  // the missing picture shows the skin's head
  CString next;
  page.GetDlgItemText(643, next);
  EXPECT_EQ(next, page.GetText("IDC_BNT_NEXTPAGE", L"下一页"));
  // The first row's thumbnail is on screen in its colour.
  CRect item;
  page.m_list.GetItemRect(0, &item, LVIR_ICON);
  page.m_list.MapWindowPoints(&page, &item);
  std::set<QRgb> seen;
  for (int y = item.top; y < item.bottom; ++y)
    for (int x = item.left; x < item.right; ++x) seen.insert(image.pixel(x, y) & 0xFFFFFF);
  EXPECT_TRUE(seen.count(colours[0].rgb() & 0xFFFFFF)) << "thumbnail not painted";
  page.DestroyWindow();
}

INSTANTIATE_TEST_SUITE_P(Languages, FormGallery, ::testing::Values(L"zh-cn", L"en-us"));

// Every text of each form fits its control in the three languages.
class FormTextFit : public ::testing::TestWithParam<const wchar_t*> {
 protected:
  static void SetUpTestSuite() { telvane::test::UseTestSkin(); }
};

TEST_P(FormTextFit, EveryFormsTextsFitTheirControls) {
  for (const GalleryForm& form : GalleryForms()) {
    SCOPED_TRACE(form.name);
    CUpdateDlg dialog(nullptr, GetParam());
    OpenForm(dialog, form, "Zhang San");  // a Chinese name would read as a text left untranslated
    dialog.ShowWindow(SW_SHOW);
    telvane::test::ExpectTextsFit(dialog, GetParam(), form.name);
    dialog.DestroyWindow();
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, FormTextFit, ::testing::Values(L"zh-cn", L"en-us", L"ru-ru"),
                         [](const auto& info) { return std::string(CStringA(info.param).GetString()).substr(0, 2); });

}  // namespace
