// A modeless dialog with one of each standard control (IDD_TEST_CONTROLS), recording the notifications its
// controls send (WM_COMMAND codes and WM_NOTIFY records) in order.
#pragma once

#include <gtest/gtest.h>

#include <QImage>

#include <functional>
#include <utility>
#include <vector>

#include "platform/ui/app.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/dialog.h"
#include "platform/ui/testing.h"
#include "tests/platform/ui/test_resource.h"

namespace uitest {

// 0x00RRGGBB of a picture's pixel, for comparing with RGB() values read as red-green-blue.
inline unsigned Rgb(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFFu; }

struct Notice {
  int id;
  UINT code;
  bool operator==(const Notice&) const = default;
};

class ControlsDialog : public CDialog {
 public:
  std::vector<Notice> commands;
  std::vector<Notice> notifies;
  std::vector<UINT> menuCommands;  // WM_COMMAND from menus (no control)
  int initMenuPopups = 0;
  std::vector<NMLISTVIEW> listChanges;  // LVN_ITEMCHANGED records
  std::vector<NMTREEVIEW> treeChanges;  // TVN_SELCHANGED records
  std::vector<NMTREEVIEW> drags;        // TVN_BEGINDRAG records
  std::vector<NMITEMACTIVATE> clicks;   // NM_CLICK, NM_DBLCLK, NM_RCLICK records of the list view
  std::vector<NMLISTVIEW> columnClicks;
  bool refuseChanging = false;          // answers LVN_ITEMCHANGING and TVN_SELCHANGING with TRUE
  bool skipDeleteItems = false;         // answers LVN_DELETEALLITEMS with TRUE
  std::vector<std::pair<UINT, int>> scrolls;  // WM_HSCROLL and WM_VSCROLL codes and positions from controls
  // Answers NM_CUSTOMDRAW when set.
  std::function<LRESULT(NMCUSTOMDRAW*)> customDraw;

  std::vector<UINT> CommandsFrom(int id) const {
    std::vector<UINT> codes;
    for (const Notice& n : commands) {
      if (n.id == id) codes.push_back(n.code);
    }
    return codes;
  }
  std::vector<UINT> NotifiesFrom(int id) const {
    std::vector<UINT> codes;
    for (const Notice& n : notifies) {
      if (n.id == id && n.code != NM_CUSTOMDRAW) codes.push_back(n.code);
    }
    return codes;
  }
  HWND Item(int id) const { return ::GetDlgItem(m_hWnd, id); }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_INITMENUPOPUP) ++initMenuPopups;
    if ((message == WM_HSCROLL || message == WM_VSCROLL) && lParam) {
      scrolls.emplace_back(LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
    }
    return CDialog::WindowProc(message, wParam, lParam);
  }
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (lParam) commands.push_back(Notice{LOWORD(wParam), HIWORD(wParam)});
    else menuCommands.push_back(LOWORD(wParam));
    return CDialog::OnCommand(wParam, lParam);
  }
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    notifies.push_back(Notice{static_cast<int>(header->idFrom), header->code});
    if (header->code == LVN_ITEMCHANGED) listChanges.push_back(*reinterpret_cast<NMLISTVIEW*>(lParam));
    if (header->code == NM_CLICK || header->code == NM_DBLCLK || header->code == NM_RCLICK) {
      if (header->idFrom == IDC_TEST_LISTVIEW) clicks.push_back(*reinterpret_cast<NMITEMACTIVATE*>(lParam));
    }
    if (header->code == LVN_COLUMNCLICK) columnClicks.push_back(*reinterpret_cast<NMLISTVIEW*>(lParam));
    if ((header->code == LVN_ITEMCHANGING || header->code == TVN_SELCHANGING) && refuseChanging) {
      *result = TRUE;
      return TRUE;
    }
    if (header->code == LVN_DELETEALLITEMS && skipDeleteItems) {
      *result = TRUE;
      return TRUE;
    }
    if (header->code == TVN_SELCHANGED) treeChanges.push_back(*reinterpret_cast<NMTREEVIEW*>(lParam));
    if (header->code == TVN_BEGINDRAG) drags.push_back(*reinterpret_cast<NMTREEVIEW*>(lParam));
    if (header->code == NM_CUSTOMDRAW && customDraw) {
      *result = customDraw(reinterpret_cast<NMCUSTOMDRAW*>(lParam));
      return TRUE;
    }
    return CDialog::OnNotify(wParam, lParam, result);
  }
};

class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::EnsureApplication();
    ASSERT_TRUE(dialog.Create(IDD_TEST_CONTROLS));
    dialog.ShowWindow(SW_SHOW);
    ui::PumpMessages(100000);
    dialog.commands.clear();
    dialog.notifies.clear();
  }
  void TearDown() override {
    dialog.DestroyWindow();
    ui::PumpMessages(100000);
  }

  ControlsDialog dialog;
};

}  // namespace uitest
