// CDevDlg: the device tree panel of the left view and the program's one device registry (g_pDevDlg). The
// registry (CDeviceRegistry) owns every device session; the window side shows the organisations the user's
// role may see with their cameras and live states, a search box, and hands cameras to the page the main window
// shows: a double click opens a camera, a drop puts a camera (or, on the live view, an organisation's online
// cameras) into the pane under the cursor, a single click gives a camera to the device tabs. The pages are
// reached through the virtual hand-over operations below, which route to the viewers the program registered
// (DeviceViewers.h) and which tests replace.
//
// Ownership: owned by the list container; g_pDevDlg points at it from its construction to its destruction.
// Locking: the registry's (see DeviceRegistry.h). The window runs on the UI thread only; the tree is built
// without a window until the panel's tree control exists, the maps and sessions are complete either way.
#pragma once

#include <memory>
#include <vector>

#include "core/Lang.h"
#include "BaseClass/PngButton.h"
#include "client/devices/DeviceRegistry.h"
#include "platform/ui/dialog.h"
#include "platform/ui/imagelist.h"
#include "platform/ui/tooltip.h"
#include "platform/ui/treectrl.h"
#include "resources/resource.h"

// The device tree control: the panel's colours for its own children (the label editor).
class CDeviceTree : public CTreeCtrl {
 public:
  CDeviceTree();
  ~CDeviceTree() override;
  HBRUSH m_hBrush;
};

class CDevDlg : public CDialogEx, public CLang, public CDeviceRegistry, public IDeviceTreeSink {
 public:
  static constexpr int kOrganImage = 4;
  static constexpr int kOrganSelectedImage = 3;

  explicit CDevDlg(CWnd* parent = nullptr, const wchar_t* language = L"zh-cn");
  ~CDevDlg() override;
  CDevDlg(const CDevDlg&) = delete;
  CDevDlg& operator=(const CDevDlg&) = delete;

  // Rebuilds the tree from the cache (the registry's rebuild into this panel's tree control).
  using CDeviceRegistry::RefreshDeviceTree;
  void RefreshDeviceTree() override {
    CDeviceRegistry::RefreshDeviceTree(m_tree.GetSafeHwnd() != nullptr ? this : nullptr);
  }
  void ExpandAll(HTREEITEM item);
  // Sets an item's picture; ignored for a null item and an item that is neither the first root nor has a parent.
  void SetItemImage(uint64_t item, int image);
  // The search of the search box: selects the next match after the selection, wrapping; false when none.
  bool Search(const CString& text);
  // Opens what a double click on the item opens on the current page.
  void OpenItem(HTREEITEM item);
  // Hands a camera item to the device tabs or selects its pane (single click).
  void ClickItem(HTREEITEM item);
  // Starts dragging an item (live view: cameras and organisations; playback: cameras): it becomes the
  // selected item, its picture follows the cursor and the panel captures the mouse. 0, or -1 when this page
  // or item drags nothing, -2 when the picture could not be made.
  int BeginDragAt(HTREEITEM item);
  bool IsDragging() const { return m_bDragging; }
  // Drops the selected item at a screen point (the end of a drag).
  void DropAt(POINT screen);
  // Opens the online cameras under an organisation item in the panes from the index on; returns the next index.
  int PlayOrganDevices(HTREEITEM organ, int paneIndex);
  // A video pane's click (WM_SELECT_DEVICE): the camera's item becomes the selected one, and a click is posted to
  // the tree so that the tree's click handling runs as for the operator's own click (at the cursor, which is over
  // the pane). The click carries a point above every row, never the first row's expand button.
  LRESULT OnSelectDevice(WPARAM wParam, LPARAM lParam);
  void SelectFromPane(HTREEITEM item);

  int LoadText() override;
  CDeviceTree m_tree;
  HTREEITEM m_hLastClicked = nullptr;
  CToolTipCtrl m_searchTip;  // the search button's tip

  // IDeviceTreeSink.
  void DeleteAllItems() override;
  uint64_t InsertItem(uint64_t parent, const CString& text, int image, int selectedImage, void* data) override;
  void SetItemText(uint64_t item, const CString& text) override;
  void SetRedraw(bool on) override;
  void ExpandAll() override;

  // The pages the tree hands cameras to.
  virtual int CurrentMainPage();
  virtual bool IsFeatureEnabled(const char* feature);
  // OK (true) or Cancel to open an offline camera.
  virtual bool AskOpenOffline();
  virtual void ShowNothingFound();
  // The live view's grid (DevDlgLiveView.cpp); nothing while there is no grid.
  virtual void PlayInCurrentPane(int64_t deviceId, const CString& name);
  virtual void PlayInTemperaturePage(int64_t deviceId, const CString& name) {}
  virtual void PlayInAiPage(int64_t deviceId, const CString& name);
  // -1 when no playback window takes it.
  virtual int SearchPlayback(POINT* screen, int64_t deviceId, const CString& name);
  virtual int PaneFromPoint(POINT screen);
  virtual int PaneCount();
  virtual void PlayInPane(int pane, int64_t deviceId, const CString& name, int stream);
  // Hands the camera to the current page of the device management tab (page 4) or of the device
  // configuration tab (page 9).
  virtual void SelectInDeviceTab(int page, _DEVICE_INFO* device, bool sameItem);
  // Stops the first live-view pane that shows the device.
  virtual void StopFirstPaneOf(int64_t deviceId);
  // A deleted device: logs it out and removes its tree item. Returns the id of the device of the next sibling
  // item, else of the previous one; 0 when neither is a device.
  int64_t RemoveDeviceItem(_DEVICE_INFO* device);
  virtual void SelectPaneOf(int64_t deviceId);

 protected:
  // After a login: the grid reopens the first pane that shows the device, the AI page its views' players and the
  // main window's temperature page its two players (posted to the window thread).
  void RestartDevicePlayers(const _DEVICE_INFO* device) override;
  void MarkDevicePlayersLost(const _DEVICE_INFO* device) override;
  // The main window's temperature page (the AI page reaches its own); null without one. Tests replace it.
  virtual CWnd* TemperaturePage();
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}
  BOOL PreTranslateMessage(MSG* msg) override;
  CString GetTreeText(const char* key, const wchar_t* defaultText) override;
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnSearch();
  afx_msg void OnSearchSetFocus();
  afx_msg void OnSearchKillFocus();
  afx_msg void OnTreeClick(NMHDR* header, LRESULT* result);
  afx_msg void OnTreeDblClick(NMHDR* header, LRESULT* result);
  afx_msg void OnTreeRClick(NMHDR* header, LRESULT* result);
  afx_msg void OnTreeBeginDrag(NMHDR* header, LRESULT* result);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  DECLARE_MESSAGE_MAP()

 private:
  HTREEITEM ItemAtCursor();
  _DEVICE_INFO* DeviceOf(HTREEITEM item);
  bool IsOrgan(HTREEITEM item);
  HTREEITEM NextItem(HTREEITEM item);

  void EndDrag();

  CImageList m_images;
  std::vector<HTREEITEM> m_organItems;  // the organisation items of the last rebuild, in insertion order
  std::unique_ptr<CImageList> m_pDragImage;
  bool m_bDragging = false;
  CPngButton m_btnSearch;
  HBRUSH m_hBrush;
  int m_bLayoutReady = 0;
};

// The one device registry; null before the left view made it and after it is gone.
extern CDevDlg* g_pDevDlg;
