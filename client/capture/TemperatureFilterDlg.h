// CTemperatureFilterDlg: the body-temperature screening page. One camera twice side by side (the main stream in
// a plain video pane on the left, the sub stream in the capture pane CTempFilterVieoDlg on the right), the day's
// running counts under the video (normal, abnormal and their sum) and, in a side panel on the right, the record
// cards of the newest temperature captures, newest at the top. The side panel folds away with the arrow button;
// a double click switches the page to full screen and Esc or another double click brings it back.
//
// Two owners make one each: the main window (its first module page when the live view is off; its capture
// dispatch feeds this page's pane) and the AI module page (the device tree plays cameras on it).
//
// Threads: the capture pane counts every record it takes on the thread that hands it the capture
// (CountTempRecord, the main window's worker); its display thread runs AddTempRecord and, once a pass, DrawPage
// with a DC of this window; everything else runs on the window thread. The paint lock covers DrawPage, the count panel and
// SetFullScreen; the card list lock covers every change of the card list and the walk over it while painting,
// always taken inside the paint lock, never the other way round. The counts are atomics that start again with
// the first record after local midnight. OnDestroy stops the capture pane's threads before it frees anything
// they could still reach.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>

#include "BaseClass/ImageEx.h"
#include "BaseClass/PngButton.h"
#include "BaseClass/TBaseDialog.h"
#include "BaseClass/TMemDC.h"
#include "client/capture/AIFaceImgDlg.h"
#include "client/capture/FaceRecordCard.h"
#include "client/video/FullScreenDlg.h"
#include "platform/win/sync.h"

class CTempFilterVieoDlg;
class CVideoDlg;

class CTemperatureFilterDlg : public TBaseDialog, public CAIFaceRecordFontData {
  DECLARE_DYNAMIC(CTemperatureFilterDlg)

 public:
  static constexpr UINT kTemplateId = 279;
  static constexpr int kCardCount = 12;
  static constexpr int kSideTop = 29;
  static constexpr int kFlagCountPanel = 1;
  static constexpr int kFlagSidePanel = 2;

  CTemperatureFilterDlg(CWnd* parent, const wchar_t* lang);
  ~CTemperatureFilterDlg() override;

  BOOL OnInitDialog() override;
  int LoadText() override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC* dc) override;
  void OnDestroy() override;
  void OnLButtonDown(UINT, CPoint) override {}
  int OnEscapeKey() override;
  afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
  afx_msg void OnToggleSidePanel();
  afx_msg LRESULT OnRestartDevicePlayers(WPARAM wParam, LPARAM lParam);

  // Counts one measured capture (normal when TemperatureOk is above 0, else abnormal); false for a record
  // without a temperature or a check result. The capture pane calls it for every record it takes, so the
  // counts include the records its display limits skip.
  bool CountTempRecord(const _CAPTURE_RECORD& record);
  // Shows one measured capture of a kind with a card (face, person, vehicle, plate, non-motor vehicle) on the
  // newest card; returns the record, which the caller keeps and releases. Counts nothing. Display thread.
  _CAPTURE_RECORD* AddTempRecord(_CAPTURE_RECORD* record);
  // Composes the page into the back buffer and copies the count panel and side panel to the target.
  void DrawPage(CDC* dc);
  // Lets go of the back buffer and the side panel's picture, the size of the page, while it is not seen (when another
  // page takes its place, or the pane's display thread finds it hidden, or it was laid out unseen); the next DrawPage
  // builds them again. Any thread.
  void DropCanvases();
  int OnTabNotify(WPARAM next, LPARAM b, LPARAM c) override;
  // Places the panes and the toggle button: 0, or -1 for an empty rectangle.
  int LayoutPage(const CRect& client);
  void PlayDeviceVideo(int64_t deviceId, const CString& name);
  // After a new login of the device (WM_RESTART_DEVICE_PLAYERS): when the capture pane shows it, that player
  // plays it again on stream 1, then the plain pane's on stream 0; a player already on that login is left alone.
  void RestartDevicePlayers(int64_t deviceId);
  void SetFullScreen(bool on);
  // Whether the operator may preview video; tests replace it.
  virtual bool MayPlayVideo();

  // The counts as the page shows them: today's, 0 once the day has changed since the last record.
  int32_t NormalCount();
  int32_t AbnormalCount();
  // "%06d" of a count.
  static CString CountText(int32_t count);
  // The card slots of a side panel of that height: count and height of a slot (none below one slot).
  static int CardSlots(int height, int gap, int* slotHeight);

  CTempFilterVieoDlg* CapturePane() { return m_pCapturePane.get(); }
  CVideoDlg* PlainPane() { return m_pPlainPane.get(); }
  size_t CardCountInList();
  // The cards from the newest; for checks.
  std::list<CFaceRecordCard*> CardsNewestFirst();

  int m_bFullScreen = 0;
  CFullScreenDlg m_fullScreen;
  std::unique_ptr<CTempFilterVieoDlg> m_pCapturePane;
  std::unique_ptr<CVideoDlg> m_pPlainPane;
  std::unique_ptr<TMemDC> m_pBackDC;
  WINDOWPLACEMENT m_placement{};
  CWnd* m_pOldParent = nullptr;
  CRect m_rcClient;
  CRITICAL_SECTION m_paintLock;
  int m_nSideWidth = 300;
  int m_nCardGap = 6;
  int m_nCountHeight = 120;
  int m_nFontBase = 13;
  int m_nCountHeightInUse = 0;
  int m_nCountWidth = 0;
  int m_nSideWidthInUse = 0;
  CRect m_rcCountPanel;
  CRect m_rcSidePanel;
  int m_nFlags = kFlagCountPanel | kFlagSidePanel;
  CPngButton m_btnToggle;
  std::unique_ptr<Gdiplus::Bitmap> m_pSideBack;
  std::unique_ptr<TMemDC> m_pSideDC;
  std::unique_ptr<CImageEx> m_pCountPicture;
  std::unique_ptr<TMemDC> m_pCountDC;
  CFont m_textFont;
  int m_bRebuild = 1;
  CRITICAL_SECTION m_cardLock;
  std::list<std::unique_ptr<CFaceRecordCard>> m_cards;
  int m_nCountFontSize = 24;
  CFont m_countFont;
  // Geometry of the last paint, for checks: the card rectangles drawn and the panes' placement.
  std::vector<CRect> m_lastCards;
  CRect m_rcPlainPane;
  CRect m_rcCapturePane;
  CRect m_rcNotch;  // empty while the side panel is open

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  DECLARE_MESSAGE_MAP()

 private:
  void BuildCountPanel(CDC* dc);
  void FreeDrawing();
  void CountFor(int verdict);
  std::atomic<int32_t> m_nNormal{0};
  std::atomic<int32_t> m_nAbnormal{0};
  std::atomic<int64_t> m_nDay{0};  // local day number of the counts
};
