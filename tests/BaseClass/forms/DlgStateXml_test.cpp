// The dialog-state file: a settings form saved and put back in a fresh dialog (check mark, texts in any script, a
// scrambled password, combo selection, slider, date and time), the windows it skips, the file it writes, and a
// file of the earlier form (no declaration, code page 936 texts).
#include <QTemporaryDir>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "BaseClass/DlgStateXml.h"
#include "platform/ui/combobox.h"
#include "platform/ui/datetime.h"
#include "platform/ui/dialog.h"
#include "platform/ui/slider.h"
#include "tests/BaseClass/UiBaseFixture.h"
#include "tests/BaseClass/forms/forms_test_resource.h"

namespace {

// Saves the controls of a real dialog to an XML file and checks both the file and what a dialog
// shows after loading it. StateDialog supplies the controls with known starting values, and the
// fixture gives each test its own path in a temporary directory. The two calls report in opposite
// ways: SaveDialog returns nonzero on success and 0 on failure, while LoadDialog returns 0 on
// success and a negative number on failure. Tests put a different text in a box before loading
// where they need to tell a restored value from one that was merely left alone.
class StateDialog : public CDialog {
 public:
  StateDialog() : CDialog(IDD_FT_STATE) {}
  BOOL OnInitDialog() override {
    // Runs first because the base class triggers the data exchange that attaches m_slider, which
    // SetRange below needs.
    CDialog::OnInitDialog();
    auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_FT_COMBO));
    // Three entries are needed for the saved index 2 to be selectable. The starting index 0
    // differs from it, so a selection that was not restored is noticed.
    for (const wchar_t* entry : {L"主码流", L"子码流", L"第三码流"}) combo->AddString(entry);
    combo->SetCurSel(0);
    m_slider.SetRange(0, 100);
    return TRUE;
  }
  CSliderCtrl m_slider;
  CDateTimeCtrl m_date;

 protected:
  void DoDataExchange(CDataExchange* dx) override {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_FT_SLIDER, m_slider);
    DDX_Control(dx, IDC_FT_DATE, m_date);
  }
};

// Reads in binary mode, so comparisons see the file's exact bytes.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

CString Text(CWnd* dialog, int id) {
  CString text;
  dialog->GetDlgItemText(id, text);
  return text;
}

class DlgStateXmlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    path = dir.filePath("state.xml").toStdString();
  }
  // The directory and the files in it are removed when the fixture is destroyed.
  QTemporaryDir dir;
  std::string path;
};

