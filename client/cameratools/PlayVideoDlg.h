// CPlayVideoDlg: the camera tools page's bulk video test. It plays an address typed by the operator, or every
// checked camera of the page, in a grid of up to 64 windows; takes batch snapshots of the checked cameras into
// their windows; and runs a timed test that takes snapshots of every playing window and records them, into
// "testvideo\<address>" in the program folder. The page owns one dialog for its whole life and shows it modally.
//
// Threads: handlers run on the UI thread. Each window's stream is fed by its own preview helper (CToolsPreview) on
// the SDK's stream thread. The test thread (CThreadClass) runs either the timed test (mode 0) or the batch
// snapshots (mode 1). A window item's lock is held by the UI thread while it starts or stops that window's play and
// by the test thread while it snapshots or records it, so neither sees a handle or stream the other is clearing.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "BaseClass/SkinCheckBox.h"
#include "BaseClass/TBaseDialog.h"
#include "core/ThreadClass.h"
#include "BaseClass/controls/WndCtrl.h"
#include "client/cameratools/PlayTestJobs.h"
#include "client/cameratools/ToolsPreview.h"

class CPellanVisionToolsDlg;
class CPlayVideoDlg;

// One play window.
struct _PLAY_WND_ITEM {
  _PLAY_WND_ITEM(CPlayVideoDlg* owner, int index, PreviewPlayerCalls calls)
      : pOwner(owner), nIndex(index), feed(calls) {}
  ~_PLAY_WND_ITEM();
  _PLAY_WND_ITEM(const _PLAY_WND_ITEM&) = delete;
  _PLAY_WND_ITEM& operator=(const _PLAY_WND_ITEM&) = delete;

  CPlayVideoDlg* pOwner;
  LONGLONG nIndex;
  // The play and its feeding into the player: the play handle, the stream key (once a header opened it) and the
  // wait for a key frame at the start and after an overflow.
  CToolsPreview feed;
  std::unique_ptr<CWndCtrl> pVideo;  // created on demand
  std::string strFolder;             // snapshots and recordings of the current play; empty: none
  std::mutex lock;
  HWND Window() const;
};

class CPlayVideoDlg : public TBaseDialog, public CThreadClass {
  DECLARE_DYNAMIC(CPlayVideoDlg)

 public:
  // The windows feed the player through calls (tests give recording ones).
  explicit CPlayVideoDlg(CPellanVisionToolsDlg* page, PreviewPlayerCalls calls = {});
  ~CPlayVideoDlg() override;

  BOOL OnInitDialog() override;
  void OnSize(UINT type, int cx, int cy) override;
  // Minimised, the program icon; otherwise the skinned page.
  void OnPaint() override;
  void OnDestroy() override;
  int Thread() override;

  // Plays address in window (negative: the one selected in the window list) with the stream selector (0 main,
  // 1 sub); an NVR channel plays "tps://" and the address with channel | IPC_NVR_CHANNEL_STREAM. 0, or -1 without a
  // window.
  int StartPlay(const std::string& address, int port, int window, int channel, bool nvr, int selector);
  void SetLayout(int rows, int columns);
  void PlaceRows();

  // Buttons.
  void OnStartPlay();
  void OnStopPlay();
  void OnStopAll();
  void OnBatchPlay();
  void OnBatchCapture();
  void OnImageTest();
  void OnGridButton(UINT id);

  _PLAY_WND_ITEM& Item(int k) { return *m_items[static_cast<size_t>(k)]; }
  int Rows() const { return m_nRows; }
  int Columns() const { return m_nColumns; }
  int ShownWindows() const { return m_nShown; }
  int ThreadMode() const { return m_nThreadMode; }
  VideoTestParams Params();

  // The test thread's clock (ms) and waits (ms, slice) -> false on a stop request; tests install their own.
  std::function<int64_t()> m_clock;
  std::function<bool(int ms, int stepMs)> m_wait;
  // The parameter dialog's answer (tests script it): true for OK with the values filled in.
  std::function<bool(VideoTestParams*)> m_askParams;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  DECLARE_MESSAGE_MAP()

 private:
  struct CaptureCamera {
    std::string ip;
    std::string user;
    std::string password;
  };
  // Ends the window's play and deletes its stream (the item's lock is held by the caller).
  void StopItem(_PLAY_WND_ITEM& item);
  void EnsureWindow(int k);
  int SelectedWindow();
  void TimedTest();
  void CaptureLoop();
  bool TestWait(int ms, int stepMs);
  int64_t Now();

  CPellanVisionToolsDlg* m_pPage;
  std::array<std::unique_ptr<_PLAY_WND_ITEM>, kPlayWindows> m_items;
  CSkinCheckBox m_chkNvr;
  CSkinCheckBox m_chkMainStream;
  HICON m_hIcon = nullptr;
  int m_nRows = 6;
  int m_nColumns = 6;
  int m_nShown = 36;
  std::atomic<int> m_nThreadMode{0};  // 0 timed test, 1 batch snapshots
  std::mutex m_paramsLock;
  VideoTestParams m_params;
  std::vector<CaptureCamera> m_captureCameras;  // taken from the page when the batch snapshots start
};
