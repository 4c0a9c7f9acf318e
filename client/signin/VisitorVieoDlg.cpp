/*
 * Shows a welcome screen with either a background picture or a door camera's video, and lays a
 * card over it for each arriving visitor. PushVisitor queues copies of captures; the screen's
 * thread takes them out in Step, loads the face, sets the name and VIP state, and writes the visit
 * to the database. In picture mode that thread also redraws the canvas, while in video mode the
 * player's callbacks draw the overlay onto the frames. m_csQueue guards the queue and the record
 * pool, and m_csDisplay guards what the drawing threads share. The settings methods belong to the
 * window thread.
 */
#include "client/signin/VisitorVieoDlg.h"

#include <json/json.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cwchar>

#include "core/Globals.h"
#include "core/Lang.h"
#include "core/TextConvert.h"
#include "core/WriteLog.h"
#include "client/CaptureRecord.h"
#include "client/signin/DoorCamera.h"
#include "client/signin/SignInModel.h"
#include "client/video/PlayBase.h"
#include "platform/ui/dc.h"
#include "platform/win/sync.h"
#include "platform/win/time.h"
#include "resources/resource.h"

namespace {

constexpr int kCardCorner = 24;
constexpr int kNameBandHeight = 24;
constexpr int kFallbackFontSize = 50;
// The title keeps a fortieth of the surface's width free at either side.
constexpr int kTitleSideMarginDivisor = 40;

// The default source of time for the screen's thread, which reads the clock and waits through this
// interface alone.
class TickPacer : public IVisitorPacer {
 public:
  DWORD Now() override { return GetTickCount(); }
  int WaitPass(CThreadClass& thread) override {
    thread.Wait(CVisitorVieoDlg::kPassMs, 10);
    // The running state is read after the wait, so a stop requested during it ends the loop before
    // another pass.
    return thread.IsRunning();
  }
};

std::string Narrow(const CString& text) { return CStringToUtf8(text); }

void LogVisitor(int level, const char* msg, const char* func, const Json::Value* extra = nullptr) {
  // The caller's extra fields are copied first and the fixed ones written over them, so an extra
  // field named "msg" or "func" would be lost.
  Json::Value entry = extra != nullptr ? *extra : Json::Value(Json::objectValue);
  entry["ac"] = "visvideo";
  entry["msg"] = msg;
  entry["f"] = "VisitorVieoDlg";
  entry["func"] = func;
  WRITE_LOG(entry, level);
}

}  // namespace

// Painting, erasing, showing and destroying are the pane's (they reach DrawFrame, OnPaint, OnEraseBkgnd and
// ReleaseVideo here).
BEGIN_MESSAGE_MAP(CVisitorVieoDlg, CVideoDlg)
  ON_WM_LBUTTONDBLCLK()
  ON_WM_SIZE()
END_MESSAGE_MAP()

CVisitorVieoDlg::CVisitorVieoDlg(IVisitorOwner* owner)
    : CVideoDlg(1, nullptr), m_pOwner(owner), m_ownPacer(std::make_unique<TickPacer>()) {
  m_pPacer = m_ownPacer.get();
  // An embedded player: its double click comes here, it has no grid of its own.
  m_pPlayer = new CPlayBase(1, this, L"zh-cn");
  // The locks are made in the constructor and not with the window, because methods such as
  // SetTexts and WaitingText take them even when no window exists yet.
  InitializeCriticalSection(&m_csQueue);
  InitializeCriticalSection(&m_csDisplay);
}

CVisitorVieoDlg::~CVisitorVieoDlg() {
  // The thread has to end before anything below is freed, as it uses the queue, the pool and both
  // locks.
  Kill(-1);
  // The window goes while the locks still exist, because its destruction reaches ReleaseVideo,
  // which enters m_csDisplay.
  if (GetSafeHwnd() != nullptr) DestroyWindow();
  for (_CAPTURE_RECORD* record : m_queue) delete record;
  for (_CAPTURE_RECORD* record : m_pool) delete record;
  m_queue.clear();
  m_pool.clear();
  DeleteCriticalSection(&m_csDisplay);
  DeleteCriticalSection(&m_csQueue);
}

// ---------------------------------------------------------------------------------------------------------------
// Set-up and settings (window thread).

int CVisitorVieoDlg::FontSizeFromText(const CString& text) {
  // The whole text must be a number from 1 to 599. "60" gives 60, while "60px", " 60", "0", "600"
  // and an empty text all give the fallback of 50.
  const std::string digits = Narrow(text);
  int value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return kFallbackFontSize;
  return value >= 1 && value <= 599 ? value : kFallbackFontSize;
}

