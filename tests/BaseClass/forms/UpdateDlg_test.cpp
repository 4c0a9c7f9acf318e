// The add/edit dialog run modally as a page runs it: Enter saves like the save button, Esc closes without saving,
// an owner's refusal keeps the dialog open with its message, the space bar toggles nothing but is typed into a
// text field, a slider reports the release of its thumb once, a right click clears a picture, and values are
// escaped without the shared connection being opened or waited for.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BaseClass/SkinCheckBox.h"
#include "BaseClass/forms/FormDescriptions.h"
#include "BaseClass/forms/UpdateDlg.h"
#include "client/shell/RanvikClientApp.h"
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

// The form escapes its values on the window thread: with the shared connection closed and its server taking
// connections that it never answers, nothing connects; with its lock held by another thread (a long statement),
// nothing waits. The text is escaped all the same.
TEST_F(UpdateDlgTest, EscapingAValueNeverConnectsOrWaitsForTheSharedConnection) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  // Not listening yet: the program's connection is refused at once and stays closed with its account kept.
  EXPECT_FALSE(theApp.m_mysql.Open("127.0.0.1", "db", "user", "pw", ntohs(address.sin_port)));
  ASSERT_EQ(listen(listener, 4), 0);  // from now on a connection is taken and never answered

  CUpdateDlg dialog(nullptr, L"zh-cn");
  EXPECT_EQ(dialog.EscapeValue("O'Brien"), "O\\'Brien");
  pollfd pending{listener, POLLIN, 0};
  EXPECT_EQ(poll(&pending, 1, 0), 0) << "the window thread connected to escape a value";

  std::mutex mutex;
  std::condition_variable changed;
  bool holding = false;
  bool done = false;
  bool forced = false;
  std::thread statement([&] {
    EnterCriticalSection(theApp.m_mysql.GetLock());
    std::unique_lock<std::mutex> lock(mutex);
    holding = true;
    changed.notify_all();
    if (!changed.wait_for(lock, std::chrono::seconds(3), [&] { return done; })) forced = true;
    LeaveCriticalSection(theApp.m_mysql.GetLock());
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return holding; });
  }
  EXPECT_EQ(dialog.EscapeValue("a\nb"), "a\\nb");
  {
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
    EXPECT_FALSE(forced) << "the window thread waited for the connection's lock";
  }
  changed.notify_all();
  statement.join();
  theApp.m_mysql.Close();
  close(listener);
}

}  // namespace
