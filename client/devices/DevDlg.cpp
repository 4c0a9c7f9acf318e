/*
 * Shows the device tree with its search box and turns clicks, double clicks and drags into play,
 * playback or selection requests that depend on the current main page. The code that fills the
 * tree handles items as integers, and the data of an item leads back to its device through
 * DeviceOf. A drag runs from BeginDragAt through OnMouseMove to OnLButtonUp, which ends it and
 * calls DropAt; m_bDragging tells whether mouse messages belong to it. The dialog registers itself
 * as the device registry for its lifetime and logs the devices out when it goes.
 */
#include "client/devices/DevDlg.h"

#include <cwchar>

#include "core/Globals.h"
#include "BaseClass/LangWindowHost.h"
#include "core/WildcardMatch.h"
#include "client/AppServices.h"
#include "client/DataCache.h"
#include "client/ShellMessages.h"
#include "platform/ui/dc.h"
#include "platform/ui/msgbox.h"
#include "platform/ui/window.h"
#include "platform/win/file.h"

CDevDlg* g_pDevDlg = nullptr;

namespace {

constexpr COLORREF kBackColor = RGB(0, 34, 93);
constexpr int kSearchHeight = 22;
constexpr int kTreeTop = 24;
constexpr int kMatchChars = 1024;
constexpr int kStateImages = 4;
constexpr int kItemHeight = 20;
constexpr POINT kDragHotSpot{10, 10};

// Stream 1 for a camera reached over P2P, else the grid's own choice.
int StreamChoice(const _DEVICE_INFO& device) {
  const CString& ip = device.ip;
  // Find gives 0 just when the prefix stands at the very start; a prefix further inside the
  // address does not count.
  const bool p2p = ip.Find(DEVICE_P2P_PREFIX) == 0 || ip.Find(DEVICE_P2P_PREFIX2) == 0;
  return p2p ? 1 : -1;
}

}  // namespace

// The tree object owns this brush. OnCtlColor lends it to Windows, which does not delete it, so
// the destructor has to.
CDeviceTree::CDeviceTree() : m_hBrush(CreateSolidBrush(kBackColor)) {}

CDeviceTree::~CDeviceTree() { DeleteObject(m_hBrush); }

BEGIN_MESSAGE_MAP(CDevDlg, CDialogEx)
  ON_WM_SIZE()
  ON_WM_CTLCOLOR()
  ON_BN_CLICKED(IDC_DEV_SEARCH, OnSearch)
  ON_EN_SETFOCUS(IDC_DEV_SEARCHTEXT, OnSearchSetFocus)
  ON_EN_KILLFOCUS(IDC_DEV_SEARCHTEXT, OnSearchKillFocus)
  ON_NOTIFY(NM_CLICK, IDC_DEV_TREE, OnTreeClick)
  ON_NOTIFY(NM_DBLCLK, IDC_DEV_TREE, OnTreeDblClick)
  ON_NOTIFY(NM_RCLICK, IDC_DEV_TREE, OnTreeRClick)
  ON_NOTIFY(TVN_BEGINDRAG, IDC_DEV_TREE, OnTreeBeginDrag)
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONUP()
  ON_MESSAGE(WM_SELECT_DEVICE, OnSelectDevice)
END_MESSAGE_MAP()

CDevDlg::CDevDlg(CWnd* parent, const wchar_t* language)
    : CDialogEx(IDD_DEVDLG, parent), CLang((InstallLangWindowHost(), language), this),
      m_hBrush(CreateSolidBrush(kBackColor)) {
  g_pDevDlg = this;
  SetDeviceRegistry(this);
}

CDevDlg::~CDevDlg() {
  EndDrag();
  // The registry and g_pDevDlg are still set at this point, so code reached by the logout can find
  // this dialog.
  LogoutAllDevice();
  DeleteObject(m_hBrush);
  // A dialog built later may have taken the pointer over, and it must then stay.
  if (g_pDevDlg == this) g_pDevDlg = nullptr;
  ClearDeviceRegistry(this);
}