void CVisitorVieoDlg::CreateFonts() {
  struct FontSpec {
    CFont* font;
    const char* key;
    const wchar_t* fallback;
  };
  const FontSpec specs[] = {{&m_fontTitle, "IDS_WELCOME_TITLESIZE", L"60"},
                            {&m_fontMessage, "IDS_WELCOME_SUB_TITLESIZE", L"50"},
                            {&m_fontSmall, "IDS_WELCOME_VIPTXT_TITLESIZE", L"24"}};
  for (const FontSpec& spec : specs) {
    // A font that already exists is kept, so calling this again neither leaks nor replaces it.
    if (spec.font->GetSafeHandle() != nullptr) continue;
    const CString text = m_pOwner != nullptr ? m_pOwner->GetText(spec.key, spec.fallback) : CString(spec.fallback);
    const int height = FontSizeFromText(text);
    // The character width is 55 percent of the height, rounded down: 60 gives 33, 50 gives 27 and
    // 24 gives 13.
    spec.font->CreateFont(height, height * 55 / 100, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET,
                          OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"宋体");
  }
}

void CVisitorVieoDlg::LoadCard() {
  CImageEx card;
  const bool loaded = card.Load(g_strSkinDir + L"signinbg.png");
  m_nCardW = loaded ? card.GetWidth() : 0;
  m_nCardH = loaded ? card.GetHeight() : 0;
  // A card of 600 x 400 lands at (660, 340) on the 1920 x 1080 canvas, with the face at y = 360
  // and the name at y = 550. Without a picture the size is 0 and these points are counted from the
  // canvas centre, so the face and texts still have a place.
  m_nCardX = (kCanvasWidth - m_nCardW) / 2;
  m_nCardY = (kCanvasHeight - m_nCardH) / 2;
  CClientDC screen(this);
  if (m_nCardW > 0 && m_nCardH > 0) {
    m_dcCard.CreateCompatibleDC(&screen);
    m_bmpCard.CreateCompatibleBitmap(&screen, m_nCardW, m_nCardH);
    m_dcCard.SelectObject(&m_bmpCard);
    card.Draw(&m_dcCard, CRect(0, 0, m_nCardW, m_nCardH));
  } else {
    LogVisitor(1, "card picture not loaded", "CVisitorVieoDlg::LoadCard");
  }
  // A clip region is given in device coordinates and does not follow the bitmap, so both regions
  // are built at their canvas positions and DrawOverlay shifts them for other frame sizes.
  m_rgnCard.CreateRoundRectRgn(m_nCardX, m_nCardY, m_nCardX + m_nCardW, m_nCardY + m_nCardH, kCardCorner,
                               kCardCorner);
  m_nFaceX = (m_nCardW - kFaceSize) / 2 + m_nCardX;
  m_nFaceY = m_nCardY + 20;
  m_nNameY = m_nCardY + 210;
  m_dcFace.CreateCompatibleDC(&screen);
  m_bmpFace.CreateCompatibleBitmap(&screen, kFaceSize, kFaceSize);
  m_dcFace.SelectObject(&m_bmpFace);
  m_rgnFace.CreateEllipticRgn(m_nFaceX, m_nFaceY, m_nFaceX + kFaceSize, m_nFaceY + kFaceSize);
}

// Creates the canvas on the first call and returns at once afterwards. The reference must be a
// screen context, since a bitmap made to match a fresh memory context would be monochrome. Callers
// hold m_csDisplay, because DrawFrame uses the same canvas.
void CVisitorVieoDlg::EnsureCanvas(CDC* reference) {
  if (m_dcCompose.GetSafeHdc() != nullptr) return;
  m_dcCompose.CreateCompatibleDC(reference);
  m_bmpCompose.CreateCompatibleBitmap(reference, kCanvasWidth, kCanvasHeight);
  m_dcCompose.SelectObject(&m_bmpCompose);
}

BOOL CVisitorVieoDlg::OnInitDialog() {
  CVideoDlg::OnInitDialog();
  ShowVideoWindow(false);  // nothing to play yet: the canvas shows
  // Whatever the pane's own player shows gets the overlay too.
  if (m_pPlayer != nullptr) m_pPlayer->SetDisplayFinishCallBack(&CVisitorVieoDlg::OnPlayerDisplayFinish, this);
  CreateFonts();
  LoadCard();
  // An empty path draws the default head. This has to follow LoadCard, which creates the face
  // bitmap it is drawn into.
  LoadVisitorPicture(CString());
  {
    win::CritSecLock lock(&m_csDisplay);
    CClientDC screen(this);
    EnsureCanvas(&screen);
  }
  UpdateWaitingText(false);
  // The thread starts last, when the fonts, card and canvas it draws with are in place.
  StartThread();
  return TRUE;
}

