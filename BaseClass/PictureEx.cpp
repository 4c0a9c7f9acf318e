/*
 * Decodes a picture into one still image or a list of frames, draws it on a memory surface and
 * copies that surface to the window. Loading a block drops the old picture, decodes the new one
 * and ends in PrepareSurface, without which Draw does nothing. Draw renders a still picture at
 * once, but starts the worker for two or more frames. The worker draws on the surface and the
 * window thread paints from it, both under m_pSurfaceLock. The frame list has no lock, so the
 * methods that replace or empty it stop the worker first.
 */
#include "BaseClass/PictureEx.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "BaseClass/GifStream.h"
#include "core/Globals.h"
#include "BaseClass/ImageEx.h"
#include "core/LockPtr.h"
#include "platform/ui/dc.h"
#include "platform/win/path.h"
#include "platform/win/time.h"

std::vector<_GIF_FRAME> g_GifFrames;

namespace {

// Posted by the worker: the surface changed / the time-out asks the control to hide.
constexpr UINT WM_PICTUREEX_REPAINT = WM_APP + 0x3A10;
constexpr UINT WM_PICTUREEX_HIDE = WM_APP + 0x3A11;
constexpr int kWorkerStackBytes = 64000;
constexpr int kWaitStepMs = 10;

bool ReadWholeFile(const wchar_t* fileName, std::string* bytes) {
  std::ifstream file(win::ToNativePath(fileName), std::ios::binary);
  if (!file) return false;
  bytes->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad();
}

// Returns a picture with one reference that the caller must release, or null. With freeWithStream
// the block belongs to the stream and goes when the stream is released here, so the caller must
// not free it afterwards.
IPicture* DecodePicture(HGLOBAL block, BOOL freeWithStream) {
  LPSTREAM stream = nullptr;
  if (FAILED(CreateStreamOnHGlobal(block, freeWithStream, &stream)) || stream == nullptr) return nullptr;
  IPicture* picture = nullptr;
  const HRESULT result = OleLoadPicture(stream, 0, FALSE, IID_IPicture, reinterpret_cast<LPVOID*>(&picture));
  stream->Release();
  return SUCCEEDED(result) ? picture : nullptr;
}

}  // namespace

IMPLEMENT_DYNAMIC(CPictureEx, CStatic)

BEGIN_MESSAGE_MAP(CPictureEx, CStatic)
  ON_WM_PAINT()
  ON_WM_DESTROY()
  ON_MESSAGE(WM_PICTUREEX_REPAINT, OnWorkerRepaint)
  ON_MESSAGE(WM_PICTUREEX_HIDE, OnWorkerHide)
END_MESSAGE_MAP()

CPictureEx::CPictureEx() { m_pSurfaceLock = NewLockPtr(); }

CPictureEx::~CPictureEx() {
  FreePicture();
  // The lock goes last because FreePicture still enters it.
  FreeLockPtr(m_pSurfaceLock);
}

int CPictureEx::FrameDisplayMs(uint32_t delay) {
  // A frame without a graphic control extension has no delay of its own: it shows for the minimum time.
  if (delay == kGifNoDelay || delay <= 4) return kMinFrameMs;
  // Hundredths of a second become milliseconds: a delay of 10 gives 100 ms, and 5 gives exactly
  // the 50 ms minimum. Anything from 0 to 4 would fall below it and was raised above.
  return static_cast<int>(delay) * 10;
}

// ---------------------------------------------------------------------------------------------------------------
// Loading.

int CPictureEx::Load(const wchar_t* fileName) {
  if (fileName == nullptr) return 0;
  // The comparison is by name only, so a file changed on disk is not read again until FreePicture
  // has emptied the name.
  if (!m_strFileName.IsEmpty() && m_strFileName == fileName) return 1;
  std::string bytes;
  // An unreadable or empty file returns before the old picture is dropped, so the control goes on
  // showing that one.
  if (!ReadWholeFile(fileName, &bytes) || bytes.empty()) return 0;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (block == nullptr) return 0;
  void* target = GlobalLock(block);
  std::memcpy(target, bytes.data(), bytes.size());
  GlobalUnlock(block);
  const int result = Load(block, static_cast<DWORD>(bytes.size()));
  // The block can go whatever the result: a still picture is decoded without giving the block to
  // its stream, and each animation frame has a block of its own.
  GlobalFree(block);
  // Only a picture that loaded counts as loaded: a failed file is tried again next time.
  if (result != 0) m_strFileName = fileName;
  return result;
}