BOOL CDevDlg::OnInitDialog() {
  CDialogEx::OnInitDialog();
  SetBackgroundColor(kBackColor);
  m_tree.SubclassDlgItem(IDC_DEV_TREE, this);
  m_images.Create(IDB_TREE_IMAGES, 16, 0, RGB(255, 0, 255));
  m_tree.SetItemHeight(kItemHeight);
  // A tree control does not own its image list, so m_images has to live as long as the tree shows
  // it.
  m_tree.SetImageList(&m_images, TVSIL_NORMAL);
  m_tree.SetBkColor(kBackColor);
  m_tree.SetTextColor(RGB(255, 255, 255));
  m_btnSearch.SubclassDlgItem(IDC_DEV_SEARCH, this);
  m_btnSearch.LoadImage(g_strSkinDir + L"search.png", kStateImages);
  if (m_searchTip.Create(this)) m_searchTip.AddTool(&m_btnSearch, GetText("IDC_SEARCH", L"搜索设备"));
  LoadText();
  RefreshDeviceTree();
  // Set last, because WM_SIZE can arrive while the dialog is being created, before the tree and
  // the button are attached; OnSize places nothing until then.
  m_bLayoutReady = 1;
  return TRUE;
}

int CDevDlg::LoadText() {
  CLang::SetItemText(IDC_DEV_SEARCHTEXT, "DEVDLG_SEARCH_TIP", L"输入设备名称搜索");
  return 0;
}

CString CDevDlg::GetTreeText(const char* key, const wchar_t* defaultText) { return GetText(key, defaultText); }

void CDevDlg::OnSize(UINT type, int cx, int cy) {
  CDialogEx::OnSize(type, cx, cy);
  if (m_bLayoutReady == 0) return;
  CRect client;
  GetClientRect(&client);
  // In a client area 200 wide the box covers x 1 to 177 and the button 178 to 200.
  if (CWnd* box = GetDlgItem(IDC_DEV_SEARCHTEXT)) box->MoveWindow(1, 1, client.Width() - 24, kSearchHeight, TRUE);
  m_btnSearch.MoveWindow(client.right - 22, 1, 22, 22, TRUE);
  m_tree.MoveWindow(1, kTreeTop, cx - 2, cy - kTreeTop, TRUE);
}

HBRUSH CDevDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  // Child windows of the tree get white text on the tree's colour. The search box is a child of
  // the dialog and goes to the base class.
  if (wnd != nullptr && wnd->GetParent() == &m_tree) {
    dc->SetTextColor(RGB(255, 255, 255));
    dc->SetBkColor(kBackColor);
    return m_tree.m_hBrush;
  }
  return CDialogEx::OnCtlColor(dc, wnd, ctlColor);
}

// Tree building.

void CDevDlg::DeleteAllItems() {
  // These handles die with the items, and ExpandAll would otherwise use them after the tree is
  // emptied.
  m_organItems.clear();
  m_tree.DeleteAllItems();
}

// Handles travel as integers: a parent of 0 means the top level, and a result of 0 means the
// insert failed. A parent must be inserted before its children. The data pointer is stored in the
// item, where DeviceOf reads it back.
uint64_t CDevDlg::InsertItem(uint64_t parent, const CString& text, int image, int selectedImage, void* data) {
  HTREEITEM item = m_tree.InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM, text, image,
                                     selectedImage, 0, 0, reinterpret_cast<LPARAM>(data),
                                     parent == 0 ? TVI_ROOT : reinterpret_cast<HTREEITEM>(parent), TVI_LAST);
  if (item != nullptr && image == kOrganImage) m_organItems.push_back(item);
  return reinterpret_cast<uint64_t>(item);
}

void CDevDlg::SetItemText(uint64_t item, const CString& text) {
  m_tree.SetItemText(reinterpret_cast<HTREEITEM>(item), text);
}

// While redrawing is off the tree does not paint its changes, so a call with false needs a later
// one with true.
void CDevDlg::SetRedraw(bool on) { m_tree.SendMessage(WM_SETREDRAW, on ? TRUE : FALSE, 0); }

// After a rebuild every organisation is expanded; cameras have nothing to expand, so only the organisations
// the rebuild inserted are visited (parents before their children).
void CDevDlg::ExpandAll() {
  for (HTREEITEM organ : m_organItems) m_tree.Expand(organ, TVE_EXPAND);
}

void CDevDlg::ExpandAll(HTREEITEM item) {
  for (HTREEITEM sibling = item; sibling != nullptr; sibling = m_tree.GetNextSiblingItem(sibling)) {
    m_tree.Expand(sibling, TVE_EXPAND);
    if (HTREEITEM child = m_tree.GetChildItem(sibling)) ExpandAll(child);
    if (sibling != item) continue;
  }
}