void CVisitorVieoDlg::StartThread() {
  // The settings are copied only while the thread is stopped, because it reads m_dbCfg without a
  // lock. New database settings therefore take effect at the next start.
  if (IsRunning()) return;
  m_dbCfg = GetSystemSettings().DbCfg;  // the thread opens its connection from this copy
  Start(kThreadStack);
}

int CVisitorVieoDlg::ShowVideo(const CString& address, int port, const CString& user, const CString& password,
                               int subStream) {
  // The mode changes first, so the screen's thread stops starting new canvas draws before the
  // video window is shown.
  m_nDisplayMode = 1;
  IDoorCamera& door = DoorCamera();
  // Camera sessions are addressed by their address, so the old one is logged out before
  // m_strAddress is overwritten.
  if (!m_strAddress.IsEmpty()) door.Logout(Narrow(m_strAddress));
  m_strAddress = address;
  m_strUser = user;
  m_strPassword = password;
  m_nPort = port;  // the RTSP port is only kept; the SDK does not take it
  m_nStream = subStream != 0 ? 1 : 0;
  const std::string narrowAddress = Narrow(m_strAddress);
  door.Login(narrowAddress, kDoorCameraLoginPort, Narrow(m_strUser), Narrow(m_strPassword));
  // The stream plays in the pane's video window; without one (no window yet) the pane's own.
  HWND video = m_pPlayer != nullptr && m_pPlayer->GetSafeHwnd() != nullptr ? m_pPlayer->GetSafeHwnd() : GetSafeHwnd();
  // A negative result means the stream did not open. It is logged and not returned: the method
  // still returns 0, and the waiting text tells the operator.
  const LONG opened = door.OpenStream(narrowAddress, Narrow(m_strUser), Narrow(m_strPassword), video, m_nStream);
  if (opened < 0) {
    Json::Value extra;
    extra["ret"] = static_cast<Json::Int>(opened);
    LogVisitor(1, "open stream error", "CVisitorVieoDlg::ShowVideo", &extra);
  }
  // A stream that did not open leaves the canvas (title, what it waits for and visitor card on black) in sight.
  ShowVideoWindow(opened >= 0);
  UpdateWaitingText(opened >= 0);
  door.SetDisplayFinishCallBack(narrowAddress, m_nStream, &CVisitorVieoDlg::OnDisplayFinish, this);
  door.SetFullFill(narrowAddress, m_nStream, 1);
  StartThread();
  if (GetSafeHwnd() != nullptr) Invalidate();
  return 0;
}

int CVisitorVieoDlg::SetPicture(const CString& file) {
  IDoorCamera& door = DoorCamera();
  if (!m_strAddress.IsEmpty()) door.CloseStream(Narrow(m_strAddress), 0);
  ShowVideoWindow(false);
  {
    win::CritSecLock lock(&m_csDisplay);
    m_strPicture = file;
    // A fresh image object is made each time, so an empty path or a failed load leaves its width
    // at 0. UpdateWaitingText takes that width as having no background.
    m_background = std::make_unique<CImageEx>();
    if (!file.IsEmpty() && !m_background->Load(file)) {
      Json::Value extra;
      extra["file"] = Narrow(file);
      LogVisitor(2, "background picture not loaded", "CVisitorVieoDlg::SetPicture", &extra);
    }
    if (GetSafeHwnd() != nullptr) {
      CClientDC screen(this);
      // The background context and bitmap are made once and reused for later pictures.
      if (m_dcBackground.GetSafeHdc() == nullptr) {
        m_dcBackground.CreateCompatibleDC(&screen);
        m_bmpBackground.CreateCompatibleBitmap(&screen, kCanvasWidth, kCanvasHeight);
        m_dcBackground.SelectObject(&m_bmpBackground);
      }
      EnsureCanvas(&screen);
      // Black goes in first, so the previous picture does not remain when the new one is missing
      // or partly transparent.
      m_dcBackground.FillSolidRect(0, 0, kCanvasWidth, kCanvasHeight, RGB(0, 0, 0));
      if (m_background->GetWidth() > 0) m_background->Draw(&m_dcBackground, CRect(0, 0, kCanvasWidth, kCanvasHeight));
    }
  }
  // The mode changes after the new background is complete, so the thread does not draw the old
  // picture in between.
  m_nDisplayMode = 0;
  if (!m_strAddress.IsEmpty()) {
    door.Logout(Narrow(m_strAddress));
    // An empty address stands for having no camera session, which keeps ReleaseVideo and the next
    // ShowVideo from logging out a second time.
    m_strAddress.Empty();
  }
  UpdateWaitingText(false);
  StartThread();
  if (GetSafeHwnd() != nullptr) Invalidate();
  return 0;
}