int CPictureEx::Load(HGLOBAL block, DWORD size) {
  FreePicture();
  const auto* data = static_cast<const uint8_t*>(GlobalLock(block));
  if (data == nullptr) return 0;
  // Points into the locked block, so it is cleared together with every unlock below; a movable
  // block's address does not hold after that.
  m_pRawData = data;
  m_nDataSize = static_cast<int>(size);
  if (!IsGifData(data, size)) {
    GlobalUnlock(block);
    m_pRawData = nullptr;
    return LoadSinglePicture(block, false);
  }
  m_nIsGif = 1;
  GIF_LAYOUT layout;
  if (!ParseGifLayout(data, size, &layout)) {
    GlobalUnlock(block);
    m_pRawData = nullptr;
    return 0;
  }
  m_nPictureWidth = layout.width;
  m_nPictureHeight = layout.height;
  m_nGlobalColorTableSize = layout.globalTableBytes;
  // Without a global colour table the background stays the white that FreePicture set.
  if (layout.globalTableBytes > 0) m_clrBackground = layout.background;
  m_nCurrentOffset = static_cast<int>(layout.headerBytes);
  if (layout.frames.empty()) {
    GlobalUnlock(block);
    m_pRawData = nullptr;
    return 0;
  }
  // A GIF with one frame needs no worker: the whole block is decoded as a still picture, and
  // m_frames stays empty.
  if (layout.frames.size() == 1) {
    GlobalUnlock(block);
    m_pRawData = nullptr;
    return LoadSinglePicture(block, true);
  }
  for (const GIF_FRAME_SPAN& span : layout.frames) {
    // OleLoadPicture yields a single picture, so each frame is rebuilt as a small GIF of its own.
    // Its place, delay and disposal are kept beside it from the span, for the worker to apply.
    const std::string gif = BuildFrameGif(data, layout, span);
    HGLOBAL frameBlock = GlobalAlloc(GMEM_FIXED, gif.size());
    if (frameBlock == nullptr) continue;
    std::memcpy(GlobalLock(frameBlock), gif.data(), gif.size());
    GlobalUnlock(frameBlock);
    IPicture* picture = DecodePicture(frameBlock, TRUE);  // the stream frees the block
    if (picture == nullptr) continue;                      // a frame that does not decode is left out
    _GIF_FRAME frame;
    frame.m_pPicture = picture;
    frame.m_nFrameWidth = span.width;
    frame.m_nFrameHeight = span.height;
    frame.m_nFrameLeft = span.left;
    frame.m_nFrameTop = span.top;
    frame.m_nDelay = span.delay;
    frame.m_nDisposal = span.disposal;
    frame.m_bTransparent = span.transparent;
    frame.m_clrBackground = m_clrBackground;
    frame.m_nPictureWidth = m_nPictureWidth;
    frame.m_nPictureHeight = m_nPictureHeight;
    m_frames.push_back(frame);
  }
  GlobalUnlock(block);
  m_pRawData = nullptr;
  if (m_frames.empty()) return 0;
  // From here FreePicture releases the frame pictures; with shared frames the flag stays 0.
  m_nOwnsFrames = 1;
  return PrepareSurface(m_nPictureWidth, m_nPictureHeight);
}

int CPictureEx::LoadSinglePicture(HGLOBAL block, bool isGif) {
  m_pPicture = DecodePicture(block, FALSE);
  if (m_pPicture == nullptr) return 0;
  // A GIF already has its pixel size from the layout; for other formats the picture reports
  // HIMETRIC units, which need converting.
  if (!isGif) {
    OLE_XSIZE_HIMETRIC width = 0;
    OLE_YSIZE_HIMETRIC height = 0;
    m_pPicture->get_Width(&width);
    m_pPicture->get_Height(&height);
    m_nPictureWidth = ui::HimetricToPixels(width);
    m_nPictureHeight = ui::HimetricToPixels(height);
  }
  return PrepareSurface(m_nPictureWidth, m_nPictureHeight);
}

