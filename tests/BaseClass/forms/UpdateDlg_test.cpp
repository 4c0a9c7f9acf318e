// The add/edit dialog run modally as a page runs it: Enter saves like the save button, Esc closes without saving,
// an owner's refusal keeps the dialog open with its message, the space bar toggles nothing but is typed into a
// text field, a slider reports the release of its thumb once, a right click clears a picture, and values are
// escaped without a connection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BaseClass/SkinCheckBox.h"
#include "BaseClass/forms/FormDescriptions.h"
#include "BaseClass/forms/UpdateDlg.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/slider.h"
#include "platform/ui/testing.h"
#include "resources/resource.h"
#include "tests/BaseClass/UiBaseFixture.h"

namespace {

using ui::testing::AnswerNextMessageBox;
using ui::testing::AnswerNextModal;

const wchar_t* const kForm =
    L"<F text='测试'>"
    L"<Name type='text' format='noempty' cn='名称'/>"
    L"<On type='checkbox' cn='启用'/>"
    L"<Level type='int' min='0' max='10' value='2' cn='级别'/>"
    L"<Photo type='image' cn='照片'/>"
    L"</F>";

HWND Control(CUpdateDlg& dialog, const char* field, int slot = 0) {
  _FORM_FIELD* found = dialog.FindField(field);
  return found != nullptr && found->ctrls[slot] != nullptr ? found->ctrls[slot]->GetSafeHwnd() : nullptr;
}

struct Recorder {
  std::vector<int> clicks;
  int saves = 0;
  const wchar_t* refusal = nullptr;
};

int RecordClick(CDataBaseDlg*, int id, _FORM_FIELD*, void* context) {
  static_cast<Recorder*>(context)->clicks.push_back(id);
  return 0;
}

int RefuseOnce(CDataBaseDlg*, FormValueMap&, FormValueMap&, CString& error, void* context) {
  auto* recorder = static_cast<Recorder*>(context);
  if (recorder->saves++ == 0) error = recorder->refusal;
  return 0;
}

class UpdateDlgTest : public ::testing::Test {
 protected:
  void SetUp() override { ui::PumpMessages(100000); }
};

TEST_F(UpdateDlgTest, EnterSavesLikeTheSaveButtonAndEscapeCancels) {
  struct Case {
    const char* name;
    int key;
    INT_PTR result;
    int saved;
  } cases[] = {{"enter", VK_RETURN, IDOK, 1}, {"escape", VK_ESCAPE, IDCANCEL, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CUpdateDlg dialog(nullptr, L"zh-cn");
    dialog.SetForm({}, kForm, L"");
    AnswerNextModal([&](HWND) {
      // A space typed into a text field is a character like any other.
      ui::testing::Type(Control(dialog, "Name"), L"Gate 门口");
      ui::testing::KeyPress(Control(dialog, "Name"), c.key);
    });
    EXPECT_EQ(dialog.DoModal(), c.result);
    EXPECT_EQ(dialog.m_bSaved, c.saved);
    if (c.saved != 0) {
      EXPECT_EQ(dialog.m_mapValues["Name"], "Gate 门口");
    }
  }
}

TEST_F(UpdateDlgTest, ARefusalKeepsTheDialogOpenAndTheNextSaveChecksAgain) {
  CUpdateDlg dialog(nullptr, L"zh-cn");
  Recorder recorder;
  recorder.refusal = L"名称已存在";
  dialog.m_pfnSave = RefuseOnce;
  dialog.m_pSaveCtx = &recorder;
  dialog.SetForm({}, kForm, L"");
  std::wstring firstMessage, checkMessage;
  AnswerNextModal([&](HWND hwnd) {
    // An empty name fails its check before the owner is asked.
    AnswerNextMessageBox(IDOK, &checkMessage);
    ui::testing::Click(::GetDlgItem(hwnd, CUpdateDlg::kSaveButtonId));
    EXPECT_EQ(recorder.saves, 0);
    ui::testing::Type(Control(dialog, "Name"), L"门口");
    AnswerNextMessageBox(IDOK, &firstMessage);
    ui::testing::Click(::GetDlgItem(hwnd, CUpdateDlg::kSaveButtonId));
    EXPECT_TRUE(::IsWindowVisible(hwnd));
    EXPECT_EQ(dialog.m_bSaved, 0);
    ui::testing::Click(::GetDlgItem(hwnd, CUpdateDlg::kSaveButtonId));
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(checkMessage, L"输入[名称]内容不能为空!");
  EXPECT_EQ(firstMessage, L"名称已存在");
  EXPECT_EQ(recorder.saves, 2);
  EXPECT_EQ(dialog.m_bSaved, 1);
}

TEST_F(UpdateDlgTest, SaveCaptionTitleAndSize) {
  CUpdateDlg dialog(nullptr, L"zh-cn");
  dialog.SetForm({}, kFormRuleHoliday, L"");
  ASSERT_TRUE(dialog.Create(IDD_UPDATE_DLG, nullptr));
  CString caption;
  dialog.m_btnSave.GetWindowText(caption);
  EXPECT_EQ(caption, CString(L"保存"));
  CRect client;
  dialog.GetClientRect(&client);
  EXPECT_EQ(client.Width(), 520);  // the description's width
  EXPECT_EQ(client.Height(), dialog.m_nFormHeight + 85);
  dialog.SetForm({}, kFormAbsent, L"确定");
  dialog.m_btnSave.GetWindowText(caption);
  EXPECT_EQ(caption, CString(L"确定"));
  CString title;
  dialog.GetWindowText(title);
  EXPECT_EQ(title, CString(L"请假/异常录入"));
  dialog.DestroyWindow();
}

TEST_F(UpdateDlgTest, SpaceTogglesNothingAndTheSliderReportsItsReleaseOnce) {
  CUpdateDlg dialog(nullptr, L"zh-cn");
  Recorder recorder;
  dialog.m_pfnClick = RecordClick;
  dialog.m_pClickCtx = &recorder;
  dialog.SetForm({}, kForm, L"");
  AnswerNextModal([&](HWND hwnd) {
    HWND box = Control(dialog, "On");
    ::SetFocus(box);
    ui::testing::KeyPress(box, VK_SPACE, L" ");
    EXPECT_EQ(static_cast<CSkinCheckBox*>(CWnd::FromHandlePermanent(box))->GetCheck(), 0);
    HWND slider = Control(dialog, "Level");
    ::SendMessage(slider, TBM_SETPOS, TRUE, 6);
    ::SendMessage(hwnd, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, 6), reinterpret_cast<LPARAM>(slider));
    CString shown;
    dialog.FindField("Level")->ctrls[1]->GetWindowText(shown);
    EXPECT_EQ(shown, CString(L"6"));
    EXPECT_TRUE(recorder.clicks.empty());
    ::SendMessage(hwnd, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 6), reinterpret_cast<LPARAM>(slider));
    ::SendMessage(hwnd, WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 6), reinterpret_cast<LPARAM>(slider));
    dialog.EndDialog(IDCANCEL);
  });
  dialog.DoModal();
  ASSERT_EQ(recorder.clicks.size(), 1u);
  EXPECT_EQ(recorder.clicks[0], dialog.FindField("Level")->ctrlId);
}

TEST_F(UpdateDlgTest, ARightClickEmptiesAPictureWithoutPictureCallback) {
  CUpdateDlg dialog(nullptr, L"zh-cn");
  dialog.SetForm({{"Photo", "/tmp/nowhere.jpg"}}, kForm, L"");
  AnswerNextModal([&](HWND hwnd) {
    CString path;
    dialog.FindField("Photo")->ctrls[1]->GetWindowText(path);
    EXPECT_EQ(path, CString(L"/tmp/nowhere.jpg"));
    ui::testing::MouseDown(Control(dialog, "Photo"), POINT{5, 5}, true);
    ui::testing::MouseUp(Control(dialog, "Photo"), POINT{5, 5}, true);
    ui::testing::PumpFor(20);
    dialog.FindField("Photo")->ctrls[1]->GetWindowText(path);
    EXPECT_TRUE(path.IsEmpty());
    dialog.EndDialog(IDCANCEL);
  });
  dialog.DoModal();
}

// The form escapes its values by itself, with no connection to open or wait for: quotes, backslashes, line ends and
// zero bytes come out as the server reads them inside single quotes.
TEST_F(UpdateDlgTest, ValuesAreEscapedWithoutAConnection) {
  struct Case {
    std::string value;
    std::string escaped;
  } cases[] = {
      {"O'Brien", "O\\'Brien"},
      {"a\nb", "a\\nb"},
      {"C:\\dir", "C:\\\\dir"},
      {std::string("a\0b", 3), "a\\0b"},
      {"\xe5\xbc\xa0\xe4\xb8\x89", "\xe5\xbc\xa0\xe4\xb8\x89"},
  };
  CUpdateDlg dialog(nullptr, L"zh-cn");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.escaped);
    EXPECT_EQ(dialog.EscapeValue(c.value), c.escaped);
  }
}

}  // namespace