int CVisitorVieoDlg::SetTexts(const CString& title, const CString& message, const CString& vipMessage) {
  {
    win::CritSecLock lock(&m_csDisplay);
    m_strTitle = title;
    m_strMessage = message;
    m_strVipMessage = vipMessage;
  }
  if (GetSafeHwnd() != nullptr) Invalidate();
  return 0;
}

// Chooses the text for a screen that would otherwise be black: in video mode without an open
// stream it speaks of the camera, and in picture mode without a loaded picture it speaks of
// visitors. In the other cases the text becomes empty. The owner is asked before the lock is
// taken, so drawing does not wait for it.
void CVisitorVieoDlg::UpdateWaitingText(bool streamOpen) {
  CString waiting;
  if (m_pOwner != nullptr && m_nDisplayMode.load() == 1 && !streamOpen) {
    waiting = m_strAddress.IsEmpty()
                  ? m_pOwner->GetText("VISITOR_WAIT_NOCAMERA", L"未设置门口摄像机，等待访客…")
                  : FillText(m_pOwner->GetText("VISITOR_WAIT_CAMERA", L"等待门口摄像机 %s 的画面…"), {m_strAddress});
  } else if (m_pOwner != nullptr && m_nDisplayMode.load() != 1 &&
             (m_background == nullptr || m_background->GetWidth() == 0)) {
    waiting = m_pOwner->GetText("VISITOR_WAIT_VISITORS", L"等待访客…");
  }
  {
    win::CritSecLock lock(&m_csDisplay);
    m_strWaiting = waiting;
  }
  if (GetSafeHwnd() != nullptr) Invalidate();
}

CString CVisitorVieoDlg::WaitingText() {
  win::CritSecLock lock(&m_csDisplay);
  return m_strWaiting;
}

BOOL CVisitorVieoDlg::PreTranslateMessage(MSG* msg) {
  // Esc is swallowed even when the screen is not full size, because dialog handling would
  // otherwise turn it into a cancel command.
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) {
    if (m_pOwner != nullptr && m_pOwner->IsFullScreen() != 0) m_pOwner->SetFullScreen(0);
    return TRUE;
  }
  return CVideoDlg::PreTranslateMessage(msg);
}