int CPictureEx::SetImage(int timeoutMs, const CString& stillPicture) {
  FreePicture();
  m_strStillPicture = stillPicture;
  // Must follow FreePicture, which resets the time-out to -1.
  m_nTimeoutMs = timeoutMs;
  m_frames = g_GifFrames;  // shared pictures: this control never releases them
  m_nOwnsFrames = 0;
  m_nIsGif = m_frames.empty() ? 0 : 1;
  if (m_frames.empty()) return 0;
  // The display size follows the animation, because the worker's first fill and the centring of
  // the still picture use it.
  m_nPictureWidth = m_nDisplayWidth = m_frames.front().m_nPictureWidth;
  m_nPictureHeight = m_nDisplayHeight = m_frames.front().m_nPictureHeight;
  m_clrBackground = m_frames.front().m_clrBackground;
  return PrepareSurface(m_nPictureWidth, m_nPictureHeight);
}

std::vector<_GIF_FRAME> CPictureEx::TakeFrames() {
  // The worker indexes m_frames, so it has to stop before the list is emptied. After the swap,
  // releasing the pictures is up to whoever holds the returned list.
  Kill(-1);
  std::vector<_GIF_FRAME> frames;
  frames.swap(m_frames);
  m_nOwnsFrames = 0;
  return frames;
}

// ---------------------------------------------------------------------------------------------------------------
// The drawing surface.

int CPictureEx::PrepareSurface(int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  // Fits the window to the picture. The control may also have no window yet; the surface is then
  // made without a window DC.
  if (m_hWnd != nullptr) SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOREDRAW | SWP_NOZORDER);
  CLockPtrGuard guard(m_pSurfaceLock);
  CClientDC* windowDc = m_hWnd != nullptr ? new CClientDC(this) : nullptr;
  const bool created = m_memDC.CreateCompatibleDC(windowDc) != FALSE &&
                       m_memBitmap.CreateCompatibleBitmap(windowDc != nullptr ? windowDc : &m_memDC, width, height) != FALSE;
  delete windowDc;
  if (!created) {
    // Removes whichever half was created. m_nReady is still 0, so painting and Draw skip the
    // surface.
    DeleteSurfaces();
    return 0;
  }
  m_pOldMemBitmap = m_memDC.SelectObject(&m_memBitmap);
  if (!m_frames.empty()) {
    FillArea(m_nDisplayWidth, m_nDisplayHeight, m_clrBackdrop);
    const _GIF_FRAME& first = m_frames.front();
    // Only a first frame with disposal 3 is drawn in advance; otherwise an animation's surface
    // shows just the backdrop until the worker runs.
    if (first.m_pPicture != nullptr && first.m_nDisposal == 3) {
      RenderPicture(first.m_pPicture, first.m_nFrameLeft, first.m_nFrameTop, first.m_nFrameWidth,
                    first.m_nFrameHeight);
    }
  }
  m_nReady = 1;
  return 1;
}

void CPictureEx::DeleteSurfaces() {
  if (m_memDC.GetSafeHdc() != nullptr) {
    // GDI does not delete a bitmap that is still selected into a DC, so the original one is put
    // back first.
    if (m_pOldMemBitmap != nullptr) m_memDC.SelectObject(m_pOldMemBitmap);
    m_memDC.DeleteDC();
  }
  m_pOldMemBitmap = nullptr;
  m_memBitmap.DeleteObject();
  // Still set when the worker stopped between saving a background and restoring it.
  if (m_pSavedDC != nullptr) {
    m_pSavedDC->SelectObject(m_pOldSavedBitmap);
    delete m_pSavedDC;
    m_pSavedDC = nullptr;
  }
  delete m_pSavedBitmap;
  m_pSavedBitmap = nullptr;
  m_pOldSavedBitmap = nullptr;
}

bool CPictureEx::RenderPicture(IPicture* picture, int x, int y, int width, int height) {
  OLE_XSIZE_HIMETRIC hmWidth = 0;
  OLE_YSIZE_HIMETRIC hmHeight = 0;
  picture->get_Width(&hmWidth);
  picture->get_Height(&hmHeight);
  // HIMETRIC source coordinates run upwards from the bottom, so the source starts at hmHeight and
  // has a negative height; otherwise the picture would come out upside down.
  return SUCCEEDED(picture->Render(m_memDC.GetSafeHdc(), x, y, width, height, 0, hmHeight, hmWidth, -hmHeight,
                                   nullptr));
}