void CDevDlg::SetItemImage(uint64_t value, int image) {
  HTREEITEM item = reinterpret_cast<HTREEITEM>(value);
  if (item == nullptr || m_tree.GetSafeHwnd() == nullptr) return;
  if (item != m_tree.GetRootItem() && m_tree.GetParentItem(item) == nullptr) return;
  m_tree.SetItemImage(item, image, image);
  // The orange picture alone does not say why: a refused login says so in the camera's line.
  if (const _DEVICE_INFO* device = DeviceOf(item)) {
    const CString text = DeviceItemText(*device);
    // The text is written just when it differs, which spares the tree needless repaints.
    if (m_tree.GetItemText(item) != text) m_tree.SetItemText(item, text);
  }
}

// Gives null for no item, for an item without data and for data with another magic number. The
// check itself reads the memory, so an item's data must be null or stay readable as long as the
// item exists.
_DEVICE_INFO* CDevDlg::DeviceOf(HTREEITEM item) {
  if (item == nullptr) return nullptr;
  auto* device = reinterpret_cast<_DEVICE_INFO*>(m_tree.GetItemData(item));
  return device != nullptr && device->magic == DEVICE_INFO_MAGIC ? device : nullptr;
}

// The picture alone tells an organisation from a camera. A camera given kOrganImage would no
// longer open or play as a device.
bool CDevDlg::IsOrgan(HTREEITEM item) {
  int image = 0;
  int selected = 0;
  return item != nullptr && m_tree.GetItemImage(item, image, selected) && image == kOrganImage;
}

// Search.

HTREEITEM CDevDlg::NextItem(HTREEITEM item) {
  HTREEITEM next = item != nullptr ? m_tree.GetNextVisibleItem(item) : nullptr;
  return next != nullptr ? next : m_tree.GetFirstVisibleItem();
}

bool CDevDlg::Search(const CString& text) {
  if (text.IsEmpty()) return false;
  // NextItem steps through items whose parents are expanded, so the top two levels are opened
  // first; deeper branches take part as they stand.
  for (HTREEITEM root = m_tree.GetRootItem(); root != nullptr; root = m_tree.GetNextSiblingItem(root)) {
    m_tree.Expand(root, TVE_EXPAND);
    for (HTREEITEM child = m_tree.GetChildItem(root); child != nullptr; child = m_tree.GetNextSiblingItem(child)) {
      m_tree.Expand(child, TVE_EXPAND);
    }
  }
  // GetFirstVisibleItem means the top row of the scrolled window. Scrolling to the first root here
  // makes NextItem wrap round to the start of the tree.
  m_tree.EnsureVisible(m_tree.GetRootItem());
  HTREEITEM item = NextItem(m_tree.GetSelectedItem());
  const UINT count = m_tree.GetCount();
  // The walk starts behind the selected item, so a repeated search moves on to the next match.
  // NextItem wraps and does not end by itself, hence the count: with five expanded items and the
  // third selected, the order is 4, 5, 1, 2, 3.
  for (UINT visited = 0; item != nullptr && visited < count; ++visited, item = NextItem(item)) {
    CString name = m_tree.GetItemText(item).Left(kMatchChars);
    const bool contains = name.Find(text) >= 0;
    // A single character is searched as plain text, so a lone * finds names that contain a star.
    const bool wildcard = text.GetLength() > 1 && WildcardMatch(name.GetString(), text.GetString());
    if (contains || wildcard) {
      m_tree.SelectItem(item);
      m_tree.SelectDropTarget(item);
      m_tree.EnsureVisible(item);
      return true;
    }
  }
  ShowNothingFound();
  return false;
}

void CDevDlg::OnSearch() {
  CString text;
  GetDlgItemText(IDC_DEV_SEARCHTEXT, text);
  Search(text);
}

void CDevDlg::OnSearchSetFocus() {
  CString text;
  GetDlgItemText(IDC_DEV_SEARCHTEXT, text);
  // The tip is ordinary text in the box and is known just by comparison, so key and default text
  // must stay the same as in LoadText and OnSearchKillFocus.
  if (text == GetText("DEVDLG_SEARCH_TIP", L"输入设备名称搜索")) SetDlgItemText(IDC_DEV_SEARCHTEXT, L"");
}

void CDevDlg::OnSearchKillFocus() {
  CString text;
  GetDlgItemText(IDC_DEV_SEARCHTEXT, text);
  text.TrimRight();
  if (text.IsEmpty()) SetDlgItemText(IDC_DEV_SEARCHTEXT, GetText("DEVDLG_SEARCH_TIP", L"输入设备名称搜索"));
}

