// CPlayBase: the child window that shows one camera's live stream, or one picture file, through the camera SDK's
// player. PlayVideo subscribes the window to its device session's stream; the session hands every packet to
// OnRecvData on the SDK's stream thread, which opens the window's player stream on each stream header (keyed by
// the window's address), feeds frames to the player and to the local recording, and tells the owner pane the
// play state with WM_PLAY_STATE. The window keeps named display objects, re-applied at every stream open, shows
// a busy animation while a stream starts, and offers the operator's commands (snapshot, recording, sound,
// stream, layout, talk, remote configuration) in its context menu.
//
// Ownership: made and deleted by its host (a video pane or an embedded page); the destructor stops the video.
// Locking: OnRecvData runs on the SDK's stream thread under the session's stream lock and touches windows only
// by posting and invalidating; play state, busy and wait-for-key-frame flags are atomics. The stream thread may
// deliver the first header while PlayVideo's subscribe call still runs: the packet's handle then becomes the
// subscription (the only stream that reaches the window then), so that header opens the player. The pane lock
// serialises StopVideo's deletion of the player stream with RefreshSurface. StopVideo removes the subscription
// (which takes the stream lock) before it deletes the player stream, so no packet is fed to a deleted stream;
// the pane lock is never held while a stream lock is taken. Everything else runs on the UI thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/camsdk/PlayerStreams.h"
#include "platform/camsdk/StreamRecords.h"
#include "platform/ui/static.h"
#include "platform/ui/wnd.h"
#include "platform/win/sync.h"

class CMenu;
class CPictureEx;

// The camera's remote-configuration window (the device pages install it): parent, language, login handle,
// address, port, user, password; run modally.
typedef void (*RemoteConfigFn)(CWnd* parent, const wchar_t* language, LONGLONG loginHandle, const CString& address,
                               int port, const CString& user, const CString& password);
void SetRemoteConfigOpener(RemoteConfigFn opener);
// The password the remote configuration logs in with: the camera tools' default account ("defpass.txt" of the
// program folder), else the built-in default password. Never logged.
CString RemoteConfigPassword();

// One on-screen display object as the player takes it.
constexpr size_t kDisplayObjectBytes = 1040;

class CPlayBase : public CWnd {
  DECLARE_DYNAMIC(CPlayBase)

 public:
  static constexpr UINT kBusyPictureId = 34952;
  static constexpr UINT kRecordMarkId = 34953;

  // kind 0: a window of a grid pane; 1: an embedded window (double clicks go to the parent, no layout menu).
  CPlayBase(int kind, CWnd* owner, const wchar_t* language);
  ~CPlayBase() override;
  CPlayBase(const CPlayBase&) = delete;
  CPlayBase& operator=(const CPlayBase&) = delete;

  // Stops everything the window plays; TRUE.
  virtual BOOL StopVideo();
  // Draws the last picture again; TRUE.
  virtual BOOL RefreshSurface();
  // FALSE without a player stream, else TRUE with the shared sound switched.
  virtual BOOL EnableSound(bool on);
  // Unsubscribes and closes the player stream without waiting; keeps state, device and player id. FALSE
  // without a device or device panel.
  virtual BOOL CloseStream();

  // 1 when the window is subscribed to the device's stream (0 main, 1 sub), 0 otherwise.
  int PlayVideo(int64_t deviceId, const CString& name, int streamType);
  // Shows a picture file in place of live video; 0.
  int DisplayImageFile(int64_t deviceId, const CString& name, const CString& file);
  // The display object "box" between two corners in video pixels, kept and re-applied at every stream open.
  void SetBoxObject(POINT corner1, POINT corner2);
  // Scales the object's points to the owner's client size (once the video size is known) and hands it on.
  void AddDisplayObjects(const std::string& name, BYTE* object);
  // The callback every shown picture is drawn through (null: none), registered with the player at each stream
  // open, and at once when the window already has a player.
  void SetDisplayFinishCallBack(fDisplayFinishCallBack callback, void* context);
  fDisplayFinishCallBack DisplayFinishCallBack(void** context) const;
  // The camera name without a trailing "(online)".
  CString GetCameraName() const;

  // The stream callback (SDK stream thread); always 0.
  LONG OnRecvData(LONGLONG handle, LONG type, const char* data, DWORD length, const _IPC_FRAME_RECORD* frame);
  static LONG StreamCallBack(LONGLONG handle, LONG type, char* data, LONG length, _IPC_FRAME_RECORD* frame);
  // The player's status callback (player thread): event 7 of the current stream posts WM_PLAYER_SNAPSHOT.
  static LONG OnPlayerStatus(void* key, LONG event, LONG param, void* user);

  // Commands (PlayBaseCommands.cpp).
  void CapturePicture();
  // True when the recording runs.
  bool StartRecord();
  // The recording's path, empty when none ran.
  CString StopRecord();
  // Builds and opens the context menu (owner-drawn, BCMenu) at the screen point.
  void ShowContextMenu(POINT screen);
  // Fills an empty popup with the context menu as it stands now.
  void BuildContextMenu(CMenu& menu);