void CPictureEx::FillArea(int width, int height, COLORREF color) { m_memDC.FillSolidRect(0, 0, width, height, color); }

void CPictureEx::FillFrameRect(const _GIF_FRAME& frame, COLORREF color) {
  m_memDC.FillSolidRect(frame.m_nFrameLeft, frame.m_nFrameTop, frame.m_nFrameWidth, frame.m_nFrameHeight, color);
}

// Copies the surface under a frame with disposal 3. It has to run before that frame is rendered,
// and each call needs a RestoreSavedBackground or DeleteSurfaces before the next, since it
// overwrites the saved pointers.
void CPictureEx::SaveBackgroundUnder(const _GIF_FRAME& frame) {
  m_pSavedDC = new CDC;
  m_pSavedDC->CreateCompatibleDC(&m_memDC);
  m_pSavedBitmap = new CBitmap;
  m_pSavedBitmap->CreateCompatibleBitmap(&m_memDC, frame.m_nFrameWidth, frame.m_nFrameHeight);
  m_pOldSavedBitmap = m_pSavedDC->SelectObject(m_pSavedBitmap);
  m_pSavedDC->BitBlt(0, 0, frame.m_nFrameWidth, frame.m_nFrameHeight, &m_memDC, frame.m_nFrameLeft,
                     frame.m_nFrameTop, SRCCOPY);
}

void CPictureEx::RestoreSavedBackground(const _GIF_FRAME& frame) {
  // Nothing is saved before the first run has drawn such a frame, though UndoDisposal may already
  // ask for a restore.
  if (m_pSavedDC == nullptr) return;
  m_memDC.BitBlt(frame.m_nFrameLeft, frame.m_nFrameTop, frame.m_nFrameWidth, frame.m_nFrameHeight, m_pSavedDC, 0, 0,
                 SRCCOPY);
  m_pSavedDC->SelectObject(m_pOldSavedBitmap);
  delete m_pSavedDC;
  m_pSavedDC = nullptr;
  delete m_pSavedBitmap;
  m_pSavedBitmap = nullptr;
  m_pOldSavedBitmap = nullptr;
}

COLORREF CPictureEx::GetSurfacePixel(int x, int y) {
  CLockPtrGuard guard(m_pSurfaceLock);
  if (!m_nReady) return CLR_INVALID;
  return m_memDC.GetPixel(x, y);
}

void CPictureEx::ClearBackground() {
  if (!m_nReady) return;
  CLockPtrGuard guard(m_pSurfaceLock);
  // From now on opaque frames with disposal 2 and the clearing after the last frame use the
  // backdrop colour too.
  m_clrBackground = m_clrBackdrop;
  FillArea(m_nPictureWidth, m_nPictureHeight, m_clrBackdrop);
}

void CPictureEx::SetBackdropColor(COLORREF color) {
  CLockPtrGuard guard(m_pSurfaceLock);
  // Changes only the colour; what is already on the surface stays until the next fill.
  m_clrBackdrop = color;
}

void CPictureEx::FreePicture() {
  Kill(-1);  // the worker reads everything below
  m_nTimeoutMs = -1;
  if (m_pPicture != nullptr) {
    m_pPicture->Release();
    m_pPicture = nullptr;
  }
  // Shared frames from SetImage are only dropped from the list, because other controls may still
  // draw the same pictures.
  if (m_nOwnsFrames) {
    for (_GIF_FRAME& frame : m_frames) {
      if (frame.m_pPicture != nullptr) frame.m_pPicture->Release();
    }
  }
  m_frames.clear();
  m_nOwnsFrames = 0;
  {
    CLockPtrGuard guard(m_pSurfaceLock);
    DeleteSurfaces();
    // Cleared under the same lock as the deletion, so OnPaint never copies from a surface that is
    // gone.
    m_nReady = 0;
  }
  m_pRawData = nullptr;
  m_nDataSize = 0;
  m_nGlobalColorTableSize = 0;
  m_nCurrentFrame = 0;
  m_nCurrentOffset = 0;
  m_nIsGif = 0;
  m_nPictureWidth = 0;
  m_nPictureHeight = 0;
  m_clrBackground = RGB(255, 255, 255);
  m_strFileName.Empty();
}

