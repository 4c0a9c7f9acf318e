// The main window's frame: the layout of the navigation bar, the left view and the current page, switching
// pages, the window's size states and dragging, the settings menu, device states, and the alarm badge.
#include <memory>

#include "core/AppMessages.h"
#include "core/Globals.h"
#include "client/DataCache.h"
#include "client/devices/DevDlg.h"
#include "client/shell/AboutDlg.h"
#include "client/shell/LeftViewDlg.h"
#include "client/shell/RanvikClientApp.h"
#include "client/shell/RanvikClientDlg.h"

#include "client/capture/AlarmRecordListDlg.h"

#include "client/admin/UserAddDlg.h"
#include "client/ShellMessages.h"
#include "client/shell/TabDlg.h"
#include "client/shell/UserLoginDlg.h"
#include "client/video/VideoManagerDlg.h"
#include "client/video/VideoViewMenu.h"
#include "platform/kits/BCMenu.h"
#include "platform/ui/menu.h"
#include "platform/ui/msgbox.h"
#include "platform/ui/dc.h"
#include "platform/ui/window.h"

namespace {

// Lays out the main window as a bar on top, a left panel beside some of the pages, and one current
// page in the remaining area. LayoutPages stores a rectangle per enabled page in m_mapPageRects,
// and ShowPage later places a page from that map, so a page without a stored rectangle is not
// shown. SwitchPage checks the right, picks the dialog, records it in m_pCurrentPage and
// m_nPageIndex, and then adjusts the left panel, which reads that index. The other handlers cover
// window size, the settings menu, dragging, device state images and the alarm list.
constexpr int kTabBarHeight = 80;
constexpr int kLeftViewWidth = 275;
constexpr int kLogoWidth = 180;
constexpr int kLogoHeight = 18;
constexpr int kRestoreWidth = 1366;
constexpr int kRestoreHeight = 768;
constexpr COLORREF kBackColor = RGB(0, 34, 93);

// The remembered window size, written by every size change.
int g_nWindowWidth = 1368;
int g_nWindowHeight = 768;

}  // namespace

// Maps a page index to the name of the right that guards it. Indexes 4 and 9 share "device". An
// index not listed, such as 5, yields nullptr, which PageAllowed takes as open to everyone.
const char* CRanvikClientDlg::PageRight(int index) {
  switch (index) {
    case 0: return "video";
    case 1: return "playback";
    case 2: return "signin";
    case 3: return "usercfg";
    case 4:
    case 9: return "device";
    case 6: return "syscfg";
    case 7: return "ai";
    case 8: return "attend";
    default: return nullptr;
  }
}

