// CPlayBackDlg: one of the playback page's four windows (channels 0 to 3). It plays one recorded day of one
// camera from the local recording folders: the calendar picks the day, its worker collects the day's files,
// draws them as segments on its channel of the page's time bar and plays them one after another in a player of
// the camera SDK, moving the bar's cursor; a pick on the bar seeks. With the toolbar's device-search box on, the
// same entry asks the camera for the recordings it holds instead (record search, page by page).
//
// Ownership: the page owns the four windows. Threads: the UI thread runs every handler; the CThreadClass worker
// runs Thread (one run at a time); the player calls OnPlayerStatus on its own thread (it only posts).
// Locking: the fields the worker shares with the UI thread are atomics. The worker reaches the window only by
// posting WM_PLAYBACK_* messages and adds segments under the time bar's lock. StopPlayback and ClosePlayer ask
// the worker to stop and wait for it (it ends within one 100 ms pass) before the player is closed.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "core/Lang.h"
#include "core/ThreadClass.h"
#include "BaseClass/controls/ShowStaic.h"
#include "client/video/PlaybackModel.h"
#include "platform/ui/dialog.h"
#include "platform/win/time.h"

class CPlayBackMngDlg;
class CVideoRecordTimeCtrl;
struct _DEVICE_INFO;
struct _RECORD_PROJECT;

class CPlayBackDlg : public CDialogEx, public CThreadClass, public CLang {
  DECLARE_DYNAMIC(CPlayBackDlg)

 public:
  enum { IDD = 200 };
  // PlayState values.
  static constexpr int kIdle = 0, kStarting = 2, kPlaying = 3, kScanning = 5;
  static constexpr COLORREF kTipColor = RGB(247, 113, 33);

  explicit CPlayBackDlg(const wchar_t* lang = L"zh-cn");
  ~CPlayBackDlg() override;

  void SetChannel(int index, CVideoRecordTimeCtrl* timeBar, CPlayBackMngDlg* page);
  // The device tree's entry: stops the window, then plays a day chosen on the calendar, or searches the camera.
  int SearchDeviceRecord(CPlayBackMngDlg* page, int64_t deviceId, const CString& name);
  // Plays a day (what the calendar's OK leads to). 0 started; -1 a worker of the window still runs.
  int PlayDay(int64_t deviceId, const CString& name, const COleDateTime& day);
  void SetSelected(bool on);
  void StopPlayback();
  void ClosePlayer();
  // -1 without the page's toolbar, else 0.
  int UpdateToolbar();
  void AddTimeBarSegment(const PlaybackSegment& segment);
  // The record search after the form's OK: sends pages 0 to 3. 0 sent; -1 the device is not logged in.
  int StartRecordSearch(int64_t deviceId, const CString& day, const std::string& mediaType);

  int Thread() override;
  static LONG OnPlayerStatus(void* key, LONG event, LONG param, void* user);

  // Toolbar commands on this window.
  void Play();
  void Step();
  void ChangeSpeed(int direction);  // -1 slower, +1 faster
  void ToggleSound();

  bool HasPlayer() const { return m_pPlayerKey.load() != nullptr; }
  // The key the recording plays under (null when idle): what the player was told can be read with it.
  void* PlayerKey() const { return m_pPlayerKey.load(); }
  bool IsSelected() const { return m_bSelected; }
  int Index() const { return m_nIndex; }
  // Read by the main window's reply routing on an SDK thread.
  LONGLONG LoginHandle() const { return m_nLoginHandle.load(); }
  const CString& Title() const { return m_strTitle; }
  CString TipText() const { return m_picture.GetText(); }
  HWND PictureWindow() const { return m_picture.GetSafeHwnd(); }
  const CRect& WindowRect() const { return m_rcWindow; }
  const CString& LastSnapshot() const { return m_strLastSnapshot; }
  void StoreRect(const CRect& rect) { m_rcWindow = rect; }
  int RecordSearchPagesAsked() const { return int(m_pagesAsked.size()); }

  std::atomic<int> m_nPlayState{kIdle};
  std::atomic<int> m_nSpeedLevel{0};
  std::atomic<int> m_bStepMode{0};
  std::atomic<int> m_bSoundOn{0};
  std::atomic<int> m_bSeekRequested{0};
  std::atomic<int> m_nPickedSecond{0};

 protected:
  // What the window reaches outside itself; tests give their own.
  virtual bool FindDevice(int64_t deviceId, _DEVICE_INFO& device);
  virtual bool FindPlan(int64_t planId, _RECORD_PROJECT& plan);
  virtual LONGLONG GetLoginHandle(int64_t deviceId);
  virtual LONG SendRecordSearch(LONGLONG loginHandle, const std::string& request);
  // The calendar and the search form, run modally; false when they were not ended with OK.
  virtual bool AskDay(int64_t deviceId, COleDateTime& day);
  virtual bool AskRecordSearch(CString& day, std::string& mediaType);
  // The written snapshot, shown to the operator.
  virtual void ShowSnapshot(const CString& path);

  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void OnOK() override {}
  void OnCancel() override {}
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnDestroy();
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
  afx_msg void OnRButtonUp(UINT flags, CPoint point);
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  afx_msg void OnMenuStop();
  afx_msg void OnMenuStopAll();
  afx_msg void OnCapture();
  afx_msg LRESULT OnTimeBarPick(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnPlaybackEnded(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnPlaybackReady(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnPlaybackNotFound(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnPlaybackNoFile(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnPlaybackState(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnSnapshotWritten(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnRecordSearchReply(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  bool Running() const { return m_bStop.load() == 0; }
  void PlayLoop(const PlaybackFiles& files, const std::vector<PlaybackStart>& starts);
  void OpenFile(const CString& path);
  void SetTip(const CString& text);
  void RedrawTitle();
  void RedrawTimeBar();
  void Post(UINT message);

  CRect m_rcWindow;
  CBrush m_brBlack;
  bool m_bSelected = false;
  int m_nIndex = -1;
  CShowStaic m_picture;
  CVideoRecordTimeCtrl* m_pTimeBar = nullptr;
  CPlayBackMngDlg* m_pPage = nullptr;
  CString m_strLastSnapshot;
  CString m_strTitle;
  int64_t m_nDeviceId = 0;
  CString m_strDeviceName;
  CString m_strSnapshotFolder;  // the device's snapshot folder name
  std::atomic<void*> m_pPlayerKey{nullptr};
  COleDateTime m_dtPlayDate;
  // Record search.
  int64_t m_nRemoteDeviceId = 0;
  std::atomic<LONGLONG> m_nLoginHandle{0};
  std::string m_strSearchTemplate;
  int m_nPageCounter = 0;
  std::set<int> m_pagesAsked;
  std::set<int> m_pagesAnswered;
  int m_nPagelessAnswers = 0;  // replies that named no page, each taken as the answer to one request
  int m_nRecordsFound = 0;
};
