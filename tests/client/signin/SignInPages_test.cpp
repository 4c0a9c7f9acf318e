// The rooms and meetings pages and the meeting editor wired to the test server, headless: cameras moved between
// the trees and stored with a new room, a modify that moves exactly the tree's cameras, the messages of the
// room checks and of a room in use; the meetings list filled by a query after the editor saved a meeting with
// picked participants (a stand-in staff picker), the ticked participant removed before saving, a delete of the
// double-clicked meeting; a save that waits for a locked table off the window thread; and the gallery pictures
// of the three in Chinese and English.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <QDir>

#include "core/Globals.h"
#include "core/Lang.h"
#include "core/TextConvert.h"
#include "core/TextFill.h"
#include "client/DataCache.h"
#include "client/SystemSettings.h"
#include "client/shell/RanvikClientApp.h"
#include "client/signin/SignInRoomDlg.h"
#include "client/signin/SigninAddMeetingDlg.h"
#include "client/signin/SigninMeetigDlg.h"
#include "platform/ui/app.h"
#include "platform/ui/dialog.h"
#include "platform/ui/testing.h"
#include "platform/win/codepage.h"
#include "resources/resource.h"
#include "tests/client/signin/SignInPageFixture.h"
#include "tests/support/HeldTable.h"
#include "tests/support/ProgramEnv.h"
#include "tests/support/TestDb.h"

