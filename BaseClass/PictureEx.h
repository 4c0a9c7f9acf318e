// CPictureEx: a static control that shows a picture and plays GIF animations on its own worker thread. The
// worker renders frames into a memory surface and asks the window to repaint; painting copies the surface.
// The busy animation of the job pages and video windows is decoded once for the whole process (g_GifFrames)
// and shared through SetImage.
#pragma once

#include <cstdint>
#include <vector>

#include "core/ThreadClass.h"
#include "platform/ui/olepicture.h"
#include "platform/ui/static.h"
#include "platform/win/sync.h"

// One frame of an animation, decoded from its own small GIF.
struct _GIF_FRAME {
  IPicture* m_pPicture = nullptr;
  int m_nFrameWidth = 0;
  int m_nFrameHeight = 0;
  int m_nFrameLeft = 0;
  int m_nFrameTop = 0;
  uint32_t m_nDelay = 0;  // hundredths of a second
  int m_nDisposal = 0;    // 2 restore to background colour, 3 restore to previous
  bool m_bTransparent = false;  // transparent pixels show what lies beneath; disposal 2 restores to it
  COLORREF m_clrBackground = RGB(255, 255, 255);
  int m_nPictureWidth = 0;
  int m_nPictureHeight = 0;
};

// The busy animation, filled once at start-up from the skin's "loading.gif"; its pictures live for the whole run.
extern std::vector<_GIF_FRAME> g_GifFrames;

class CPictureEx : public CStatic, public CThreadClass {
  DECLARE_DYNAMIC(CPictureEx)

 public:
  // The job pages create the control with this id and text.
  static constexpr UINT kBusyAnimationId = 34952;
  // No frame shows for less than this; a frame without a delay of its own shows this long too.
  static constexpr int kMinFrameMs = 50;

  CPictureEx();
  ~CPictureEx() override;

  // 1 when loaded (also when the same file is loaded already); 0 on failure.
  int Load(const wchar_t* fileName);
  // 1 when loaded and the drawing surface is ready; 0 on failure.
  int Load(HGLOBAL block, DWORD size);
  // Takes the shared busy animation; after timeoutMs (-1: never) the still picture of the skin folder shows
  // in its place (the control hides itself when the name is empty). 1 when the surface is ready.
  int SetImage(int timeoutMs, const CString& stillPicture);
  // Starts the animation or draws the still picture; 0 before a picture is loaded.
  int Draw();
  // Clears the surface to the backdrop and makes it the background colour.
  void ClearBackground();
  // The colour of what lies beneath the control (black unless set): the surface starts from it and the
  // transparent pixels of the frames show it.
  void SetBackdropColor(COLORREF color);
  COLORREF GetBackdropColor() const { return m_clrBackdrop; }
  void FreePicture();
  // Moves the decoded frames out of the control (the start-up fills g_GifFrames this way); the control no
  // longer releases them.
  std::vector<_GIF_FRAME> TakeFrames();

  int Thread() override;

  // State, for the pages and tests.
  bool IsReady() const { return m_nReady != 0; }
  bool IsGif() const { return m_nIsGif != 0; }
  size_t GetFrameCount() const { return m_frames.size(); }
  SIZE GetPictureSize() const { return SIZE{m_nPictureWidth, m_nPictureHeight}; }
  COLORREF GetBackgroundColor() const { return m_clrBackground; }
  const CString& GetLoadedFileName() const { return m_strFileName; }
  // A copy of the drawing surface (picture size), taken under the surface lock.
  COLORREF GetSurfacePixel(int x, int y);
  // How long a frame with this delay shows, in milliseconds.
  static int FrameDisplayMs(uint32_t delay);

  // A text drawn in red over every frame at (x, y) inside the picture; empty draws none. Read and written under
  // the surface lock, so the animation thread never sees it half replaced.
  void SetOverlayText(const CString& text, int x, int y);
  CString GetOverlayText();

  int m_nDisplayWidth = 80;
  int m_nDisplayHeight = 80;

 protected:
  afx_msg void OnPaint();
  afx_msg void OnDestroy();
  afx_msg LRESULT OnWorkerRepaint(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnWorkerHide(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  int LoadSinglePicture(HGLOBAL block, bool isGif);
  int DecodeGifFrames(const uint8_t* data, size_t size);
  int PrepareSurface(int width, int height);
  void DeleteSurfaces();
  bool RenderPicture(IPicture* picture, int x, int y, int width, int height);
  void FillArea(int width, int height, COLORREF color);
  void FillFrameRect(const _GIF_FRAME& frame, COLORREF color);
  void SaveBackgroundUnder(const _GIF_FRAME& frame);
  void RestoreSavedBackground(const _GIF_FRAME& frame);
  void UndoDisposal();
  void DisposeFrame(const _GIF_FRAME& frame);
  bool ShowStillPicture();
  void RequestRepaint();

  int m_nPictureWidth = 0;
  int m_nPictureHeight = 0;
  COLORREF m_clrBackground = RGB(255, 255, 255);
  COLORREF m_clrBackdrop = RGB(0, 0, 0);
  size_t m_nCurrentFrame = 0;
  int m_nDataSize = 0;
  int m_nCurrentOffset = 0;
  int m_nGlobalColorTableSize = 0;
  int m_nIsGif = 0;
  int m_nReady = 0;
  CDC m_memDC;
  CBitmap m_memBitmap;
  CBitmap* m_pOldMemBitmap = nullptr;
  CDC* m_pSavedDC = nullptr;
  CBitmap* m_pSavedBitmap = nullptr;
  CBitmap* m_pOldSavedBitmap = nullptr;
  IPicture* m_pPicture = nullptr;
  const uint8_t* m_pRawData = nullptr;
  std::vector<_GIF_FRAME> m_frames;
  int m_nOwnsFrames = 0;
  CString m_strFileName;
  int m_nTimeoutMs = -1;
  CString m_strStillPicture;
  // The worker renders and the window thread paints the same surface.
  CRITICAL_SECTION* m_pSurfaceLock = nullptr;
  CString m_strOverlay;  // under m_pSurfaceLock
  POINT m_ptOverlay = {0, 0};
};
