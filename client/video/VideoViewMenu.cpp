/*
 * Builds the nested view menu and carries out its commands on the live-view grid. One table links
 * each command id to a pane count and a text, so the menu and the command handler cannot disagree
 * about a layout.
 */
#include "client/video/VideoViewMenu.h"

#include "client/video/VideoManagerDlg.h"
#include "client/video/VideoText.h"
#include "platform/ui/menu.h"

namespace {

struct ViewItem {
  UINT id;
  int panes;
  const char* key;
  const wchar_t* text;
};
// The rows stand in order of pane count, which is the menu order; the ids do not follow it, as 911
// for nine panes sits between 902 and 903.
const ViewItem kViewItems[] = {
    {899, 1, "STR_PLAYBASE_1V", L"1分屏"},     {900, 4, "STR_PLAYBASE_4V", L"4分屏"},
    {901, 6, "STR_PLAYBASE_6V", L"6分屏"},     {902, 8, "STR_PLAYBASE_8V", L"8分屏"},
    {911, 9, "STR_PLAYBASE_9V", L"9分屏"},     {903, 10, "STR_PLAYBASE_10V", L"10分屏"},
    {904, 13, "STR_PLAYBASE_13V", L"13分屏"},  {905, 16, "STR_PLAYBASE_16V", L"16分屏"},
    {906, 25, "STR_PLAYBASE_25V", L"25分屏"},  {907, 36, "STR_PLAYBASE_36V", L"36分屏"},
    {908, 49, "STR_PLAYBASE_49V", L"49分屏"},  {909, 64, "STR_PLAYBASE_64V", L"64分屏"},
};
constexpr UINT kStopPlay = 913;

}  // namespace

void AppendViewMenu(CMenu& menu) {
  if (g_pVideoManagerDlg == nullptr) return;
  CMenu view, panes;
  view.CreatePopupMenu();
  panes.CreatePopupMenu();
  for (const ViewItem& item : kViewItems) panes.AppendMenu(MF_STRING, item.id, VideoText(item.key, item.text));
  // Detach hands the submenu to its parent, which destroys it with itself. Without it the local
  // CMenu would destroy the handle on return.
  view.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(panes.Detach()), VideoText("MAINDLG_MENU_PLAYWND", L"播放窗口"));
  view.AppendMenu(MF_STRING, kStopPlay, VideoText("MAINDLG_MENU_STOPPLAY", L"停止播放"));
  menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(view.Detach()), VideoText("MAINDLG_MENU_VIEW", L"视图"));
}

void RunViewCommand(UINT id) {
  if (g_pVideoManagerDlg == nullptr) return;
  if (id == kStopPlay) {
    g_pVideoManagerDlg->StopVideoWnd(-1);
    return;
  }
  // An id without a row, such as 910, matches nothing and leaves the layout alone.
  for (const ViewItem& item : kViewItems) {
    if (item.id == id) g_pVideoManagerDlg->SetSplitScreen(item.panes);
  }
}
