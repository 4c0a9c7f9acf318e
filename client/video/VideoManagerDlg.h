// CVideoManagerDlg: the live-view page (g_pVideoManagerDlg): a grid of up to 64 video panes in twelve layouts
// above the preview toolbar. It owns 64 slots (CPSManager), each with one pane for the grid's whole life; slot i's
// pane has place i. It opens a camera in the current pane or in a given pane (one camera in one pane unless the
// marker file "d:\playmore.txt" exists), stops panes, swaps two panes by drag and drop, enlarges one pane on a
// double click, goes full screen, runs two-way talk with the current pane's camera, and keeps layout and cameras
// in "ScreenSave.xml" with camera tours per slot (VideoManagerDlgScreens.cpp).
//
// Ownership: made by the main window; owns the slots (each owns its pane), the toolbar and the full-screen host.
// UI thread only; the SDK's status callback reaches it by the posted WM_TALK_STATE.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "BaseClass/TBaseDialog.h"
#include "core/ThreadClass.h"
#include "client/video/FullScreenDlg.h"
#include "client/video/VideoDlg.h"

class CPreviewToolbar;
class CVideoManagerDlg;

// One camera of a slot's tour.
struct _TOUR_ENTRY {
  int64_t deviceId = 0;
  CString name;
  int dwell = 0;      // seconds on screen before the tour moves on
  int enabled = 1;    // 0: left out of later rounds (it never played during its turn)
  int64_t start = 0;  // seconds, when it was last put on screen
};

// One slot of the grid: its pane and its tour.
class CPSManager {
 public:
  CPSManager(int slot, CVideoManagerDlg* owner);
  virtual ~CPSManager();
  CPSManager(const CPSManager&) = delete;
  CPSManager& operator=(const CPSManager&) = delete;

  CVideoDlg* m_pPane;
  std::vector<_TOUR_ENTRY> m_tours;
  int m_bPlayed = 0;
  int m_nTourIndex = 0;
  int m_nSlot;
  CVideoManagerDlg* m_pOwner;
};

// Called after the current pane changed by a click, so the PTZ panel reloads the presets of its camera.
typedef void (*PresetRefreshFn)();
void SetPresetRefresher(PresetRefreshFn refresher);

class CVideoManagerDlg : public TBaseDialog, public CThreadClass {
 public:
  static constexpr int kSlotCount = 64;
  static constexpr int kToolbarHeight = 40;
  static constexpr UINT_PTR kTourTimer = 123;
  static constexpr UINT_PTR kSaveTimer = 125;
  static constexpr UINT_PTR kRefreshTimer = 1201;
  static constexpr UINT kSaveDelayMs = 10000;
  static constexpr int kEndlessDwell = 2147483647;

  CVideoManagerDlg(CWnd* parent, const wchar_t* language);
  ~CVideoManagerDlg() override;

  int Thread() override { return 0; }

  int InitVideoWnds();
  // Creates the missing pane windows; -100 when the program is closing meanwhile, else 0.
  int CreatePaneWindows();
  void SetSplitScreen(int n);
  void OnPaneMessage(MSG* msg, int place);
  // The slot whose shown pane holds the screen point; -1 when none.
  int GetWndIndexFromPoint(POINT screen);
  void SwapPanes(int from, int to);
  void SetFullScreen(bool on);
  int OnEscapeKey() override;

  // 0 opened; -1 no right; -2 no valid current pane; -10 the player refused.
  int PlayVideoInCurWnd(int64_t deviceId, const CString& name);
  // Stream 0 main, 1 sub, -1 the grid chooses. 0 done (also when the player then fails); -1 no right or not a
  // pane of the grid; -2 index outside 0..63.
  int PlayVideoInWnd(int index, int64_t deviceId, const CString& name, int stream);
  int PlayVideoOnPane(CVideoDlg* pane, int64_t deviceId, const CString& name, int stream);
  // -1 stops the current pane. 0 done or nothing to do; -1 the operator kept a running recording.
  int StopVideoWnd(int index);
  void StopAllVideo();
  void ToggleTalk();
  void UpdateAudioButtons(CVideoDlg* pane);

  // The layout file and the tours.
  void LoadScreenSave();
  void SaveScreenSave();
  void TourStep(int slot);
  int NextTourIndex(CPSManager* slot);

  bool IsMaximised() const { return m_bMaximised != 0; }
  bool IsFullScreen() const { return m_bFullScreen != 0; }
  int ShownCount() const { return m_nShownCount; }
  int LayoutType() const { return m_nLayoutType; }
  int CurrentIndex() const { return m_nCurIndex; }
  LONGLONG TalkHandle() const { return m_lTalkHandle; }
  CPSManager* Slot(int i) const { return i >= 0 && i < kSlotCount ? m_slots[i] : nullptr; }
  CVideoDlg* Pane(int i) const { return Slot(i) != nullptr ? m_slots[i]->m_pPane : nullptr; }
  CPreviewToolbar* Toolbar() const { return m_pToolbar.get(); }
  // The slot whose pane plays the device (not idle), -1 when none.
  int SlotOfDevice(int64_t deviceId) const;
  // Makes the slot's pane current (a click in the device tree); nothing for an index outside the grid.
  void SelectSlot(int index);
  // A deleted device: the first pane that shows it is stopped and its tour emptied (the save timer re-armed).
  void StopDevicePane(int64_t deviceId);
  // Reopens the first pane that shows the device with its name and stream.
  void RestartDevicePlayers(int64_t deviceId);
  // Re-arms the save timer (10 s).
  void ArmSave();

  RECT m_rcNormal{};  // where the grid returns from full screen, in the main window's client coordinates

 protected:
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnDestroy() override;
  BOOL OnEraseBkgnd(CDC* dc) override;
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg LRESULT OnTalkState(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnLoadScreenSave(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnRestartDevicePlayers(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnDevicePlayersLost(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnRecordStateStop(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

  // Seams for tests: the clock of the tours (seconds), the marker file and the layout file's path.
  virtual int64_t NowSeconds();
  virtual bool PlayMoreEnabled();
  virtual CString ScreenSavePath();

 private:
  int ChooseStream(int stream) const;
  bool AskStopRecording();
  void OnRefreshTimer();
  CRect PaneArea();

  int m_bInitialised = 0;
  CPSManager* m_slots[kSlotCount] = {};
  int m_nCurIndex = 0;
  int m_nLayoutType = 4;
  CFullScreenDlg m_fullScreen;
  int m_bMaximised = 0;
  int m_bFullScreen = 0;
  int m_nShownCount = 4;
  ULONGLONG m_nRefreshDeadline = 0;
  std::unique_ptr<CPreviewToolbar> m_pToolbar;
  LONGLONG m_lTalkHandle = 0;
};

// The one live-view grid, or null.
extern CVideoManagerDlg* g_pVideoManagerDlg;