namespace {

using SignInPagesTest = signin_test::SignInPageFixture;
using signin_test::PumpUntil;

TEST_F(SignInPagesTest, RoomsPageStoresTheDoorCameras) {
  CSignInRoomDlg page(m_host.get(), L"en-us");
  ASSERT_TRUE(page.Create(IDD_SIGNINROOM_DLG, m_host.get()));
  page.MoveWindow(0, 0, 1100, 650);
  page.ShowWindow(SW_SHOW);
  EXPECT_EQ(TreeTexts(page.m_treeFree), (std::vector<std::wstring>{L"Gate", L"Lobby", L"Hall"}));

  EXPECT_EQ(ClickForMessage(page, IDC_BTNADD), L"The room name must not be empty");
  page.SetDlgItemText(IDC_EDIT_ROOMNAME, CString(std::wstring(33, L'x').c_str()));
  EXPECT_EQ(ClickForMessage(page, IDC_BTNADD), L"A room name has at most 32 characters");

  Tick(page.m_treeFree, L"Gate");
  Tick(page.m_treeFree, L"Hall");
  ui::testing::Click(page.GetDlgItem(IDC_BTN_ADDTOGROUP)->GetSafeHwnd());
  EXPECT_EQ(TreeTexts(page.m_treeDoor), (std::vector<std::wstring>{L"Gate", L"Hall"}));
  page.SetDlgItemText(IDC_EDIT_ROOMNAME, L"Board");
  EXPECT_EQ(ClickForMessage(page, IDC_BTNADD), L"Room added");
  EXPECT_EQ(Value("SELECT GROUP_CONCAT(d.id ORDER BY d.id) FROM sys_device d JOIN signin_room r ON r.RoomID=d.Roomid"),
            "1,3");
  ASSERT_TRUE(PumpUntil([&] { return page.m_list.GetItemCount() == 1 && !page.JobBusy(); }));
  EXPECT_EQ(ClickForMessage(page, IDC_BTNADD), L"Another room already has this name");

  // Select it, send Hall back, bring Lobby in, modify.
  ASSERT_TRUE(page.SelectRow(0));
  EXPECT_EQ(TreeTexts(page.m_treeDoor), (std::vector<std::wstring>{L"Gate", L"Hall"}));
  Tick(page.m_treeDoor, L"Hall");
  ui::testing::Click(page.GetDlgItem(IDC_BTN_DELFROMGROUP)->GetSafeHwnd());
  Tick(page.m_treeFree, L"Lobby");
  ui::testing::Click(page.GetDlgItem(IDC_BTN_ADDTOGROUP)->GetSafeHwnd());
  EXPECT_EQ(ClickForMessage(page, IDC_BTNMODIFY), L"Room changed");
  EXPECT_EQ(Value("SELECT GROUP_CONCAT(id ORDER BY id) FROM sys_device WHERE Roomid<>0"), "1,2");

  // A meeting that has not ended keeps the room; without it the room goes and its cameras are free.
  const std::string room = Value("SELECT RoomID FROM signin_room");
  ASSERT_TRUE(Db().Execute("INSERT INTO signin_meeting(MeetName,RoomID,EndTM) VALUES('m'," + room +
                           ",NOW()+INTERVAL 1 DAY)"));
  EXPECT_EQ(ClickForMessage(page, IDC_BTNDEL), L"This room is in use and cannot be deleted");
  ASSERT_TRUE(Db().Execute("DELETE FROM signin_meeting"));
  ASSERT_TRUE(PumpUntil([&] { return !page.JobBusy(); }));
  EXPECT_EQ(ClickForMessage(page, IDC_BTNDEL), L"Room deleted");
  EXPECT_EQ(TreeTexts(page.m_treeFree).size(), 3u);
  EXPECT_TRUE(page.m_treeDoor.GetRootItem() == nullptr);
  // The deleted room is no longer selected: a modify names no room and moves no camera.
  CString shownId;
  page.GetDlgItemText(IDC_EDIT_ROOMID, shownId);
  EXPECT_EQ(shownId, CString(L""));
  page.SetDlgItemText(IDC_EDIT_ROOMNAME, L"Board");
  Tick(page.m_treeFree, L"Gate");
  ui::testing::Click(page.GetDlgItem(IDC_BTN_ADDTOGROUP)->GetSafeHwnd());
  EXPECT_EQ(ClickForMessage(page, IDC_BTNMODIFY), L"Changing the room failed");
  // Typed back by hand, the deleted room's id still takes no camera.
  page.SetDlgItemText(IDC_EDIT_ROOMID, CString(room.c_str()));
  EXPECT_EQ(ClickForMessage(page, IDC_BTNMODIFY), L"Changing the room failed");
  EXPECT_EQ(Value("SELECT COUNT(*) FROM sys_device WHERE Roomid<>0"), "0");
  page.DestroyWindow();
}

TEST_F(SignInPagesTest, MeetingsPageAddsThroughTheEditorAndDeletes) {
  ASSERT_TRUE(Db().Execute("INSERT INTO signin_room(RoomName) VALUES('Board')"));
  int pickerCalls = 0;
  CSigninAddMeetingDlg::Picker() = [&](CWnd*, bool single, std::vector<PickedStaff>& picked) -> INT_PTR {
    ++pickerCalls;
    if (single) {
      picked = {{"11", L"Ann"}};
    } else {
      picked = {{"11", L"Ann"}, {"12", L"Bo"}, {"13", L"Cy"}};
    }
    return IDOK;
  };
  for (const wchar_t* lang : {L"zh-cn", L"en-us"}) {
    CSigninMeetigDlg page(m_host.get(), lang);
    ASSERT_TRUE(page.Create(IDD_SIGNINMEETING_DLG, m_host.get()));
    page.MoveWindow(0, 0, 1100, 650);
    page.ShowWindow(SW_SHOW);
    if (std::wstring(lang) == L"en-us") {
      ASSERT_TRUE(Db().Execute("INSERT INTO signin_meeting(MeetName,RoomName,StartTM,EndTM,MeetUserID,MeetUserName,"
                               "AddTM,MeetInfo) VALUES('Review','Board','2026-12-16 10:00:00','2026-12-16 11:00:00',"
                               "11,'Ann',NOW(),'Quarterly figures')"));
      ui::testing::Click(page.GetDlgItem(IDC_BNT_FINDLOG)->GetSafeHwnd());
      ASSERT_TRUE(PumpUntil([&] { return page.m_list.GetItemCount() == 1 && !page.JobBusy(); }))
          << page.m_list.GetItemCount() << " rows, busy " << page.JobBusy() << ", "
          << Value("SELECT COUNT(*) FROM signin_meeting") << " in the table";
      EXPECT_EQ(page.m_list.GetItemText(0, 6), L"Quarterly figures");
      Save(page, "meetings", lang);
      // The start picker starts cleared: no filter. Ticked with a date next year it filters the meeting out;
      // cleared again by the operator, the meeting is back.
      SYSTEMTIME time{};
      EXPECT_EQ(page.m_pickStart.GetTime(&time), static_cast<DWORD>(GDT_NONE));
      SYSTEMTIME nextYear{};
      GetLocalTime(&nextYear);
      ++nextYear.wYear;
      ASSERT_TRUE(page.m_pickStart.SetTime(&nextYear));
      ui::testing::Click(page.GetDlgItem(IDC_BNT_FINDLOG)->GetSafeHwnd());
      ASSERT_TRUE(PumpUntil([&] { return page.m_list.GetItemCount() == 0 && !page.JobBusy(); }));
      CRect box;
      page.m_pickStart.GetClientRect(&box);
      ui::testing::Click(page.m_pickStart.GetSafeHwnd(), POINT{9, box.Height() / 2});
      EXPECT_EQ(page.m_pickStart.GetTime(&time), static_cast<DWORD>(GDT_NONE)) << "the operator cleared the date";
      ui::testing::Click(page.GetDlgItem(IDC_BNT_FINDLOG)->GetSafeHwnd());
      ASSERT_TRUE(PumpUntil([&] { return page.m_list.GetItemCount() == 1 && !page.JobBusy(); }));
      page.DestroyWindow();
      continue;
    }
    EXPECT_EQ(ClickForMessage(page, IDC_BTNDEL), L"请选择需要删除的会议");

    ui::testing::AnswerNextModal([&](HWND dialog) {
      CWnd* editor = CWnd::FromHandle(dialog);
      ExpectEditsLimitedToColumns(*editor, {{IDC_EDIT_MEETNAME, "signin_meeting.MeetName"}});
      editor->SetDlgItemText(IDC_EDIT_MEETNAME, L"Review");
      ui::testing::Click(::GetDlgItem(dialog, IDC_BTN_SELECTHOST));
      ui::testing::Click(::GetDlgItem(dialog, IDC_BTN_ADDPERSON));
      auto* meeting = static_cast<CSigninAddMeetingDlg*>(editor);
      ASSERT_TRUE(PumpUntil([&] { return meeting->m_list.GetItemCount() == 3 && !meeting->JobBusy(); }));
      meeting->m_list.SetCheck(1, TRUE);  // Bo leaves before saving
      ui::testing::Click(::GetDlgItem(dialog, IDC_BTN_DELPERSON));
      ASSERT_TRUE(PumpUntil([&] { return meeting->m_list.GetItemCount() == 2 && !meeting->JobBusy(); }));
      ui::testing::AnswerNextMessageBox(IDOK);
      ui::testing::Click(::GetDlgItem(dialog, IDC_BNT_SAVEMEETING));
    });
    ui::testing::Click(page.GetDlgItem(IDC_BTNADD)->GetSafeHwnd());
    EXPECT_EQ(pickerCalls, 2);
    EXPECT_EQ(Value("SELECT CONCAT(MeetName,'|',RoomName,'|',MeetUserID,'|',MeetUserName) FROM signin_meeting"),
              "Review|Board|11|Ann");
    EXPECT_EQ(Value("SELECT GROUP_CONCAT(UserID ORDER BY UserID) FROM signin_meetinguser"), "11,13");
    EXPECT_EQ(Value("SELECT COUNT(*) FROM signin_visitors"), "2");

    // The page queried again after the save; a filter on another room hides the meeting.
    ASSERT_TRUE(PumpUntil([&] { return page.m_list.GetItemCount() == 1 && !page.JobBusy(); }));
    EXPECT_EQ(page.m_list.GetItemText(0, 1), L"Board");
    page.SetDlgItemText(IDC_EDIT_ROOMNAME, L"Attic");
    ui::testing::Click(page.GetDlgItem(IDC_BNT_FINDLOG)->GetSafeHwnd());
    ASSERT_TRUE(PumpUntil([&] { return page.m_list.GetItemCount() == 0 && !page.JobBusy(); }));
    page.SetDlgItemText(IDC_EDIT_ROOMNAME, L"");
    ui::testing::Click(page.GetDlgItem(IDC_BNT_FINDLOG)->GetSafeHwnd());
    ASSERT_TRUE(PumpUntil([&] { return page.m_list.GetItemCount() == 1 && !page.JobBusy(); }));
    Save(page, "meetings", lang);

    ASSERT_TRUE(page.SelectRow(0));
    EXPECT_EQ(ClickForMessage(page, IDC_BTNDEL), L"删除会议成功");
    EXPECT_EQ(Value("SELECT COUNT(*) FROM signin_meeting"), "0");
    EXPECT_EQ(Value("SELECT COUNT(*) FROM signin_meetinguser"), "0");
    page.DestroyWindow();
  }
}

// Save while another client holds the meetings table locked: the window thread goes on at once (the save waits
// on the editor's job thread), the editor shows it is busy and will not close, and once the table is free the
// meeting is stored and the editor closes with OK.
TEST_F(SignInPagesTest, TheMeetingSaveWaitsForALockedTableOffTheWindowThread) {
  ASSERT_TRUE(Db().Execute("INSERT INTO signin_room(RoomID,RoomName,RoomInfo) VALUES(7,'Board','')"));
  CSigninAddMeetingDlg editor(m_host.get(), L"zh-cn");
  telvane::test::HeldTable held(Db(), "signin_meeting");
  ASSERT_TRUE(held.ok());
  const std::string waiting =
      "SELECT COUNT(*) FROM information_schema.processlist WHERE info LIKE 'insert into signin_meeting%'";
  bool saving = false;
  bool waited = false;
  std::wstring closeRefused;
  std::wstring saved;
  ui::testing::AnswerNextModal([&](HWND dialog) {
    editor.SetDlgItemText(IDC_EDIT_MEETNAME, L"Review");
    // The first message box answered next: the refused close (or, were the save on this thread, its outcome).
    ui::testing::AnswerNextMessageBox(IDOK, &closeRefused);
    ui::testing::Click(::GetDlgItem(dialog, IDC_BNT_SAVEMEETING));
    saving = editor.JobBusy();
    waited = PumpUntil([&] { return Value(waiting) == "1"; }, 10000);
    ::SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(::IsWindow(dialog)) << "the editor closed under its save";
    ui::testing::AnswerNextMessageBox(IDOK, &saved);
    held.Release();
    PumpUntil([&] { return !::IsWindow(dialog) || !editor.JobBusy(); }, 20000);
  });
  EXPECT_EQ(editor.DoModal(), IDOK);
  EXPECT_FALSE(held.Forced()) << "the window thread waited for the locked table";
  EXPECT_TRUE(saving);
  EXPECT_TRUE(waited);
  EXPECT_EQ(closeRefused, L"正在保存会议，请稍候");
  EXPECT_EQ(saved, L"保存会议成功");
  EXPECT_EQ(Value("SELECT CONCAT(MeetName,'|',RoomName) FROM signin_meeting"), "Review|Board");
}

// The rooms page with a room selected (both trees filled) and the meeting editor with picked participants, in
// the three languages; the new meeting's page counter speaks the program's language.
// The room's camera trees stay beside the room list whatever layout pass ran last (a resize, the language of the
// login): the list never covers them and no paging row shows.
TEST_F(SignInPagesTest, TheRoomPagesCameraTreesStayVisibleAfterEveryLayoutPass) {
  CSignInRoomDlg page(m_host.get(), L"zh-cn");
  ASSERT_TRUE(page.Create(IDD_SIGNINROOM_DLG, m_host.get()));
  page.MoveWindow(0, 0, 1100, 650);
  page.ShowWindow(SW_SHOW);
  const auto rect = [&page](CWnd& control) {
    CRect r;
    control.GetWindowRect(&r);
    page.ScreenToClient(&r);
    return r;
  };
  const struct {
    const char* name;
    std::function<void()> pass;
  } passes[] = {
      {"resize", [&] { page.MoveWindow(0, 0, 1280, 720); }},
      {"language", [&] { page.SetLanguage(L"en-us"); }},
      {"language and resize", [&] { page.MoveWindow(0, 0, 1000, 600); page.SetLanguage(L"ru-ru"); }},
  };
  for (const auto& p : passes) {
    SCOPED_TRACE(p.name);
    p.pass();
    ui::testing::PumpFor(20);
    CRect overlap;
    for (CTreeCtrl* tree : {&page.m_treeFree, &page.m_treeDoor}) {
      EXPECT_NE(tree->GetStyle() & WS_VISIBLE, 0u);
      EXPECT_FALSE(overlap.IntersectRect(rect(*tree), rect(page.m_list))) << "the list covers a camera tree";
      EXPECT_GT(rect(*tree).Height(), 100);
    }
    EXPECT_EQ(page.GetDlgItem(IDC_PAGE_ALLCOUNT)->GetStyle() & WS_VISIBLE, 0u) << "a page counter beside the list";
  }
  page.DestroyWindow();
}

TEST_F(SignInPagesTest, GalleryOfRoomsAndEditor) {
  ASSERT_TRUE(Db().Execute("INSERT INTO signin_room(RoomID,RoomName,RoomInfo) VALUES(7,'Board','3F east');"
                           "UPDATE sys_device SET Roomid=7 WHERE id=2;"));
  ASSERT_TRUE(m_cache->reloadAll());
  CSigninAddMeetingDlg::Picker() = [](CWnd*, bool, std::vector<PickedStaff>& picked) -> INT_PTR {
    picked = {{"11", L"Ann"}, {"12", L"Bo"}, {"13", L"Cy"}};
    return IDOK;
  };
  for (const wchar_t* lang : {L"zh-cn", L"en-us", L"ru-ru"}) {
    CSignInRoomDlg rooms(m_host.get(), lang);
    ASSERT_TRUE(rooms.Create(IDD_SIGNINROOM_DLG, m_host.get()));
    rooms.MoveWindow(0, 0, 1100, 650);
    rooms.ShowWindow(SW_SHOW);
    rooms.Query();
    ASSERT_TRUE(PumpUntil([&] { return rooms.m_list.GetItemCount() == 1 && !rooms.JobBusy(); }));
    ASSERT_TRUE(rooms.SelectRow(0));
    EXPECT_EQ(TreeTexts(rooms.m_treeFree), (std::vector<std::wstring>{L"Gate", L"Hall"}));
    EXPECT_EQ(TreeTexts(rooms.m_treeDoor), (std::vector<std::wstring>{L"Lobby"}));
    Save(rooms, "rooms", lang);
    rooms.DestroyWindow();

    CSigninMeetigDlg meetings(m_host.get(), lang);
    ASSERT_TRUE(meetings.Create(IDD_SIGNINMEETING_DLG, m_host.get()));
    ui::testing::AnswerNextModal([&](HWND dialog) {
      CWnd* editor = CWnd::FromHandle(dialog);
      // The new meeting's empty list: its page counter is in the program's language too.
      CString counter;
      editor->GetDlgItemText(IDC_PAGE_ALLCOUNT, counter);
      const bool chinese = std::any_of(counter.GetString(), counter.GetString() + counter.GetLength(),
                                       [](wchar_t c) { return c >= 0x4E00 && c <= 0x9FFF; });
      EXPECT_EQ(chinese, std::wstring(lang) == L"zh-cn") << win::WideToUtf8(counter.GetString());
      editor->SetDlgItemText(IDC_EDIT_MEETNAME, L"Review");
      ui::testing::Click(::GetDlgItem(dialog, IDC_BTN_ADDPERSON));
      auto* meeting = static_cast<CSigninAddMeetingDlg*>(editor);
      EXPECT_TRUE(PumpUntil([&] { return meeting->m_list.GetItemCount() == 3 && !meeting->JobBusy(); }))
          << meeting->m_list.GetItemCount() << " people listed";
      // One counter, and it counts the people listed.
      const CString count =
          FillText(meeting->GetText("RECORD_PAGE_AND_SIZE_FMT", L"共%d页，%d条记录"), {L"1", L"3"});
      EXPECT_TRUE(PumpUntil([&] {
        editor->GetDlgItemText(IDC_PAGE_ALLCOUNT, counter);
        return counter == count;
      })) << win::WideToUtf8(counter.GetString());
      std::pair<CString, int> shown{count, 0};
      ::EnumChildWindows(
          dialog,
          [](HWND child, LPARAM found) -> BOOL {
            auto* counted = reinterpret_cast<std::pair<CString, int>*>(found);
            CString text;
            CWnd::FromHandle(child)->GetWindowText(text);
            if (::IsWindowVisible(child) && text == counted->first) ++counted->second;
            return TRUE;
          },
          reinterpret_cast<LPARAM>(&shown));
      EXPECT_EQ(shown.second, 1);
      Save(*editor, "meeting_editor", lang);
      ::SendMessage(dialog, WM_CLOSE, 0, 0);  // the caption's close button
    });
    ui::testing::Click(meetings.GetDlgItem(IDC_BTNADD)->GetSafeHwnd());
    EXPECT_EQ(Value("SELECT COUNT(*) FROM signin_meeting"), "0");  // closed without saving
    meetings.DestroyWindow();
  }
}

TEST_F(SignInPagesTest, ActionsWithoutTheRightAreRefused) {
  telvane::test::GrantRights({});
  CSignInRoomDlg rooms(m_host.get(), L"en-us");
  ASSERT_TRUE(rooms.Create(IDD_SIGNINROOM_DLG, m_host.get()));
  rooms.SetDlgItemText(IDC_EDIT_ROOMNAME, L"Board");
  EXPECT_EQ(ClickForMessage(rooms, IDC_BTNADD), L"You have no right to manage sign-in");
  CSigninMeetigDlg meetings(m_host.get(), L"en-us");
  ASSERT_TRUE(meetings.Create(IDD_SIGNINMEETING_DLG, m_host.get()));
  EXPECT_EQ(ClickForMessage(meetings, IDC_BTNADD), L"You have no right to manage sign-in");
  EXPECT_EQ(Value("SELECT COUNT(*) FROM signin_room"), "0");
  rooms.DestroyWindow();
  meetings.DestroyWindow();
  theApp.m_nAdminFlag = 1;
}

}  // namespace