  int PlayState() const { return m_nPlayState.load(); }
  int VideoWidth() const;
  int VideoHeight() const;
  // A copy of the header cache.
  void CopyHeader(BYTE* out) const;
  int Kind() const { return m_nKind; }
  CWnd* Owner() const { return m_pOwner; }
  void* PlayerId() const { return m_pPlayerId.load(); }
  LONGLONG Subscription() const { return m_hSubscription.load(); }
  const CString& CameraName() const { return m_strCameraName; }
  const CString& LastSnapshot() const { return m_strLastSnapshot; }
  const CString& PictureFile() const { return m_strPictureFile; }
  bool IsBusy() const { return m_bBusy.load(); }
  // The camera gave no stream yet (not logged in, or its login not answered): the window says it waits for the
  // camera until the camera's login opens it again.
  bool WaitsForCamera() const { return m_bWaitCamera; }
  // The camera's connection was lost while the window showed it: the last picture stays with "camera offline"
  // over it until the next frame, a new play or a stop (UI thread).
  void MarkCameraLost();
  bool CameraLost() const { return m_bCameraLost.load(); }
  CPictureEx* BusyPicture() const { return m_pBusyPicture.get(); }
  // The "REC" mark at the video's top right while the window records locally; null before the first recording.
  CStatic* RecordMark() const { return m_pRecordMark.get(); }

  // Read or set by the panes, the grid and the pages that embed the window.
  std::atomic<LONGLONG> m_lLoginHandle{0};
  std::atomic<int64_t> m_nDeviceId{0};
  int m_nStreamType = 0;
  std::atomic<int> m_nFullFill{-1};  // below 0: the next stream open takes FullFill from the settings
  int m_bSoundOn = 0;
  int m_bDigitalZoom = 0;
  std::atomic<int> m_bRecording{0};
  std::atomic<LONGLONG> m_hRecord{0};
  CString m_strRecordPath;
  std::string m_strRecordFile;
  CString m_strLanguage;

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  afx_msg LRESULT OnLoadingHide(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnLoadingShow(WPARAM wParam, LPARAM lParam);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
  afx_msg void OnRButtonUp(UINT flags, CPoint point);
  afx_msg LRESULT OnSnapshotWritten(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnRecordMark(WPARAM wParam, LPARAM lParam);
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  DECLARE_MESSAGE_MAP()

 private:
  void ResetState();
  void SetPlayState(int state);
  void ShowLoading(int seconds);
  void HideLoading();
  void CenterBusyPicture();
  // Asks the window (any thread) to show or hide its "REC" mark as m_bRecording now stands.
  void PostRecordMark();
  void PlaceRecordMark();
  void WaitForCamera();
  void DrawWaitText(CDC* dc, const CRect& client);
  void DrawLostText(CDC* dc, const CRect& client);
  void OpenPlayerStream();
  void FeedVideo(const char* data, DWORD length, const _IPC_FRAME_RECORD* frame);
  void RemoveSubscription(bool wait);
  // Commands of the context menu.
  void OpenRecordFolder();
  void ToggleSound();
  void OpenRemoteConfig();
  // The dated folder under RecordPath for "Capture" or "RealVideo", and the time text of the same clock reading.
  void MakeMediaPath(const wchar_t* kind, CString& folder, CString& timeText) const;

  int m_nKind;
  CWnd* m_pOwner;
  std::atomic<int> m_nPlayState{0};
  std::atomic<void*> m_pPlayerId{nullptr};
  std::atomic<LONGLONG> m_hSubscription{0};
  std::atomic<bool> m_bSubscribing{false};  // PlayVideo's subscribe call has not returned yet
  std::atomic<bool> m_bWaitKeyFrame{false};
  std::atomic<bool> m_bBusy{false};
  bool m_bWaitCamera = false;  // UI thread only
  std::atomic<bool> m_bCameraLost{false};  // set on the UI thread, cleared by the next frame too
  CString m_strCameraName;
  CString m_strPictureFile;
  CString m_strLastSnapshot;
  // The header cache and the display objects are written on both threads; m_dataLock guards them (never held
  // across an SDK call).
  mutable std::mutex m_dataLock;
  BYTE m_header[IPC_STREAM_HEADER_SIZE] = {};
  std::map<std::string, std::array<BYTE, kDisplayObjectBytes>> m_displayObjects;
  fDisplayFinishCallBack m_pDisplayFinish = nullptr;
  void* m_pDisplayFinishContext = nullptr;
  std::unique_ptr<CPictureEx> m_pBusyPicture;
  std::unique_ptr<CStatic> m_pRecordMark;  // UI thread only
  CBrush m_markBrush;
  CRITICAL_SECTION* m_pPaneLock = nullptr;
};