// Does nothing until the bar has a window, or while the size is not positive. For a client area of
// 1366 x 768 the left panel becomes 275 x 686 at (0, 80), a page beside it gets the rectangle
// (275, 80, 1365, 767), and a full-width page starts at x = 1 instead.
void CRanvikClientDlg::LayoutPages(int width, int height) {
  if (m_pTabDlg == nullptr || m_pTabDlg->GetSafeHwnd() == nullptr || width <= 0 || height <= 0) return;
  // 90 is half of kLogoWidth, which keeps the logo centred: at width 1366 it starts at 593. Change
  // the two together.
  if (CWnd* logo = GetDlgItem(IDC_BTN_LOGO)) logo->MoveWindow(width / 2 - 90, 2, kLogoWidth, kLogoHeight, TRUE);
  m_pTabDlg->MoveWindow(0, 0, width, kTabBarHeight, TRUE);
  if (m_pLeftViewDlg != nullptr && m_pLeftViewDlg->GetSafeHwnd() != nullptr) {
    m_pLeftViewDlg->MoveWindow(0, kTabBarHeight, kLeftViewWidth, height - kTabBarHeight - 2, TRUE);
  }
  const struct {
    CDialog* page;
    const char* feature;
    bool besideLeftView;
  } pages[] = {{m_pVideoManagerDlg, "CVideoManagerDlg", true},   {m_pPlayBackMngDlg, "CPlayBackMngDlg", true},
               {m_pAIMainDlg, "CAIMainDlg", true},               {m_pDeviceMainDlg, "CDeviceMainDlg", true},
               {m_pDeviceCfgMainDlg, "CDeviceCfgMainDlg", true}, {m_pTemperatureFilterDlg, "CTemperatureFilterDlg", true},
               {m_pUserMainDlg, "CUserMainDlg", false},          {m_pAttendMainDlg, "CAttendMainDlg", false},
               {m_pSystemMainCfgDlg, "CSystemMainCfgDlg", false}, {m_pSignInMainDlg, "CSignInMainDlg", false}};
  for (const auto& page : pages) {
    // A disabled page gets no rectangle here, so ShowPage would find nothing to show it with.
    if (page.page == nullptr || !PageEnabled(page.feature)) continue;
    m_mapPageRects[page.page] = CRect(page.besideLeftView ? kLeftViewWidth : 1, kTabBarHeight, width - 1, height - 1);
  }
  if (auto* grid = dynamic_cast<CVideoManagerDlg*>(m_pVideoManagerDlg)) {
    grid->m_rcNormal = m_mapPageRects[m_pVideoManagerDlg];
  }
  // The page on screen still has its old size; showing it again applies the rectangle just
  // computed.
  if (m_pCurrentPage != nullptr) ShowPage(m_pCurrentPage);
}

// Without a stored rectangle the page is shrunk to an empty one and not made visible. Hiding the
// page shown before is left to SwitchPage.
void CRanvikClientDlg::ShowPage(CDialog* page) {
  if (page == nullptr || page->GetSafeHwnd() == nullptr) return;
  auto it = m_mapPageRects.find(page);
  const CRect rect = it != m_mapPageRects.end() ? it->second : CRect();
  page->MoveWindow(rect.left, rect.top, rect.Width(), rect.Height(), TRUE);
  if (!rect.IsRectEmpty()) page->ShowWindow(SW_SHOW);
}

// Goes through the bar's own button when the bar exists, as if the user had clicked it, and
// SendMessage returns only after the bar has handled the click. Without a bar, the page is
// switched directly.
void CRanvikClientDlg::RunDeviceCommand() {
  if (m_pTabDlg != nullptr && m_pTabDlg->GetSafeHwnd() != nullptr) {
    m_pTabDlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BTN_DEVICE, BN_CLICKED), 0);
  } else {
    SwitchPage(4);
  }
}

bool CRanvikClientDlg::PageAllowed(int index) {
  const char* right = PageRight(index);
  return right == nullptr || theApp.HasRight(right);
}

