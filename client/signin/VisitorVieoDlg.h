// CVisitorVieoDlg: the visitor welcome screen of the visitor reception page. It shows a background picture (or
// the door camera's live video), a title, and for a few seconds after a listed visitor was recognised a card
// with the visitor's face, name and greeting (a separate one for VIPs). Everything is composed on a 1920 x 1080
// canvas and stretched onto the window; in video mode the door camera's stream plays in the pane's video window
// and the overlay is drawn onto each displayed frame instead.
//
// The screen is a video pane (template 133) whose video window is an embedded player (a double click goes to the
// screen, which toggles full screen). The video window is shown only while a door camera stream is open; in
// picture mode, or when the stream could not be opened, the pane's own canvas is what shows.
//
// Recognised captures arrive through PushVisitor on the main window's worker thread; the screen's own thread
// paces them (a visitor stays 1000 ms, less while many wait), shows each and records the visit in the database
// on a connection of its own, so the window thread's queries never wait for it and it never waits for them.
//
// Threads and locks: PushVisitor (worker), Thread (the screen's thread), painting (window thread, the screen's
// thread and in video mode the SDK's drawing thread). m_csQueue guards the queue and the pool, held only for
// list operations; m_csDisplay guards the shown visitor and the canvas. The page's visitor lock is taken inside
// PushVisitor (OnVisitorArrived) without either of them held.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <string>

#include "BaseClass/ImageEx.h"
#include "core/ThreadClass.h"
#include "client/CaptureReceivers.h"
#include "client/SystemSettings.h"
#include "mysql/XMysql.h"
#include "client/video/VideoDlg.h"
#include "platform/ui/gdi.h"

struct _CAPTURE_RECORD;
class CSignInVisitorDlg;

// PushVisitor results.
enum VisitorPushResult {
  VISITOR_QUEUED = 0,
  VISITOR_NOT_RUNNING = -1,
  VISITOR_NO_FACE = -2,
  VISITOR_NOT_LISTED = -3,
  VISITOR_QUEUE_FULL = -4,
};

// The owner's side of an arrival. OnVisitorArrived: is the capture's user a listed visitor? Then its VIP mark is
// set and the owner marks the visit (called only once the screen has room to queue the visitor).
// IsListedVisitor: the same question, without anything marked.
class IVisitorOwner {
 public:
  virtual bool OnVisitorArrived(_CAPTURE_RECORD* capture) = 0;
  virtual bool IsListedVisitor(const std::wstring& userId) = 0;
  virtual int SetFullScreen(int on) = 0;
  virtual int IsFullScreen() = 0;
  virtual CString GetText(const char* key, const wchar_t* defaultText) = 0;

 protected:
  ~IVisitorOwner() = default;
};

// The clock and the pause between passes of the screen's thread; tests step both.
class IVisitorPacer {
 public:
  virtual ~IVisitorPacer() = default;
  virtual DWORD Now() = 0;
  // Waits for the next pass; 0 when the thread was told to stop.
  virtual int WaitPass(CThreadClass& thread) = 0;
};

class CVisitorVieoDlg : public CVideoDlg, public CThreadClass, public IVisitorScreen {
 public:
  static constexpr int kCanvasWidth = 1920;
  static constexpr int kCanvasHeight = 1080;
  static constexpr int kFaceSize = 170;
  static constexpr int kPassMs = 50;
  static constexpr int kCardMs = 3000;
  static constexpr size_t kMaxQueued = 100;
  static constexpr int kThreadStack = 64000;

  explicit CVisitorVieoDlg(IVisitorOwner* owner);
  ~CVisitorVieoDlg() override;

  BOOL OnInitDialog() override;

  int ShowVideo(const CString& address, int port, const CString& user, const CString& password, int subStream);
  int SetPicture(const CString& file);
  int SetTexts(const CString& title, const CString& message, const CString& vipMessage);
  // Escape leaves full screen wherever the focus is on the screen; it never closes the pane.
  BOOL PreTranslateMessage(MSG* msg) override;
  int PushVisitor(_CAPTURE_RECORD* capture) override;
  int Thread() override;

