// Opening files for the user (which files go where, what is refused, and a failed open said to the user) and
// dragging registered children of a CAutoMoveDialg.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "BaseClass/AutoMoveDialg.h"
#include "core/Globals.h"
#include "BaseClass/ShellHelpers.h"
#include "core/TextConvert.h"
#include "platform/ui/testing.h"
#include "platform/win/codepage.h"
#include "platform/win/path.h"
#include "tests/BaseClass/UiBaseFixture.h"
#include "tests/BaseClass/uibase_resource.h"
#include "tests/support/FormatTrapLang.h"

namespace {

// The hooks are plain function pointers with no object to write to, so they report through these
// two lists. The lists outlive each test, so a test that reads them clears them first.
std::vector<std::wstring> g_viewed;
std::vector<std::wstring> g_opened;

int RecordViewer(const wchar_t* path, CWnd*, const wchar_t*) {
  g_viewed.emplace_back(path);
  return 0;
}
// Returning true reports a successful open, so no failure message follows. The tests of failed
// opens install a lambda returning false instead.
bool RecordOpener(const wchar_t* path) {
  g_opened.emplace_back(path);
  return true;
}

TEST(ShowPictureFileTest, JpgGoesToTheViewerMediaToTheSystemAndTheRestIsRefused) {
  // Both hooks are set through free functions and outlast the test, so they go in before the first
  // ShowPictureFile and are set back to null at the end.
  SetSnapshotViewer(&RecordViewer);
  SetShellOpener(&RecordOpener);
  g_viewed.clear();
  g_opened.clear();
  ShowPictureFile(L"D://RecvFile//face.jpg");
  ASSERT_EQ(g_viewed.size(), 1u);
  EXPECT_EQ(g_viewed[0], L"D:\\RecvFile\\face.jpg");
  // Doubled backslashes collapse as the doubled slashes above do. An extension all in capitals
  // still goes to the viewer, unlike the mixed case below.
  ShowPictureFile(L"D:\\\\RecvFile\\\\Face.JPG");
  EXPECT_EQ(g_viewed.back(), L"D:\\RecvFile\\Face.JPG");

  ShowPictureFile(L"D:\\RecvFile\\face.Jpg");  // mixed case goes to the system's viewer
  ShowPictureFile(L"D:\\Record\\cam1\\20240102.mp4");
  // Comparing the whole list also shows that neither of the two viewer calls above reached the
  // opener.
  EXPECT_EQ(g_opened, (std::vector<std::wstring>{L"D:\\RecvFile\\face.Jpg", L"D:\\Record\\cam1\\20240102.mp4"}));

  std::wstring shown;
  // The last path has "jpg" only in a folder name and no extension on the file, so a search for
  // "jpg" anywhere in the path would let it through.
  for (const wchar_t* refused : {L"D:\\RecvFile\\run.sh", L"C:\\evil.exe", L"D:\\RecvFile\\jpg.d\\noext"}) {
    // The box opens inside ShowPictureFile, so its answer has to be queued before the call.
    ui::testing::AnswerNextMessageBox(IDOK, &shown);
    EXPECT_EQ(ShowPictureFile(refused), 0);
    EXPECT_FALSE(shown.empty()) << "the user is told";
  }
  EXPECT_EQ(g_opened.size(), 2u) << "nothing else was handed to the system";
  EXPECT_EQ(g_viewed.size(), 2u);
  SetShellOpener(nullptr);
  SetSnapshotViewer(nullptr);
}

CString g_recordFolderForTest;
// The recording folder is asked for through a plain function, which cannot capture the test's
// temporary folder, so the path passes through the global above.
CString RecordFolderForTest() { return g_recordFolderForTest; }

TEST(ShowPictureFileTest, OnlyFoldersUnderTheProgramOrRecordingFolderOpen) {
  QTemporaryDir program, record, elsewhere;
  const auto windows = [](const QString& native) { return CString(win::ToWindowsPath(native.toStdString()).c_str()); };
  QDir(program.path()).mkpath("RecvFile/Capture/cam1");
  QDir(record.path()).mkpath("Capture/cam2/2024-01-02");
  // The link's own path begins with the program folder but its target lies outside, so a check of
  // the path's text alone would accept it.
  QFile::link(elsewhere.path(), program.filePath("escape"));
  // The program folder is a global that other code reads, so its old value is kept and put back at
  // the end.
  const CString savedProgram = g_strProgramDir;
  g_strProgramDir = windows(program.path() + "/");
  g_recordFolderForTest = windows(record.path());
  SetRecordFolderSource(&RecordFolderForTest);
  SetShellOpener(&RecordOpener);
  g_opened.clear();

  // The flag says whether the opener gets exactly one call or none. In the last row four ".."
  // climb from cam1 to Capture, RecvFile, the program folder and then its parent, which is
  // outside.
  struct Case {
    QString folder;
    bool opens;
  } cases[] = {
      {program.filePath("RecvFile/Capture/cam1") + "/", true},
      {record.filePath("Capture/cam2/2024-01-02") + "/", true},
      {record.path(), true},
      {elsewhere.path() + "/", false},
      {program.filePath("escape") + "/", false},  // a link out of the program folder
      {program.filePath("RecvFile/missing") + "/", false},
      {program.filePath("RecvFile/Capture/cam1/../../../../"), false},  // out of the program folder by ".."
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder.toStdString());
    g_opened.clear();
    // An answer is queued only where a refusal is due. One left unused would show up in the
    // PendingAnswers count after the loop.
    if (!c.opens) ui::testing::AnswerNextMessageBox(IDOK);
    EXPECT_EQ(ShowPictureFile(windows(c.folder)), 0);
    EXPECT_EQ(g_opened.size(), c.opens ? 1u : 0u);
  }
  EXPECT_EQ(ui::testing::PendingAnswers(), 0) << "every refusal told the user";