BOOL CDevDlg::PreTranslateMessage(MSG* msg) {
  if (m_searchTip.GetSafeHwnd() != nullptr) m_searchTip.RelayEvent(msg);
  // A dialog takes Enter as OK and Escape as Cancel and would close, so both keys stop here. Enter
  // starts a search just while the search box has the focus.
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) {
    CWnd* box = GetDlgItem(IDC_DEV_SEARCHTEXT);
    if (msg->wParam == VK_RETURN && box != nullptr && ::GetFocus() == box->GetSafeHwnd()) OnSearch();
    return TRUE;
  }
  return CDialogEx::PreTranslateMessage(msg);
}

// Hand-over to the pages.

int CDevDlg::CurrentMainPage() {
  IMainWindowServices* main = MainWindowServices();
  // Without a main window the result is -1, which matches no page number, so clicks, drops and
  // drags lead to no request.
  return main != nullptr ? main->MainPageIndex() : -1;
}

bool CDevDlg::IsFeatureEnabled(const char* feature) {
  return AppServices().UiConfig().IsEnabled("CRanvikClientDlg", feature) != 0;
}

bool CDevDlg::AskOpenOffline() {
  return ::MessageBox(GetSafeHwnd(), GetText("TIP_STR_DEVICEOFFLINE", L"设备不在线，尝试播放吗？"), L"Telvane",
                      MB_OKCANCEL) == IDOK;
}

void CDevDlg::ShowNothingFound() {
  ::MessageBox(GetSafeHwnd(), GetText("TIP_NOTFIND_DEVICES", L"查询结果为空"), L"Telvane", MB_OK);
}

// A tree's click notices carry no item, so the row is found from the cursor's present position,
// converted to the tree's coordinates.
HTREEITEM CDevDlg::ItemAtCursor() {
  POINT cursor{};
  GetCursorPos(&cursor);
  m_tree.ScreenToClient(&cursor);
  return m_tree.HitTest(CPoint(cursor.x, cursor.y));
}

void CDevDlg::OpenItem(HTREEITEM item) {
  _DEVICE_INFO* device = DeviceOf(item);
  if (device == nullptr || IsOrgan(item)) return;
  m_tree.SelectItem(item);
  // idText holds the id as decimal digits; text that does not start with a number gives 0.
  const int64_t id = static_cast<int64_t>(std::wcstoull(device->idText.GetString(), nullptr, 10));
  // Pages 0 and 7 ask before they play a device whose status is 0, and page 1 drops it without a
  // question. On other pages a double click just selects the item.
  switch (CurrentMainPage()) {
    case 0:
      if (device->status == 0 && !AskOpenOffline()) return;
      // When both features are enabled, the video manager takes the device.
      if (IsFeatureEnabled("CVideoManagerDlg")) {
        PlayInCurrentPane(id, device->name);
      } else if (IsFeatureEnabled("CTemperatureFilterDlg")) {
        PlayInTemperaturePage(id, device->name);
      }
      break;
    case 7:
      if (device->status == 0 && !AskOpenOffline()) return;
      PlayInAiPage(id, device->name);
      break;
    case 1:
      if (device->status == 0) return;
      SearchPlayback(nullptr, id, device->name);
      break;
    default: break;
  }
}

void CDevDlg::ClickItem(HTREEITEM item) {
  // Read before it is overwritten, so SelectInDeviceTab learns whether the same item was clicked
  // twice running. A click on an organisation or beside the rows also replaces it, so camera,
  // organisation, camera is no repeat.
  const HTREEITEM previous = m_hLastClicked;
  m_hLastClicked = item;
  _DEVICE_INFO* device = DeviceOf(item);
  if (device == nullptr || IsOrgan(item)) return;
  const int page = CurrentMainPage();
  if (page == 4 || page == 9) {
    SelectInDeviceTab(page, device, item == previous);
  } else if (page == 0 && !PathFileExistsW(L"d:\\playmore.txt")) {
    SelectPaneOf(static_cast<int64_t>(std::wcstoull(device->idText.GetString(), nullptr, 10)));
  }
}