  // Composes the canvas and, with a target, stretches it onto the client area.
  BOOL DrawFrame(CDC* target) override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC* dc) override;
  // Stops the thread, closes the door camera's stream and logs it out, frees the drawing objects, then the
  // pane's own release. Safe to call more than once, with or without a window.
  void ReleaseVideo() override;
  // Title, and while a visitor is shown the card, face, name and greeting, onto a surface of that size.
  void DrawOverlay(CDC* dc, int width, int height);
  // The SDK's display-finish callback: the overlay onto a drawn video frame.
  static void OnDisplayFinish(void* context, HDC dc, int width, int height);
  // The same for a stream of the pane's own player (its display-finish callback; the screen is the context).
  static void OnPlayerDisplayFinish(void* key, HDC dc, LONG width, LONG height, void* context);
  void LoadVisitorPicture(const CString& path);

  // One pass of the pacing at tick `now`: retires the card after 3 s, takes the next visitor when due,
  // shows it and records the visit. Returns 1 when a visitor was taken.
  int Step(DWORD now);
  // Puts every waiting visitor back into the pool unshown. Returns how many.
  size_t DropQueued();
  // Whether a waiting visitor replaces the shown one: elapsed ms since the last switch, n waiting.
  static bool NextDue(bool shown, DWORD elapsed, size_t waiting);
  // A size text of the language table as a font height: 1..599, anything else 50.
  static int FontSizeFromText(const CString& text);

  void SetPacer(IVisitorPacer* pacer) { m_pPacer = pacer; }
  // What the screen shows, for tests and the gallery.
  int DisplayMode() const { return m_nDisplayMode.load(); }
  int ShownVip();
  CString ShownName();
  size_t QueuedCount();
  size_t PooledCount();
  const CString& CameraAddress() const { return m_strAddress; }
  // The line under the title while neither a picture nor the door camera's video is in sight: what the screen
  // waits for. Empty otherwise.
  CString WaitingText();
  // The video window is switched on (a door camera stream is open), whether or not the page is in sight.
  bool VideoWindowShown() const;
  CRect CardRect() const { return CRect(m_nCardX, m_nCardY, m_nCardX + m_nCardW, m_nCardY + m_nCardH); }

  IVisitorOwner* m_pOwner;

 protected:
  afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
  afx_msg void OnSize(UINT type, int cx, int cy);
  DECLARE_MESSAGE_MAP()

 private:
  void StartThread();
  void CreateFonts();
  void LoadCard();
  void EnsureCanvas(CDC* reference);
  void RecordVisit(const _CAPTURE_RECORD& record);
  void DrawClock(CDC* dc);
  // The red title at the top of a surface of that width, measured to fit it.
  void DrawTitle(CDC* dc, int width);
  void ShowVideoWindow(bool show);
  // Sets the waiting line from the display mode, the picture and whether the stream opened (window thread).
  void UpdateWaitingText(bool streamOpen);

  // Door camera.
  CString m_strAddress;
  CString m_strUser;
  CString m_strPassword;
  int m_nPort = 0;
  int m_nStream = 0;
  // Background picture.
  CString m_strPicture;
  std::unique_ptr<CImageEx> m_background;
  // Texts, set on the window thread, read while drawing under m_csDisplay.
  CString m_strTitle;
  CString m_strMessage;
  CString m_strVipMessage;
  CString m_strWaiting;
  CFont m_fontTitle;
  CFont m_fontMessage;
  CFont m_fontSmall;
  std::atomic<int> m_nDisplayMode{-1};
  // Canvas, background and card.
  CDC m_dcCompose;
  CBitmap m_bmpCompose;
  CDC m_dcBackground;
  CBitmap m_bmpBackground;
  CDC m_dcCard;
  CBitmap m_bmpCard;
  CDC m_dcFace;
  CBitmap m_bmpFace;
  CRgn m_rgnCard;
  CRgn m_rgnFace;
  int m_nCardW = 0, m_nCardH = 0, m_nCardX = kCanvasWidth / 2, m_nCardY = kCanvasHeight / 2;
  int m_nFaceX = 0, m_nFaceY = 0, m_nNameY = 0;
  // Shown visitor.
  CString m_strName;
  int m_nVip = -1;
  COLORREF m_clockColor = RGB(255, 0, 0);
  // Pacing.
  std::list<_CAPTURE_RECORD*> m_queue;
  std::list<_CAPTURE_RECORD*> m_pool;
  CRITICAL_SECTION m_csQueue;
  CRITICAL_SECTION m_csDisplay;
  DWORD m_dwLastSwitch = 0;
  IVisitorPacer* m_pPacer = nullptr;
  std::unique_ptr<IVisitorPacer> m_ownPacer;
  // The thread's own connection and the settings it opens with (copied on the window thread).
  XMysql m_db;
  DbSettings m_dbCfg;
};