  // The system could not start its file browser or viewer: the user is told what did not open.
  SetShellOpener([](const wchar_t*) { return false; });
  // One target is a folder and the other a media file, so both kinds of open are seen to fail. The
  // recording folder source must still be set here, or the folder would be refused before the
  // opener is tried.
  for (const CString& target : {windows(record.path()), CString(L"D:\\Record\\cam1\\20240102.mp4")}) {
    std::wstring shown;
    ui::testing::AnswerNextMessageBox(IDOK, &shown);
    EXPECT_EQ(ShowPictureFile(target), 0);
    EXPECT_NE(shown.find(PathAsShown(target).GetString()), std::wstring::npos) << "told: " << win::WideToUtf8(shown);
  }
  g_strProgramDir = savedProgram;
  SetRecordFolderSource(nullptr);
  SetShellOpener(nullptr);
}

// Under a language table whose texts with places are all "%s|%s|…", each failed open fills the translation's
// places with the paths it names, in order, instead of reading them as a printf format.
TEST(ShowPictureFileTest, FailedOpensFillTheTranslationsPlacesWithThePaths) {
  QTemporaryDir elsewhere;
  const CString outside = CString(win::ToWindowsPath(elsewhere.path().toStdString()).c_str()) + L"\\report.xlsx";
  const CString outsideFolder = CString(win::ToWindowsPath(elsewhere.path().toStdString()).c_str());
  const CString media = L"D:\\Record\\cam1\\20240102.mp4";
  telvane::test::FormatTrapLang trap(TELVANE_TEST_SKIN_DIR "/lang.xml");
  // The check comes before the opener is installed, so returning early here leaves no hook behind.
  ASSERT_TRUE(trap.Loaded());
  SetShellOpener([](const wchar_t*) { return false; });
  // Each row names the text for the trace, makes the call that fails, and lists the paths expected
  // in the message in order. The folder message names two: the folder first, then the file.
  struct Case {
    const char* what;
    std::function<void()> open;
    std::vector<CString> places;
  } cases[] = {
      {"TIP_OPEN_FAILED", [&] { ShowPictureFile(media); }, {PathAsShown(media)}},
      {"TIP_FOLDER_OPEN_FAILED", [&] { EXPECT_FALSE(OpenWrittenFileFolder(nullptr, g_Lang, outside)); },
       {PathAsShown(outsideFolder), PathAsShown(outside)}},
      {"TIP_FILE_OPEN_FAILED", [&] { EXPECT_FALSE(OpenWrittenDocument(nullptr, g_Lang, outside)); },
       {PathAsShown(outside)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::wstring shown;
    ui::testing::AnswerNextMessageBox(IDOK, &shown);
    c.open();
    std::vector<std::string> places;
    for (const CString& place : c.places) places.push_back(CStringToUtf8(place));
    // The whole message is compared, so a missing, extra or swapped path fails the test.
    EXPECT_EQ(win::WideToUtf8(shown), telvane::test::FilledTrap(places));
  }
  EXPECT_EQ(ui::testing::PendingAnswers(), 0);
  SetShellOpener(nullptr);
}

// Keeps the messages in order of arrival, so the test can compare the complete sequence and not
// just a count.
class Recorder : public CAutoMoveListener {
 public:
  void OnChildMove(UINT message, HWND) override { messages.push_back(message); }
  std::vector<UINT> messages;
};

TEST(AutoMoveDialgTest, RegisteredChildFollowsTheMouseUntilRelease) {
  CAutoMoveDialg dialog(IDD_UIBASE_GALLERY);
  ASSERT_TRUE(dialog.Create(IDD_UIBASE_GALLERY, nullptr));
  Recorder recorder;
  EXPECT_EQ(dialog.SetMoveListener(&recorder), 1);
  CWnd* child = dialog.GetDlgItem(IDC_UIBASE_PICTURE);
  CWnd* other = dialog.GetDlgItem(IDC_UIBASE_LABEL);
  dialog.m_movable.push_back(child->GetSafeHwnd());
  CRect before;
  child->GetWindowRect(&before);
  // Both rectangles are taken in the dialog's client coordinates, so their difference is the
  // child's movement inside its parent.
  dialog.ScreenToClient(&before);

  MSG otherDown{other->GetSafeHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2), 0, {}};
  EXPECT_EQ(dialog.TrackChildMove(&otherDown), 0) << "a child that is not registered goes through";
  EXPECT_TRUE(recorder.messages.empty());

  // Messages left from creating the dialog are handled first, so the tracking below meets the ones
  // posted next.
  ui::PumpMessages(1000);
  const HWND hwnd = child->GetSafeHwnd();
  // The drag is posted ahead because TrackChildMove takes these messages itself before it returns.
  // Pressed at (5, 5) and moved to (15, 12), the child shifts by 10 and 7; the point (5, 5) of the
  // moved child is then the same place on screen, so the second move adds nothing.
  PostMessage(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(15, 12));
  PostMessage(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(5, 5));  // the moved child under the same point
  PostMessage(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(15, 12));  // dropped
  PostMessage(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(15, 12));
  MSG down{hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5), 0, {}};
  EXPECT_EQ(dialog.TrackChildMove(&down), 1);
  CRect after;
  child->GetWindowRect(&after);
  dialog.ScreenToClient(&after);
  EXPECT_EQ(after.left - before.left, 10);
  EXPECT_EQ(after.top - before.top, 7);
  EXPECT_EQ(after.Width(), before.Width());
  // Two moves and an extra button press were posted, but the listener hears one move and no second
  // press.
  EXPECT_EQ(recorder.messages, (std::vector<UINT>{WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP}));
  EXPECT_EQ(CWnd::GetCapture(), nullptr);
  // The recorder is declared after the dialog and so is destroyed first. Ending the window here
  // keeps it from outliving its listener.
  dialog.DestroyWindow();
}

}  // namespace