TEST_F(DlgStateXmlTest, AFormSavedIsPutBackInAFreshDialog) {
  const CString title = L"欢迎 مرحبا";  // an Arabic part stays as typed
  {
    StateDialog dialog;
    ASSERT_TRUE(dialog.Create(IDD_FT_STATE, nullptr));
    dialog.CheckDlgButton(IDC_FT_CHECK, 1);
    dialog.SetDlgItemText(IDC_FT_EDIT, title);
    // Latin and Chinese characters together: the Latin part is searched for in the file below, and
    // the whole text must survive the scrambling and its reversal.
    dialog.SetDlgItemText(IDC_FT_PASSWORD, L"s3cret-口令");
    static_cast<CComboBox*>(dialog.GetDlgItem(IDC_FT_COMBO))->SetCurSel(2);
    dialog.m_slider.SetPos(37);
    dialog.m_date.SetTime(COleDateTime(2024, 2, 29, 10, 20, 30));
    CDlgStateXml state(path.c_str());
    EXPECT_NE(state.SaveDialog(&dialog), 0);
    dialog.DestroyWindow();
  }
  const std::string file = ReadAll(path);
  // rfind with position 0 can match only at the very start, so this tests that the file begins
  // with the declaration.
  EXPECT_EQ(file.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>", 0), 0u) << file.substr(0, 60);
  EXPECT_EQ(file.find("s3cret"), std::string::npos);
  EXPECT_NE(file.find("<CSliderCtrl Id=\"1206\""), std::string::npos);
  EXPECT_EQ(file.find("<Static Id=\"-1\""), file.rfind("<Static Id=\"-1\""));  // two statics, one element
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // The mask leaves only the permission bits, and 0600 lets the owner alone read and write.
  EXPECT_EQ(info.st_mode & 0777, 0600u);  // it holds a password

  StateDialog dialog;
  ASSERT_TRUE(dialog.Create(IDD_FT_STATE, nullptr));
  // Differs from what was saved for this control, so a load that touched static texts would be
  // seen.
  dialog.SetDlgItemText(IDC_FT_TITLE, L"不变");
  // No path is given to the constructor this time; LoadDialog takes it as an argument instead.
  CDlgStateXml state;
  EXPECT_EQ(state.LoadDialog(&dialog, path.c_str()), 0);
  EXPECT_EQ(dialog.IsDlgButtonChecked(IDC_FT_CHECK), 1u);
  EXPECT_EQ(Text(&dialog, IDC_FT_EDIT), title);
  EXPECT_EQ(Text(&dialog, IDC_FT_PASSWORD), CString(L"s3cret-口令"));
  EXPECT_EQ(static_cast<CComboBox*>(dialog.GetDlgItem(IDC_FT_COMBO))->GetCurSel(), 2);
  EXPECT_EQ(dialog.m_slider.GetPos(), 37);
  SYSTEMTIME time{};
  dialog.m_date.GetTime(&time);
  EXPECT_EQ(time.wYear, 2024);
  EXPECT_EQ(time.wMonth, 2);
  EXPECT_EQ(time.wDay, 29);
  EXPECT_EQ(time.wHour, 10);
  EXPECT_EQ(time.wMinute, 20);
  EXPECT_EQ(time.wSecond, 30);
  EXPECT_EQ(Text(&dialog, IDC_FT_TITLE), CString(L"不变"));  // static texts are written, never put back
  dialog.DestroyWindow();
}

// A password too long to scramble is not kept as an empty text: the save fails and the earlier file stays.
TEST_F(DlgStateXmlTest, APasswordTooLongToKeepFailsTheSaveAndKeepsTheFile) {
  StateDialog dialog;
  ASSERT_TRUE(dialog.Create(IDD_FT_STATE, nullptr));
  dialog.SetDlgItemText(IDC_FT_PASSWORD, L"first");
  CDlgStateXml state(path.c_str());
  ASSERT_NE(state.SaveDialog(&dialog), 0);
  const std::string before = ReadAll(path);
  // An ordinary text is changed as well, so a file rewritten without the password would also
  // differ from the earlier one.
  dialog.SetDlgItemText(IDC_FT_EDIT, L"changed");
  dialog.SetDlgItemText(IDC_FT_PASSWORD, CString(std::wstring(3000, L'p').c_str()));
  EXPECT_EQ(state.SaveDialog(&dialog), 0);
  EXPECT_EQ(ReadAll(path), before);
  // Emptied first, so "first" can come only from the file that the failed save left in place.
  dialog.SetDlgItemText(IDC_FT_PASSWORD, L"");
  EXPECT_EQ(CDlgStateXml().LoadDialog(&dialog, path.c_str()), 0);
  EXPECT_EQ(Text(&dialog, IDC_FT_PASSWORD), CString(L"first"));
  dialog.DestroyWindow();
}

TEST_F(DlgStateXmlTest, AnOlderFileWithoutDeclarationIsReadInCodePage936) {
  // Narrowing the wide text gives the code page 936 bytes that are placed in the file as they are.
  const CStringA gbk(CString(L"中文标题"));
  // The ids are written out as numbers: 1203 is the edit box, 1204 the password and 1201 the check
  // box. They must agree with the test resource, so renumbering the controls there means changing
  // this text too.
  const std::string file = std::string("<xml><CDialog Id=\"0\"><Edit Id=\"1203\" text=\"") + gbk.GetString() +
                           "\" /><Edit Id=\"1204\" /><Button Id=\"1201\" checked=\"1\" /></CDialog></xml>";
  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // loaded.
  std::ofstream(path, std::ios::binary) << file;
  StateDialog dialog;
  ASSERT_TRUE(dialog.Create(IDD_FT_STATE, nullptr));
  // Starts with a text so that the emptying checked below is visible.
  dialog.SetDlgItemText(IDC_FT_PASSWORD, L"old");
  CDlgStateXml state(path.c_str());
  EXPECT_EQ(state.LoadDialog(&dialog), 0);
  EXPECT_EQ(Text(&dialog, IDC_FT_EDIT), CString(L"中文标题"));
  EXPECT_TRUE(Text(&dialog, IDC_FT_PASSWORD).IsEmpty());  // an element without text empties its box
  EXPECT_EQ(dialog.IsDlgButtonChecked(IDC_FT_CHECK), 1u);
  dialog.DestroyWindow();
}

TEST_F(DlgStateXmlTest, MissingOrEmptyFilesChangeNothing) {
  StateDialog dialog;
  ASSERT_TRUE(dialog.Create(IDD_FT_STATE, nullptr));
  dialog.SetDlgItemText(IDC_FT_EDIT, L"kept");
  CDlgStateXml state;
  EXPECT_EQ(state.LoadDialog(&dialog, (path + ".none").c_str()), -1);
  std::ofstream(path) << "<xml><broken";
  // A file that breaks off inside a tag gives the same -1 as a file that does not exist.
  EXPECT_EQ(state.LoadDialog(&dialog, path.c_str()), -1);
  std::ofstream(path) << "<?xml version=\"1.0\" ?>";
  EXPECT_EQ(state.LoadDialog(&dialog, path.c_str()), -2);  // no root element
  // Checked once after the three failed loads, so a change made by any of them would show here.
  EXPECT_EQ(Text(&dialog, IDC_FT_EDIT), CString(L"kept"));
  // The path argument is used for saving too, and a directory that does not exist makes the save
  // return 0.
  EXPECT_EQ(state.SaveDialog(&dialog, (dir.path().toStdString() + "/no/such/dir/x.xml").c_str()), 0);
  dialog.DestroyWindow();
}

}  // namespace
