// CPTZDlg: the PTZ panel in the left column of the live-view page. Moves the camera of the grid's current window
// while a direction or lens button is held (press: one start command with the two speeds; release: stop 26), and
// lists, calls, sets and deletes the camera's presets. The left column owns it (created hidden from template 235
// when ui.xml enables it); the grid asks it to refresh its presets whenever a window is clicked.
//
// The current window reaches the panel through its target source, which the owner sets: the login handle and
// the play state of the current window's player. The right "video"/"ptzctrl" is checked where a command is sent;
// the panel's enabled state follows it at each preset reply, each showing and each login (UpdateRights).
//
// Ownership: the panel owns its preset store, its background picture and memory context.
// Locking: UI thread only, except the preset store (PtzPresets.h) and the registration through which the
// main window's status handler reaches the store from the SDK's thread (StoreText and friends, under the
// registration's lock, which the panel's destructor takes to withdraw).
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "core/Lang.h"
#include "BaseClass/PngButton.h"
#include "BaseClass/TMemDC.h"
#include "client/video/PtzPresets.h"
#include "platform/ui/combobox.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdiplus.h"
#include "resources/resource.h"

class CPTZDlg : public CDialogEx, public CLang {
 public:
  static constexpr int kStop = 26;
  static constexpr int kPresetGo = 39;
  static constexpr int kPresetSet = 8;
  static constexpr int kPresetDelete = 9;

  // The current window of the grid and its player.
  struct Target {
    LONGLONG loginHandle = 0;
    int playState = 0;  // the player's state: 3 playing
  };
  // False when there is no current window or it has no player.
  using TargetSource = std::function<bool(Target*)>;

  CPTZDlg(CWnd* parent, const wchar_t* language);
  ~CPTZDlg() override;

  void SetTargetSource(TargetSource source) { m_target = std::move(source); }
  // -1 no current window or player, -2 its login handle is 0 (the list is emptied), 0 list shown and asked.
  int RefreshPresets();
  void FillPresetList(LONGLONG loginHandle);
  // -1 no current window or player, -2 not playing or no right, else the camera SDK's result.
  int SendPresetCommand(int command, const CString& text);
  // Enables or disables the whole panel by the right "video"/"ptzctrl".
  void UpdateRights();
  int LoadText() override;
  int LayoutRow(const int* ids, int top);
  CPtzPresetStore& Presets() { return m_presets; }
  LONGLONG CurrentLoginHandle() const { return m_llLoginHandle.load(); }

  // The main window's status handler (any thread): stores a text report for the panel that exists; true when
  // stored. ShowsLogin: a panel is there to be told of the handle's report (the current window's player is read
  // on the panel's own thread, which drops a report of any other camera). PostChanged: WM_AUX_REPLY to the panel
  // with the handle.
  static bool StoreText(LONGLONG loginHandle, const std::string& text);
  static bool ShowsLogin(LONGLONG loginHandle);
  static void PostChanged(LONGLONG loginHandle);

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void OnOK() override {}
  void OnCancel() override {}
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  afx_msg LRESULT OnPresetReply(WPARAM wParam, LPARAM lParam);
  afx_msg void OnShowWindow(BOOL show, UINT status);
  afx_msg void OnCallPreset();
  afx_msg void OnSetPreset();
  afx_msg void OnDeletePreset();
  DECLARE_MESSAGE_MAP()

 private:
  // The command of a direction or lens button's window, or 0.
  int CommandOf(HWND hwnd) const;
  bool CurrentTarget(Target* target) const;
  bool MayControl() const;
  CString PresetBoxText() const;

  static constexpr int kMoveButtons = 15;
  CPngButton m_btnMove[kMoveButtons];
  CPngButton m_btnPreset[3];
  CComboBox m_cboHSpeed;
  CComboBox m_cboVSpeed;
  CComboBox m_cboPreset;
  std::unique_ptr<Gdiplus::Image> m_pBackground;
  std::unique_ptr<TMemDC> m_pMemDC;
  CBrush m_brush;
  TargetSource m_target;
  std::atomic<LONGLONG> m_llLoginHandle{0};  // the camera the preset list shows; read by the status thread
  LONGLONG m_llMovingLogin = 0;              // the camera a held button moves; 0 when none
  std::atomic<HWND> m_hPanel{nullptr};       // the window the status thread posts to
  CPtzPresetStore m_presets;
};