// ---------------------------------------------------------------------------------------------------------------
// Drawing and animating.

void CPictureEx::RequestRepaint() {
  // Posted rather than sent: the worker goes on at once and never waits for the window thread,
  // which may itself be in Kill.
  if (m_hWnd != nullptr) PostMessage(WM_PICTUREEX_REPAINT);
}

int CPictureEx::Draw() {
  if (!m_nReady) return 0;
  if (m_nIsGif && m_frames.size() > 1) {
    // Calling Draw again while the animation plays changes nothing, as a running worker is not
    // started twice.
    if (!IsRunning()) Start(kWorkerStackBytes);
    return 1;
  }
  if (m_pPicture != nullptr) {
    bool drawn = false;
    {
      CLockPtrGuard guard(m_pSurfaceLock);
      drawn = RenderPicture(m_pPicture, 0, 0, m_nPictureWidth, m_nPictureHeight);
    }
    if (drawn && m_hWnd != nullptr) Invalidate(FALSE);
  }
  return 1;
}

// A run stopped during its wait leaves the current frame undisposed and perhaps a background still
// saved. The next run settles this first, or SaveBackgroundUnder would overwrite the saved
// pointers and leak them.
void CPictureEx::UndoDisposal() {
  if (m_nCurrentFrame >= m_frames.size()) return;
  DisposeFrame(m_frames[m_nCurrentFrame]);
}

// A frame with transparent pixels restores to what lies beneath, not to the GIF's background colour, so that
// the next frame is drawn over the same backdrop as the first.
void CPictureEx::DisposeFrame(const _GIF_FRAME& frame) {
  if (frame.m_nDisposal == 2) FillFrameRect(frame, frame.m_bTransparent ? m_clrBackdrop : m_clrBackground);
  if (frame.m_nDisposal == 3) RestoreSavedBackground(frame);
}

bool CPictureEx::ShowStillPicture() {
  if (m_strStillPicture.IsEmpty()) {
    // Hiding is left to the window's own thread through a message.
    if (m_hWnd != nullptr) PostMessage(WM_PICTUREEX_HIDE);
    return true;
  }
  CImageEx still;
  if (!still.Load(g_strSkinDir + m_strStillPicture)) return false;
  {
    CLockPtrGuard guard(m_pSurfaceLock);
    FillArea(m_nDisplayWidth, m_nDisplayHeight, m_clrBackdrop);
    // Centres the still picture: 60 wide in a display of 80 starts at 10, and 100 wide starts at
    // -10, losing 10 pixels on each side.
    const int x = (m_nDisplayWidth - still.GetWidth()) / 2;
    const int y = (m_nDisplayHeight - still.GetHeight()) / 2;
    still.Draw(&m_memDC, CRect(x, y, x + still.GetWidth(), y + still.GetHeight()));
  }
  RequestRepaint();
  return true;
}