// Returns the id of the next camera beside the removed one, else of the previous one, else 0;
// organisations do not count. The device is logged out even when it has no tree item. The siblings
// are read before DeleteItem, after which the handle is no longer valid.
int64_t CDevDlg::RemoveDeviceItem(_DEVICE_INFO* device) {
  if (device == nullptr) return 0;
  LogoutDevice(device);
  const auto item = reinterpret_cast<HTREEITEM>(device->treeItem);
  if (item == nullptr || m_tree.GetSafeHwnd() == nullptr) return 0;
  int64_t neighbour = 0;
  for (HTREEITEM other : {m_tree.GetNextSiblingItem(item), m_tree.GetPrevSiblingItem(item)}) {
    _DEVICE_INFO* near = DeviceOf(other);
    if (near != nullptr && !IsOrgan(other)) {
      neighbour = near->id;
      break;
    }
  }
  if (m_hLastClicked == item) m_hLastClicked = nullptr;
  m_tree.DeleteItem(item);
  // A treeItem of 0 means not in the tree, which OnSelectDevice checks before it uses the handle.
  if (g_pDataCache != nullptr) g_pDataCache->changeDevice(device, [](_DEVICE_INFO& removed) { removed.treeItem = 0; });
  return neighbour;
}

void CDevDlg::DropAt(POINT screen) {
  // The dragged item is the selected one, because BeginDragAt selected it; the row highlighted
  // under the cursor plays no part.
  HTREEITEM item = m_tree.GetSelectedItem();
  if (item == nullptr) return;
  const int page = CurrentMainPage();
  _DEVICE_INFO* device = DeviceOf(item);
  if (device != nullptr && !IsOrgan(item)) {
    const int64_t id = static_cast<int64_t>(std::wcstoull(device->idText.GetString(), nullptr, 10));
    if (page == 1) {
      SearchPlayback(&screen, id, device->name);
    } else if (page == 0) {
      // The pane is looked up before the offline question, so a drop outside the panes asks
      // nothing.
      const int pane = PaneFromPoint(screen);
      if (pane < 0) return;
      if (device->status == 0 && !AskOpenOffline()) return;
      PlayInPane(pane, id, device->name, StreamChoice(*device));
    }
  } else if (IsOrgan(item) && page == 0) {
    const int pane = PaneFromPoint(screen);
    if (pane >= 0) PlayOrganDevices(item, pane);
  }
}

// Plays the online cameras below an organisation into consecutive panes, depth first, and returns
// the next free pane, from which the caller's loop goes on. Offline cameras take no pane: from
// pane 2, with cameras online, offline, online and enough panes, 2 and 3 are used and 4 is
// returned.
int CDevDlg::PlayOrganDevices(HTREEITEM organ, int paneIndex) {
  if (AppServices().UiConfig().IsEnabled("IS_AICONFIG_TOOL", "IS_AICONFIG_TOOL") != 0) return paneIndex;
  for (HTREEITEM child = m_tree.GetChildItem(organ); child != nullptr && paneIndex < PaneCount();
       child = m_tree.GetNextSiblingItem(child)) {
    if (IsOrgan(child)) {
      paneIndex = PlayOrganDevices(child, paneIndex);
      continue;
    }
    _DEVICE_INFO* device = DeviceOf(child);
    if (device == nullptr || device->status == 0) continue;
    const int64_t id = static_cast<int64_t>(std::wcstoull(device->idText.GetString(), nullptr, 10));
    PlayInPane(paneIndex++, id, device->name, StreamChoice(*device));
  }
  return paneIndex;
}

void CDevDlg::OnTreeClick(NMHDR*, LRESULT* result) {
  HTREEITEM item = ItemAtCursor();
  m_tree.SelectDropTarget(item);
  ClickItem(item);
  *result = 0;
}

void CDevDlg::OnTreeDblClick(NMHDR*, LRESULT* result) {
  HTREEITEM item = ItemAtCursor();
  m_tree.SelectDropTarget(item);
  OpenItem(item);
  *result = 0;
}

void CDevDlg::OnTreeRClick(NMHDR*, LRESULT* result) {
  // A right click counts as the last click too, so a left click on the same camera afterwards is
  // passed on as a repeat.
  m_hLastClicked = ItemAtCursor();
  m_tree.SelectDropTarget(m_hLastClicked);
  *result = 0;
}

// Dragging: cameras onto the live view's panes or the playback windows, organisations onto the live view.

