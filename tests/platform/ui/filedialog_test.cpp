// File and folder dialogs answered by the test helper: filters and flags reach the dialog, the default extension
// is added, paths come back in Windows form, multiple selections walk in order, and cancelling gives nothing.
#include "platform/ui/filedialog.h"

#include "platform/win/path.h"
#include "tests/platform/ui/controls_fixture.h"

namespace {

using uitest::ControlsTest;

TEST_F(ControlsTest, OpenDialogGivesTheChosenFileInWindowsForm) {
  ui::FileDialogRequest seen;
  // The answer must be queued before DoModal; seen receives the request as the dialog was asked to
  // show it.
  ui::testing::AnswerNextFileDialog({"/tmp/book.xlsx"}, &seen);
  CFileDialog dialogBox(TRUE, L"*.xlsx", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, L"File(*.xlsx)|*.xlsx||",
                        &dialog);
  ASSERT_EQ(dialogBox.DoModal(), IDOK);
  EXPECT_EQ(seen.kind, ui::FileDialogRequest::Open);
  // Each label|pattern pair becomes the label followed by its patterns in brackets, so a pattern
  // already written in the label appears twice.
  EXPECT_EQ(seen.filter, L"File(*.xlsx) (*.xlsx)");
  EXPECT_EQ(dialogBox.GetPathName(), CString(win::ToWindowsPath("/tmp/book.xlsx").c_str()));
  EXPECT_EQ(dialogBox.GetFileName(), CString(L"book.xlsx"));
  EXPECT_EQ(dialogBox.GetFileExt(), CString(L"xlsx"));
  EXPECT_EQ(dialogBox.GetFileTitle(), CString(L"book"));
  // Converting back must give the very path that was chosen.
  EXPECT_EQ(win::ToNativePath(dialogBox.GetPathName().GetString()), "/tmp/book.xlsx");
}

TEST_F(ControlsTest, SaveDialogAddsTheDefaultExtensionOnlyToBareNames) {
  struct Case {
    const char* chosen;
    const wchar_t* extension;
    const char* expected;
  };
  // An extension may be given as "txt" or as a pattern: "*.xlsx" adds ".xlsx", while "*" names
  // none and adds nothing. A name that has an extension, such as report.csv, keeps it.
  const Case cases[] = {
      {"/tmp/report", L"txt", "/tmp/report.txt"},
      {"/tmp/report.csv", L"txt", "/tmp/report.csv"},
      {"/tmp/report", L"*.xlsx", "/tmp/report.xlsx"},
      {"/tmp/report", L"*", "/tmp/report"},
  };
  for (const Case& c : cases) {
    ui::testing::AnswerNextFileDialog({c.chosen});
    CFileDialog save(FALSE, c.extension, L"report", OFN_OVERWRITEPROMPT, L"Text|*.txt|All|*.*||");
    ASSERT_EQ(save.DoModal(), IDOK);
    EXPECT_EQ(win::ToNativePath(save.GetPathName().GetString()), c.expected) << c.chosen;
  }
}

TEST_F(ControlsTest, MultipleSelectionAndCancel) {
  ui::FileDialogRequest seen;
  ui::testing::AnswerNextFileDialog({"/tmp/a.wav", "/tmp/b.wav"}, &seen);
  CFileDialog open(TRUE, L"*", nullptr, OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY,
                   L"Sound|*.wav;*.mp3|All files|*.*||");
  ASSERT_EQ(open.DoModal(), IDOK);
  // The semicolon between patterns becomes a space, ";;" separates the filters, and "*.*" turns
  // into "*".
  EXPECT_EQ(seen.filter, L"Sound (*.wav *.mp3);;All files (*)");
  EXPECT_TRUE(seen.flags & OFN_ALLOWMULTISELECT);
  std::vector<std::string> names;
  // GetNextPathName returns the current path and moves pos on; pos becomes null after the last
  // one, which ends the loop.
  for (POSITION pos = open.GetStartPosition(); pos;) names.push_back(win::ToNativePath(open.GetNextPathName(pos).GetString()));
  EXPECT_EQ(names, (std::vector<std::string>{"/tmp/a.wav", "/tmp/b.wav"}));

  // An empty list of files stands for cancelling.
  ui::testing::AnswerNextFileDialog({});
  CFileDialog cancelled(TRUE);
  EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
  EXPECT_TRUE(cancelled.GetPathName().IsEmpty());
}

TEST_F(ControlsTest, FolderBrowserGivesThePathThroughTheItemList) {
  ui::FileDialogRequest seen;
  ui::testing::AnswerNextFileDialog({"/tmp/records"}, &seen);
  // SHBrowseForFolder takes no buffer length, so the buffer must hold MAX_PATH characters.
  wchar_t name[MAX_PATH] = {};
  BROWSEINFO info{dialog.m_hWnd, nullptr, name, L"浏览文件夹", BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE, nullptr, 0, 0};
  LPITEMIDLIST item = SHBrowseForFolder(&info);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(seen.kind, ui::FileDialogRequest::Folder);
  EXPECT_EQ(seen.title, L"浏览文件夹");
  // The name buffer gets just the last part of the path; the full path has to be asked for through
  // the item list.
  EXPECT_STREQ(name, L"records");
  wchar_t path[MAX_PATH] = {};
  ASSERT_TRUE(SHGetPathFromIDList(item, path));
  EXPECT_EQ(win::ToNativePath(path), "/tmp/records");
  // The caller owns the returned item list and frees it with CoTaskMemFree, after the path has
  // been copied out.
  CoTaskMemFree(item);

  ui::testing::AnswerNextFileDialog({});
  EXPECT_EQ(SHBrowseForFolder(&info), nullptr);
  // The null that a cancelled browse returns can be passed on, and the call then reports failure.
  EXPECT_FALSE(SHGetPathFromIDList(nullptr, path));
}

}  // namespace