void CVisitorVieoDlg::ShowVideoWindow(bool show) {
  if (m_pPlayer == nullptr || m_pPlayer->GetSafeHwnd() == nullptr) return;
  m_pPlayer->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

bool CVisitorVieoDlg::VideoWindowShown() const {
  // The style bit gives the player's own state. IsWindowVisible would also report false when a
  // parent window is hidden.
  return m_pPlayer != nullptr && m_pPlayer->GetSafeHwnd() != nullptr && (m_pPlayer->GetStyle() & WS_VISIBLE) != 0;
}

// The video window keeps its one-pixel inset whatever the size, full screen included.
void CVisitorVieoDlg::OnSize(UINT type, int cx, int cy) {
  CVideoDlg::OnSize(type, cx, cy);
  // Minimising reports a size of 0 x 0; the test keeps the inset from producing an empty or
  // negative size.
  if (m_pPlayer != nullptr && m_pPlayer->GetSafeHwnd() != nullptr && cx > 2 && cy > 2) {
    m_pPlayer->MoveWindow(1, 1, cx - 2, cy - 2, TRUE);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Drawing (window thread, the screen's thread, the SDK's drawing thread).

void CVisitorVieoDlg::LoadVisitorPicture(const CString& path) {
  CImageEx face;
  const CString head = g_strSkinDir + L"aiface/head.png";
  // A missing, unreadable or empty picture falls back to the default head. Files are read before
  // the lock is taken, so a slow disk does not hold up drawing.
  if (path.IsEmpty() || !face.Load(path) || face.GetWidth() == 0) face.Load(head);
  win::CritSecLock lock(&m_csDisplay);
  if (m_dcFace.GetSafeHdc() != nullptr) {
    // White covers the previous visitor's face, which could otherwise show through a transparent
    // picture.
    m_dcFace.FillSolidRect(0, 0, kFaceSize, kFaceSize, RGB(255, 255, 255));
    face.Draw(&m_dcFace, CRect(0, 0, kFaceSize, kFaceSize));
  }
}

// The title is measured in its font. Its line starts half a line below the top edge, so no scaling of the
// surface brings its tallest glyphs to the edge; a title wider than the surface less its margins (a long text, a
// longer translation, a small video frame) is drawn in a font made smaller in proportion rather than cut.
void CVisitorVieoDlg::DrawTitle(CDC* dc, int width) {
  if (m_strTitle.IsEmpty() || m_fontTitle.GetSafeHandle() == nullptr) return;
  CFont* oldFont = dc->SelectObject(&m_fontTitle);
  const int margin = width / kTitleSideMarginDivisor;
  const int room = width - 2 * margin;
  const CSize extent = dc->GetTextExtent(m_strTitle);
  CFont narrower;
  if (room > 0 && extent.cx > room) {
    LOGFONT font{};
    m_fontTitle.GetLogFont(&font);
    // On a surface 1920 wide the margin is 48 and the room 1824. A title measuring 3648 is twice
    // too wide, so a font of 60 x 33 becomes 30 x 16. The product is formed in 64 bits so that it
    // cannot overflow, and the height stays at least 1 because 0 would select a default height.
    font.lfHeight = std::max<LONG>(1, static_cast<LONG>(static_cast<long long>(font.lfHeight) * room / extent.cx));
    font.lfWidth = static_cast<LONG>(static_cast<long long>(font.lfWidth) * room / extent.cx);
    if (narrower.CreateFontIndirect(&font)) dc->SelectObject(&narrower);
  }
  TEXTMETRIC metrics{};
  dc->GetTextMetrics(&metrics);
  const int top = metrics.tmHeight / 2;
  CRect band(margin, top, width - margin, top + metrics.tmHeight);
  dc->SetTextColor(RGB(255, 0, 0));
  dc->DrawText(m_strTitle, &band, DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
  // The old font goes back before narrower is destroyed at the end of the method, since a font
  // must not be deleted while it is selected.
  dc->SelectObject(oldFont);
}

// The card is laid out on the 1920 x 1080 canvas; a video frame of another size gets it centred on the frame
// (same size, moved by half the difference), so a smaller stream shows the whole card rather than a corner.
// Called under m_csDisplay (the card and face regions are moved there and back).
void CVisitorVieoDlg::DrawOverlay(CDC* dc, int width, int height) {
  const int oldMode = dc->SetBkMode(TRANSPARENT);
  dc->SetStretchBltMode(HALFTONE);
  DrawTitle(dc, width);
  CRect whole(0, 0, width, height);
  CFont* oldFont = nullptr;
  // m_nVip holds three states: negative means no card, 0 an ordinary visitor, and other values a
  // VIP, who gets the VIP message below.
  if (m_nVip < 0) {
    // Nothing in sight but black: the screen says what it waits for, in the middle.
    if (!m_strWaiting.IsEmpty()) {
      oldFont = dc->SelectObject(&m_fontMessage);
      dc->SetTextColor(RGB(255, 255, 255));
      dc->DrawText(m_strWaiting, &whole, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      dc->SelectObject(oldFont);
    }
    dc->SetBkMode(oldMode);
    return;
  }
  // For a frame of 1280 x 720 the shift is (-320, -180), so a 600 x 400 card moves from (660, 340)
  // to (340, 160) and is centred on the frame.
  const int dx = (width - kCanvasWidth) / 2;
  const int dy = (height - kCanvasHeight) / 2;
  const int cardX = m_nCardX + dx, cardY = m_nCardY + dy;
  if (m_dcCard.GetSafeHdc() != nullptr) {
    m_rgnCard.OffsetRgn(dx, dy);
    // The clip region gives the rectangular bitmap its rounded corners. It is removed right after
    // the copy, or it would cut off the face and the texts.
    dc->SelectClipRgn(&m_rgnCard);
    dc->BitBlt(cardX, cardY, m_nCardW, m_nCardH, &m_dcCard, 0, 0, SRCCOPY);
    dc->SelectClipRgn(nullptr);
    m_rgnCard.OffsetRgn(-dx, -dy);
  }
  if (m_dcFace.GetSafeHdc() != nullptr) {
    m_rgnFace.OffsetRgn(dx, dy);
    dc->SelectClipRgn(&m_rgnFace);
    dc->BitBlt(m_nFaceX + dx, m_nFaceY + dy, kFaceSize, kFaceSize, &m_dcFace, 0, 0, SRCCOPY);
    dc->SelectClipRgn(nullptr);
    m_rgnFace.OffsetRgn(-dx, -dy);
  }
  oldFont = dc->SelectObject(&m_fontSmall);
  dc->SetTextColor(RGB(255, 255, 255));
  CRect nameBand(cardX, m_nNameY + dy, cardX + m_nCardW, m_nNameY + dy + kNameBandHeight);
  dc->DrawText(m_strName, &nameBand, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  dc->SelectObject(&m_fontMessage);
  dc->SetTextColor(RGB(0, 0, 255));
  // The message band is 80 high, from 75 above the card's lower edge to 5 below it, and the text
  // is centred in it.
  CRect band(cardX, cardY + m_nCardH - 75, cardX + m_nCardW, cardY + m_nCardH + 5);
  dc->DrawText(m_nVip != 0 ? m_strVipMessage : m_strMessage, &band, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  dc->SelectObject(oldFont);
  dc->SetBkMode(oldMode);
}

void CVisitorVieoDlg::DrawClock(CDC* dc) {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  wchar_t text[32];
  std::swprintf(text, 32, L"%04d-%02d-%02d %02d:%02d:%02d", now.wYear, now.wMonth, now.wDay, now.wHour,
                now.wMinute, now.wSecond);
  CFont* oldFont = dc->SelectObject(&m_fontSmall);
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(m_clockColor);
  // The band is given in canvas coordinates, so the clock belongs on the canvas and not on a video
  // frame. Its text ends at x = 1880, 40 short of the right edge.
  CRect band(0, 1030, 1880, 1080);
  dc->DrawText(text, &band, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
  dc->SelectObject(oldFont);
}

// Composes the whole picture off screen and copies it to the target in one stretch, which avoids
// flicker from the separate layers. The lock is held throughout, because the window thread and the
// screen's thread both draw through the same canvas. A null target still updates the canvas.
BOOL CVisitorVieoDlg::DrawFrame(CDC* target) {
  win::CritSecLock lock(&m_csDisplay);
  if (m_dcCompose.GetSafeHdc() == nullptr) return TRUE;
  m_dcCompose.FillSolidRect(0, 0, kCanvasWidth, kCanvasHeight, RGB(0, 0, 0));
  const bool picture = m_nDisplayMode.load() == 0;
  if (picture && m_dcBackground.GetSafeHdc() != nullptr) {
    m_dcCompose.BitBlt(0, 0, kCanvasWidth, kCanvasHeight, &m_dcBackground, 0, 0, SRCCOPY);
  }
  DrawOverlay(&m_dcCompose, kCanvasWidth, kCanvasHeight);
  if (picture) DrawClock(&m_dcCompose);
  if (target == nullptr || GetSafeHwnd() == nullptr) return TRUE;
  CRect client;
  GetClientRect(&client);
  target->SetStretchBltMode(HALFTONE);
  // Width and height are scaled separately, so a client area that is not 16:9 shows the picture
  // stretched.
  target->StretchBlt(0, 0, client.Width(), client.Height(), &m_dcCompose, 0, 0, kCanvasWidth, kCanvasHeight, SRCCOPY);
  return TRUE;
}

void CVisitorVieoDlg::OnDisplayFinish(void* context, HDC dc, int width, int height) {
  auto* screen = static_cast<CVisitorVieoDlg*>(context);
  if (screen == nullptr || dc == nullptr) return;
  CDC frame;
  frame.Attach(dc);
  {
    win::CritSecLock lock(&screen->m_csDisplay);
    screen->DrawOverlay(&frame, width, height);
  }
  // The context belongs to the caller. Without Detach the destructor of frame would delete it.
  frame.Detach();
}

void CVisitorVieoDlg::OnPlayerDisplayFinish(void*, HDC dc, LONG width, LONG height, void* context) {
  OnDisplayFinish(context, dc, static_cast<int>(width), static_cast<int>(height));
}

void CVisitorVieoDlg::OnPaint() {
  CPaintDC dc(this);
  DrawFrame(&dc);
}

// Paints the full picture already while erasing and returns TRUE, so Windows does not fill the
// background itself.
BOOL CVisitorVieoDlg::OnEraseBkgnd(CDC* dc) {
  if (dc == nullptr) return TRUE;
  CRect client;
  GetClientRect(&client);
  dc->FillSolidRect(&client, RGB(0, 0, 0));
  DrawFrame(dc);
  return TRUE;
}

void CVisitorVieoDlg::OnLButtonDblClk(UINT flags, CPoint point) {
  if (m_pOwner != nullptr) m_pOwner->SetFullScreen(m_pOwner->IsFullScreen() != 0 ? 0 : 1);
  CVideoDlg::OnLButtonDblClk(flags, point);
}

// ---------------------------------------------------------------------------------------------------------------
// Visitors (PushVisitor on the worker, the rest on the screen's thread).

int CVisitorVieoDlg::PushVisitor(_CAPTURE_RECORD* capture) {
  // The cheap refusals come first, so the owner is asked only about a capture with a recognised
  // user while the thread runs.
  if (!IsRunning()) return VISITOR_NOT_RUNNING;
  if (capture == nullptr || capture->HasUser == 0) return VISITOR_NO_FACE;
  if (m_pOwner == nullptr) return VISITOR_NOT_LISTED;
  // Room first: a visitor the queue cannot take is neither welcomed nor marked as arrived. The capture worker is
  // the only producer, so room found here is still there when the record is queued below.
  _CAPTURE_RECORD* record = nullptr;
  bool full = false;
  {
    win::CritSecLock lock(&m_csQueue);
    full = m_queue.size() >= kMaxQueued;
    if (!full && !m_pool.empty()) {
      record = m_pool.front();
      m_pool.pop_front();
    }
  }
  if (full) {
    const std::wstring userId(capture->UserId.GetString(), static_cast<size_t>(capture->UserId.GetLength()));
    // With a full queue the owner is only asked whether the visitor is listed, which separates a
    // stranger from a listed visitor who was dropped. OnVisitorArrived is not called for either.
    if (!m_pOwner->IsListedVisitor(userId)) return VISITOR_NOT_LISTED;
    Json::Value extra;
    extra["user"] = Narrow(capture->UserId);
    LogVisitor(1, "visitor queue full, capture dropped", "CVisitorVieoDlg::PushVisitor", &extra);
    return VISITOR_QUEUE_FULL;
  }
  if (!m_pOwner->OnVisitorArrived(capture)) {
    if (record != nullptr) {
      win::CritSecLock lock(&m_csQueue);
      // The record taken from the pool goes back when the owner refuses the visitor; otherwise
      // neither list would hold it and it would leak.
      m_pool.push_front(record);
    }
    return VISITOR_NOT_LISTED;
  }
  // The queue gets its own copy, so the capture stays the caller's. A new record is allocated only
  // when the pool had none to reuse.
  if (record == nullptr) record = new _CAPTURE_RECORD();
  *record = *capture;
  win::CritSecLock lock(&m_csQueue);
  m_queue.push_back(record);
  return VISITOR_QUEUED;
}

// The longer the queue, the sooner a shown card gives way. One waiting visitor lets it stand for
// just over 1000 ms, 6 for over 500, 11 for over 300 and 16 for over 200, while 31 replace it on
// the next pass. With no card shown, a waiting visitor is due at once.
bool CVisitorVieoDlg::NextDue(bool shown, DWORD elapsed, size_t waiting) {
  if (waiting < 1) return false;
  if (!shown) return true;
  return elapsed > 1000 || (waiting > 5 && elapsed > 500) || (waiting > 10 && elapsed > 300) ||
         (waiting > 15 && elapsed > 200) || waiting > 30;
}

int CVisitorVieoDlg::Step(DWORD now) {
  // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x00000100 it
  // gives 512 ms.
  const DWORD elapsed = now - m_dwLastSwitch;
  bool shown = false;
  {
    win::CritSecLock lock(&m_csDisplay);
    // An expired card is hidden even when nobody is waiting. It then counts as not shown, so the
    // next visitor appears without further delay.
    if (elapsed > static_cast<DWORD>(kCardMs)) m_nVip = -1;
    shown = m_nVip >= 0;
  }
  _CAPTURE_RECORD* record = nullptr;
  {
    win::CritSecLock lock(&m_csQueue);
    if (!NextDue(shown, elapsed, m_queue.size())) return 0;
    record = m_queue.front();
    m_queue.pop_front();
  }
  m_dwLastSwitch = now;
  // The face is ready before m_nVip brings up a hidden card, so the card does not appear with the
  // last visitor's picture.
  LoadVisitorPicture(record->ImagePath);
  {
    win::CritSecLock lock(&m_csDisplay);
    m_strName = record->UserName;
    m_nVip = record->IsVip;
  }
  RecordVisit(*record);
  win::CritSecLock lock(&m_csQueue);
  // The record returns to the pool only after RecordVisit has read it, since PushVisitor may
  // overwrite a pooled record at once.
  m_pool.push_back(record);
  return 1;
}

void CVisitorVieoDlg::RecordVisit(const _CAPTURE_RECORD& record) {
  const std::string idText = Narrow(record.UserId);
  int64_t userId = 0;
  const auto [end, error] = std::from_chars(idText.data(), idText.data() + idText.size(), userId);
  // The whole ID must parse as a number: "42" is recorded, while "42a" and an empty ID are logged
  // and skipped. The card is shown in either case.
  if (idText.empty() || error != std::errc() || end != idText.data() + idText.size()) {
    Json::Value extra;
    extra["id"] = idText;
    LogVisitor(2, "skipped an id that is not a number", "CVisitorVieoDlg::RecordVisit", &extra);
    return;
  }
  // The connection opens with the first visit and stays open for later ones. If it fails, this
  // visit is not stored, and the next visitor causes another attempt.
  if (!m_db.IsOpen() && !m_db.Open(m_dbCfg.DbHost.c_str(), m_dbCfg.DbScheme.c_str(), m_dbCfg.DbUser.c_str(),
                                   m_dbCfg.DbPass.c_str(), m_dbCfg.DbPort)) {
    LogVisitor(1, "visit not recorded: no database", "CVisitorVieoDlg::RecordVisit");
    return;
  }
  for (const std::string& statement : VisitorSightingStatements(userId, record.AddTM, record.Device.name)) {
    int64_t value = 0;
    m_db.ExecSql(statement, value);
  }
}

int CVisitorVieoDlg::Thread() {
  m_dwLastSwitch = 0;
  while (IsRunning()) {
    // The wait comes before the work, so a stop requested while waiting leaves the loop without
    // one more draw or visitor.
    if (m_pPacer->WaitPass(*this) == 0) break;
    const DWORD now = m_pPacer->Now();
    // Out of sight (another page shown) nothing is drawn: showing the page paints the screen again.
    if (m_nDisplayMode.load() == 0 && GetSafeHwnd() != nullptr && ::IsWindowVisible(GetSafeHwnd())) {
      CDC* dc = GetDC();
      if (dc != nullptr) {
        DrawFrame(dc);
        ReleaseDC(dc);
      }
    }
    // Step runs in both modes and also when the page is out of sight, so the queue keeps emptying
    // and visits are still recorded.
    Step(now);
  }
  // The connection is closed on the thread that opened it, after the last visit has been written.
  m_db.Close();
  return 0;
}

size_t CVisitorVieoDlg::DropQueued() {
  win::CritSecLock lock(&m_csQueue);
  // The count is taken before splice, which moves all queued records to the pool without copying
  // or freeing them and leaves the queue empty.
  const size_t count = m_queue.size();
  m_pool.splice(m_pool.end(), m_queue);
  return count;
}

int CVisitorVieoDlg::ShownVip() {
  win::CritSecLock lock(&m_csDisplay);
  return m_nVip;
}

CString CVisitorVieoDlg::ShownName() {
  win::CritSecLock lock(&m_csDisplay);
  return m_strName;
}

size_t CVisitorVieoDlg::QueuedCount() {
  win::CritSecLock lock(&m_csQueue);
  return m_queue.size();
}

size_t CVisitorVieoDlg::PooledCount() {
  win::CritSecLock lock(&m_csQueue);
  return m_pool.size();
}

// ---------------------------------------------------------------------------------------------------------------
// Shutdown.

void CVisitorVieoDlg::ReleaseVideo() {
  Kill(0);
  if (!m_strAddress.IsEmpty()) {
    IDoorCamera& door = DoorCamera();
    door.CloseStream(Narrow(m_strAddress), 0);
    door.Logout(Narrow(m_strAddress));
    // Clearing the address lets this method run again without closing and logging out the same
    // camera twice.
    m_strAddress.Empty();
  }
  Kill(-1);
  {
    // The video callbacks can still be drawing on another thread, so shared display state is
    // changed under the lock here too.
    win::CritSecLock lock(&m_csDisplay);
    m_background.reset();
  }
  if (GetSafeHwnd() != nullptr) CVideoDlg::ReleaseVideo();
}