void CDevDlg::OnTreeBeginDrag(NMHDR* header, LRESULT* result) {
  *result = 0;
  // The pressed item, as the tree names it: by the time a fast drag is handled the cursor may be over another
  // row or off the tree.
  const auto* notice = reinterpret_cast<const NMTREEVIEW*>(header);
  BeginDragAt(notice != nullptr ? notice->itemNew.hItem : nullptr);
}

// Returns 0 once a drag has started, -1 when page, item or a running drag forbids it, and -2 when
// the tree gives no drag image. Organisations can be dragged on page 0 alone, cameras on pages 0
// and 1.
int CDevDlg::BeginDragAt(HTREEITEM item) {
  const int page = CurrentMainPage();
  if ((page != 0 && page != 1) || item == nullptr || m_bDragging) return -1;
  const bool organ = IsOrgan(item);
  if (organ ? page != 0 : DeviceOf(item) == nullptr) return -1;
  m_tree.SelectItem(item);
  // The tree hands over a new image list that the caller must delete; m_pDragImage owns it until
  // EndDrag.
  m_pDragImage.reset(m_tree.CreateDragImage(item));
  if (m_pDragImage == nullptr) return -2;
  POINT cursor{};
  GetCursorPos(&cursor);
  m_pDragImage->BeginDrag(0, CPoint(kDragHotSpot.x, kDragHotSpot.y));
  // With no window given, the position is in screen coordinates, and DragMove must then use them
  // as well.
  CImageList::DragEnter(nullptr, CPoint(cursor.x, cursor.y));
  m_bDragging = true;
  // The capture brings mouse messages here even when the cursor is over a pane outside this
  // dialog; without it the drop would be missed.
  SetCapture();
  return 0;
}

void CDevDlg::OnMouseMove(UINT flags, CPoint point) {
  if (!m_bDragging) {
    CDialogEx::OnMouseMove(flags, point);
    return;
  }
  POINT screen{point.x, point.y};
  ClientToScreen(&screen);
  POINT inTree = screen;
  m_tree.ScreenToClient(&inTree);
  HTREEITEM target = m_tree.HitTest(CPoint(inTree.x, inTree.y));
  // With no row under the cursor, or a row that cannot be highlighted, the old highlight is taken
  // away.
  if (target == nullptr || !m_tree.SelectDropTarget(target)) m_tree.SelectDropTarget(nullptr);
  CImageList::DragMove(CPoint(screen.x, screen.y));
}

void CDevDlg::OnLButtonUp(UINT flags, CPoint point) {
  if (!m_bDragging) {
    CDialogEx::OnLButtonUp(flags, point);
    return;
  }
  POINT screen{point.x, point.y};
  ClientToScreen(&screen);
  // The drag ends before the drop is handled, because DropAt may open a message box, which needs
  // the mouse free and the drag image gone.
  EndDrag();
  DropAt(screen);
  m_tree.SelectDropTarget(nullptr);
}

// Does nothing without a running drag, so the destructor can call it at any time. The image leaves
// the screen before its list is freed, and the capture is released just when this window still
// holds it.
void CDevDlg::EndDrag() {
  if (!m_bDragging) return;
  m_bDragging = false;
  CImageList::DragLeave(nullptr);
  CImageList::EndDrag();
  m_pDragImage.reset();
  ::ClipCursor(nullptr);
  if (::GetCapture() == GetSafeHwnd()) ::ReleaseCapture();
}

LRESULT CDevDlg::OnSelectDevice(WPARAM wParam, LPARAM) {
  uint64_t treeItem = 0;
  CString id;
  id.Format(L"%lld", static_cast<long long>(wParam));
  // An id the cache does not know, or one without a tree item, leaves the selection as it is.
  if (g_pDataCache != nullptr && g_pDataCache->getDeviceTreeItem(id, treeItem, kTreeMap) && treeItem != 0) {
    SelectFromPane(reinterpret_cast<HTREEITEM>(treeItem));
  }
  return 0;
}

void CDevDlg::SelectFromPane(HTREEITEM item) {
  m_tree.SelectItem(item);
  // The point (-1, -1) lies outside the rows, so the press hits no item and the selection just
  // made stays. Both messages are posted, so they run after the current one, and the release
  // follows so that the press does not stay open.
  const LPARAM aboveTheRows = MAKELPARAM(static_cast<WORD>(-1), static_cast<WORD>(-1));
  m_tree.PostMessage(WM_LBUTTONDOWN, 0, aboveTheRows);
  m_tree.PostMessage(WM_LBUTTONUP, 0, aboveTheRows);
}