// Returns -1 and leaves the current page untouched when the user lacks the right, otherwise 0,
// even if the index has no page of its own.
int CRanvikClientDlg::SwitchPage(int index) {
  if (!PageAllowed(index)) {
    Json::Value entry;
    entry["ac"] = "switchpage";
    entry["msg"] = "no right";
    entry["index"] = index;
    entry["func"] = "CRanvikClientDlg::SwitchPage";
    WRITE_LOG(entry, 2);
    return -1;
  }
  auto hideLiveView = [this] {
    if (m_pVideoManagerDlg != nullptr && m_pVideoManagerDlg->GetSafeHwnd() != nullptr) {
      m_pVideoManagerDlg->ShowWindow(SW_HIDE);
    }
  };
  auto showDeviceList = [this] {
    if (auto* left = dynamic_cast<CLeftViewDlg*>(m_pLeftViewDlg)) left->ShowDeviceList();
  };
  CDialog* previous = m_pCurrentPage;
  CDialog* next = previous;
  switch (index) {
    case 0:
      if (m_pVideoManagerDlg != nullptr && PageEnabled("CVideoManagerDlg")) {
        next = m_pVideoManagerDlg;
        showDeviceList();
      } else if (m_pTemperatureFilterDlg != nullptr && PageEnabled("CTemperatureFilterDlg")) {
        next = m_pTemperatureFilterDlg;
        showDeviceList();
        hideLiveView();
      }
      break;
    case 1:
      if (m_pPlayBackMngDlg != nullptr && PageEnabled("CPlayBackMngDlg")) {
        hideLiveView();
        next = m_pPlayBackMngDlg;
        showDeviceList();
      }
      break;
    case 4:
    case 7:
    case 9:
      hideLiveView();
      // These dialogs are taken without a PageEnabled check and may be null; the casts and null
      // checks below then simply skip them.
      next = index == 4 ? m_pDeviceMainDlg : index == 7 ? m_pAIMainDlg : m_pDeviceCfgMainDlg;
      showDeviceList();
      break;
    case 2:
    case 3:
    case 6:
    case 8:
      hideLiveView();
      next = index == 2 ? m_pSignInMainDlg : index == 3 ? m_pUserMainDlg : index == 6 ? m_pSystemMainCfgDlg : m_pAttendMainDlg;
      break;
    default: break;
  }
  m_pCurrentPage = next;
  // Must be set before ShowLeftView, which chooses the panel arrangement from this index.
  m_nPageIndex = index;
  if (auto* page = dynamic_cast<TBaseDialog*>(next)) page->InitLayout();
  const bool leftView = index == 0 || index == 1 || index == 4 || index == 7 || index == 9;
  ShowLeftView(leftView ? 1 : 0);
  // Selecting the page already shown skips the notice and the hiding, but still repeats InitLayout
  // and ShowPage. A page being left is told which dialog replaces it before its window is hidden.
  if (previous != nullptr && previous != next) {
    if (auto* page = dynamic_cast<TBaseDialog*>(previous)) {
      page->OnTabNotify(reinterpret_cast<WPARAM>(next), 0, 0);
    }
    if (previous->GetSafeHwnd() != nullptr) previous->ShowWindow(SW_HIDE);
  }
  if (next != nullptr) ShowPage(next);
  return 0;
}

void CRanvikClientDlg::ShowLeftView(int show) {
  auto* left = dynamic_cast<CLeftViewDlg*>(m_pLeftViewDlg);
  if (left == nullptr || left->GetSafeHwnd() == nullptr) return;
  if (show == 0) {
    left->ShowWindow(SW_HIDE);
    return;
  }
  left->ShowWindow(SW_SHOW);
  // Page 0 uses arrangement 1 or 2 by the panel's saved mode when "CPTZDlg" is enabled: mode 1
  // stays 1, anything else becomes 2. With the feature off, the button is hidden and arrangement 1
  // is forced.
  if (m_nPageIndex == 0) {
    if (PageEnabled("CPTZDlg")) {
      left->ShowPtzButton(true);
      left->LayoutPanels(left->m_nLayoutMode == 1 ? 1 : 2);
    } else {
      left->ShowPtzButton(false);
      left->LayoutPanels(1);
    }
  } else if (m_nPageIndex >= 1 && m_nPageIndex <= 8) {
    left->ShowListOnly();
  }
  left->Invalidate();
}

// Sizes the window to the work area, which leaves the taskbar free: a 1920 x 1080 screen with a
// 40-pixel taskbar at the bottom gives 1920 x 1040. This is an ordinary move, so Windows does not
// regard the window as maximized.
void CRanvikClientDlg::FillWorkArea(int redraw) {
  RECT work{};
  SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  g_nWindowWidth = work.right - work.left;
  g_nWindowHeight = work.bottom - work.top;
  MoveWindow(0, 0, g_nWindowWidth, g_nWindowHeight, TRUE);
  if (redraw != 0) {
    Invalidate();
    if (m_pLeftViewDlg != nullptr && m_pLeftViewDlg->GetSafeHwnd() != nullptr) m_pLeftViewDlg->Invalidate();
  }
}