// Each pass checks the time-out, draws the current frame, waits for its display time, disposes of
// it and moves on. IsRunning is tested again after drawing and after the wait, so that a stop
// takes effect within the pass. The lock is held for drawing and disposal but not for the wait,
// which lets the window paint meanwhile.
int CPictureEx::Thread() {
  if (m_frames.empty()) return 0;
  {
    CLockPtrGuard guard(m_pSurfaceLock);
    UndoDisposal();  // left from an earlier run
    FillArea(m_nDisplayWidth, m_nDisplayHeight, m_clrBackdrop);
  }
  const ULONGLONG start = GetTickCount64();
  while (IsRunning()) {
    // Tested once per frame, so the current frame always finishes: with a time-out of 1000 ms and
    // frames of 300 ms the still picture comes at about 1200 ms. Zero or a negative value never
    // times out.
    if (m_nTimeoutMs > 0 && GetTickCount64() - start > static_cast<ULONGLONG>(m_nTimeoutMs)) {
      ShowStillPicture();  // a still picture that does not load leaves the last frame
      Kill(0);
      break;
    }
    const _GIF_FRAME& frame = m_frames[m_nCurrentFrame];
    if (frame.m_pPicture != nullptr) {
      bool drawn = false;
      {
        CLockPtrGuard guard(m_pSurfaceLock);
        // The save must come before the render, or the frame itself would be saved as its
        // background.
        if (frame.m_nDisposal == 3) SaveBackgroundUnder(frame);
        drawn = RenderPicture(frame.m_pPicture, frame.m_nFrameLeft, frame.m_nFrameTop, frame.m_nFrameWidth,
                              frame.m_nFrameHeight);
      }
      if (drawn) RequestRepaint();
      if (!IsRunning()) break;
    }
    const int showMs = FrameDisplayMs(frame.m_nDelay);
    Wait(showMs, showMs > kMinFrameMs ? kWaitStepMs : kMinFrameMs);
    // Stopping here leaves the frame visible on the surface; its disposal waits for UndoDisposal
    // in the next run.
    if (!IsRunning()) break;
    CLockPtrGuard guard(m_pSurfaceLock);
    // No repaint is requested after disposal. The next frame's request normally shows both changes
    // at once, without a flash of bare background.
    DisposeFrame(frame);
    if (++m_nCurrentFrame >= m_frames.size()) {
      m_nCurrentFrame = 0;
      // After the last frame the whole picture area is cleared for the next round. With three
      // frames the index goes from 2 to 3 and back to 0, while frame still refers to the last one,
      // whose transparency picks the colour.
      FillArea(m_nPictureWidth, m_nPictureHeight, frame.m_bTransparent ? m_clrBackdrop : m_clrBackground);
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Messages.

void CPictureEx::OnPaint() {
  // Constructed even when nothing is ready, because it validates the update region; otherwise
  // WM_PAINT would keep coming.
  CPaintDC dc(this);
  CLockPtrGuard guard(m_pSurfaceLock);
  if (m_nReady) {
    dc.BitBlt(0, 0, m_nPictureWidth, m_nPictureHeight, &m_memDC, 0, 0, SRCCOPY);
    // A window larger than the picture shows the backdrop beyond it.
    CRect client;
    GetClientRect(&client);
    // The right strip takes the full client height and the lower one only the picture's width, so
    // they do not overlap. An 80 x 80 picture in a 100 x 90 client gets a strip of 20 x 90 and one
    // of 80 x 10.
    if (client.right > m_nPictureWidth) {
      dc.FillSolidRect(m_nPictureWidth, 0, client.right - m_nPictureWidth, client.bottom, m_clrBackdrop);
    }
    if (client.bottom > m_nPictureHeight) {
      dc.FillSolidRect(0, m_nPictureHeight, m_nPictureWidth, client.bottom - m_nPictureHeight, m_clrBackdrop);
    }
  }
  // Drawn on the window and not on the surface, so frames need not restore anything under the text
  // and GetSurfacePixel does not see it.
  if (!m_strOverlay.IsEmpty()) {
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(255, 0, 0));
    dc.TextOut(m_ptOverlay.x, m_ptOverlay.y, m_strOverlay);
  }
}

void CPictureEx::SetOverlayText(const CString& text, int x, int y) {
  {
    CLockPtrGuard guard(m_pSurfaceLock);
    m_strOverlay = text;
    m_ptOverlay = POINT{x, y};
  }
  // The text may be set before the window exists; the first paint then picks it up.
  if (::IsWindow(GetSafeHwnd())) Invalidate(FALSE);
}

CString CPictureEx::GetOverlayText() {
  CLockPtrGuard guard(m_pSurfaceLock);
  return m_strOverlay;
}

void CPictureEx::OnDestroy() {
  // Has to come before the base class handling, while the window the worker posts to still exists.
  Kill(-1);  // the worker never outlives the window
  CStatic::OnDestroy();
}

LRESULT CPictureEx::OnWorkerRepaint(WPARAM, LPARAM) {
  Invalidate(FALSE);
  return 0;
}

LRESULT CPictureEx::OnWorkerHide(WPARAM, LPARAM) {
  ShowWindow(SW_HIDE);
  return 0;
}