// On a screen narrower than 1366 pixels the window keeps its current size. The move to (0, 0) only
// sets the size; CenterWindow then decides the position.
void CRanvikClientDlg::RestoreWindowSize() {
  if (GetSystemMetrics(SM_CXSCREEN) < kRestoreWidth) return;
  g_nWindowWidth = kRestoreWidth;
  g_nWindowHeight = kRestoreHeight;
  MoveWindow(0, 0, kRestoreWidth, kRestoreHeight, TRUE);
  CenterWindow();
  Invalidate();
  if (m_pLeftViewDlg != nullptr && m_pLeftViewDlg->GetSafeHwnd() != nullptr) m_pLeftViewDlg->Invalidate();
}

void CRanvikClientDlg::OnMinimize() { ShowWindow(SW_MINIMIZE); }
void CRanvikClientDlg::OnMaximize() { FillWorkArea(1); }
void CRanvikClientDlg::OnRestore() { RestoreWindowSize(); }

// Decides which entries appear, apart from building the menu. Automatic login is offered only
// while the password is remembered, and the administrator exit only to users without the
// "closeapp" right.
std::vector<CRanvikClientDlg::MenuItem> CRanvikClientDlg::SettingsMenuItems() {
  std::vector<MenuItem> items;
  if (g_pLoginDlg != nullptr && g_pLoginDlg->RememberPw != 0) {
    items.push_back({ID_MENU_AUTOLOGIN, g_pLoginDlg->AutoLogin != 0});
  }
  items.push_back({ID_MENU_CHANGEPASSWD, false});
  if (!theApp.HasRight("video", "closeapp")) items.push_back({ID_MENU_EXITADMIN, false});
  items.push_back({ID_MENU_ABOUT, false});
  return items;
}

void CRanvikClientDlg::OnSettingsMenu() {
  BCMenu menu;
  menu.CreatePopupMenu();
  for (const MenuItem& item : SettingsMenuItems()) {
    CString text;
    switch (item.id) {
      case ID_MENU_AUTOLOGIN: text = GetText("IDC_CHKAUTOLOGIN", L"自动登录"); break;
      case ID_MENU_CHANGEPASSWD: text = GetText("ID_MENU_CHANGEPASSWD", L"修改密码"); break;
      case ID_MENU_EXITADMIN: text = GetText("IDC_EXIT_WITHADMIN", L"管理员退出"); break;
      default: text = GetText("IDC_ABOUTSOFT", L"关于软件"); break;
    }
    menu.AppendMenu(MF_STRING | (item.checked ? MF_CHECKED : MF_UNCHECKED), item.id, text);
  }
  AppendViewMenu(menu);
  POINT cursor{};
  GetCursorPos(&cursor);
  // With this window as owner, the chosen item arrives here as an ordinary command message.
  menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, cursor.x, cursor.y, this);
}

void CRanvikClientDlg::OnViewCommand(UINT id) { RunViewCommand(id); }

void CRanvikClientDlg::OnAutoLoginItem() {
  if (g_pLoginDlg != nullptr) g_pLoginDlg->ToggleAutoLogin();
}

void CRanvikClientDlg::OnOwnAccount() {
  // The logged-in user's own account: password only, the current password asked first, the role fixed.
  CUserAddDlg editor(this, g_strLanguage.GetString());
  // Mode and user must be set before DoModal, which returns only once the dialog is closed.
  editor.m_nMode = CUserAddDlg::MODE_OWN;
  editor.m_nUserId = theApp.m_nUserId;
  editor.DoModal();
}

void CRanvikClientDlg::OnAbout() {
  CAboutDlg about(L"zh-cn");
  about.DoModal();
}

void CRanvikClientDlg::ShowAlarmList() {
  if (!PageEnabled("CAlarmRecordListDlg")) return;
  // The dialog object is created on first use and kept, so later calls only show and refresh it.
  if (m_pAlarmRecordListDlg == nullptr)
    m_pAlarmRecordListDlg = new CAlarmRecordListDlg(this, GetLanguage(), m_pAlarmWindows.get());
  auto* list = dynamic_cast<CAlarmRecordListDlg*>(m_pAlarmRecordListDlg);
  if (list == nullptr) return;
  // The object can exist without a window; the language is set before Create builds it.
  if (list->GetSafeHwnd() == nullptr) {
    list->SetLanguage(GetLanguage());
    list->Create(CAlarmRecordListDlg::kTemplateId, this);
  }
  list->ShowWindow(SW_SHOW);
  list->RefreshList();
  list->BringWindowToTop();
  list->CenterWindow();
}

LRESULT CRanvikClientDlg::OnAlarmBadge(WPARAM, LPARAM) {
  if (auto* bar = dynamic_cast<CTabDlg*>(m_pTabDlg)) bar->UpdateAlarmCount();
  return 0;
}

LRESULT CRanvikClientDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DEVICE_STATE) return OnDeviceState(wParam, lParam);
  return CDialogEx::WindowProc(message, wParam, lParam);
}

// wParam carries the device id and lParam the new state. The id is turned into text for the cache
// calls, and nothing is drawn if the cache does not accept the update.
LRESULT CRanvikClientDlg::OnDeviceState(WPARAM wParam, LPARAM lParam) {
  const int state = static_cast<int>(lParam);
  CString id;
  id.Format(L"%lld", static_cast<long long>(wParam));
  uint64_t item = 0;
  if (g_pDataCache == nullptr || !g_pDataCache->updateDeviceState(id, state, item)) return 0;
  if (g_pDevDlg != nullptr) {
    uint64_t treeItem = 0;
    g_pDataCache->getDeviceTreeItem(id, treeItem, CDeviceRegistry::kTreeMap);
    // Only states 0 to 12 select their own image: 5 gives image 5, while 13 or -1 falls back to
    // image 0. A zero tree item means there is no node to update.
    if (treeItem != 0) g_pDevDlg->SetItemImage(treeItem, state > 12 || state < 0 ? 0 : state);
    return 0;
  }
  Json::Value entry;
  entry["ac"] = "devicestatechange";
  entry["newstate"] = state;
  entry["msg"] = "devdlg is null";
  entry["f"] = __FILE__;
  entry["ln"] = __LINE__;
  entry["func"] = "CRanvikClientDlg::WindowProc";
  WRITE_LOG(entry, 2);
  return 0;
}

BOOL CRanvikClientDlg::OnEraseBkgnd(CDC* dc) {
  CDialogEx::OnEraseBkgnd(dc);
  CRect client;
  GetClientRect(&client);
  dc->FillSolidRect(&client, kBackColor);
  // TRUE tells Windows the background is already painted.
  return TRUE;
}

void CRanvikClientDlg::OnLButtonDown(UINT flags, CPoint point) {
  m_bDragging = 1;
  // Windows takes this as a press on a title bar, so the window can be dragged by its client area.
  PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(point.x, point.y));
  CDialogEx::OnLButtonDown(flags, point);
}

void CRanvikClientDlg::OnLButtonUp(UINT flags, CPoint point) {
  m_bDragging = 0;
  CDialogEx::OnLButtonUp(flags, point);
}

LRESULT CRanvikClientDlg::OnNcHitTest(CPoint point) {
  const LRESULT hit = CDialogEx::OnNcHitTest(point);
  CRect client;
  GetClientRect(&client);
  // The hit-test point is in screen coordinates, so the client rectangle is converted before
  // comparing.
  ClientToScreen(&client);
  if (m_bDragging != 0 && client.PtInRect(point)) return HTCAPTION;
  return hit;
}

int CRanvikClientDlg::ShowMessageText(const CString& text, UINT type) {
  return ::MessageBox(GetSafeHwnd(), text, L"Telvane", type);
}
