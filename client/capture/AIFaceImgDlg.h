// The face view's two picture lists and what paints them. CAIFaceRecordFontData holds the fonts, brushes and
// card background that face and temperature record cards are painted with, and the cards' captions in the
// owner's language. CFaceRecordCard is one recognition
// card. CAIFaceImgDlg (not a window) holds exactly 30 capture thumbnails and 12 cards, most recent first; a new
// entry reuses the oldest, so nothing is allocated after construction, and draws them for the face view.
//
// Threads: the face pane's display thread adds captures and refills cards; drawing runs on either thread under
// the view's draw lock. The capture lock and the card lock each guard one list and are never held together;
// pictures are loaded and cards filled outside them.
#pragma once

#include <list>
#include <memory>

#include "BaseClass/TMemDC.h"
#include "client/CaptureRecord.h"
#include "client/capture/FaceRecordCard.h"
#include "platform/ui/gdi.h"
#include "platform/ui/gdiplus.h"
#include "platform/win/sync.h"

class CLang;

class CAIFaceRecordFontData {
 public:
  CAIFaceRecordFontData();
  ~CAIFaceRecordFontData();
  CAIFaceRecordFontData(const CAIFaceRecordFontData&) = delete;
  CAIFaceRecordFontData& operator=(const CAIFaceRecordFontData&) = delete;

  // Takes the captions in the language's texts; cards drawn with the older ones render again. Called under the
  // lock their drawing runs under.
  void LoadCaptions(CLang& lang);

  CFont m_TitleFont;
  CFont m_SmallFont;
  CFont m_CardFont;
  CBrush m_WhiteBrush;
  CBrush m_BlueBrush;
  CBrush m_RedBrush;
  std::unique_ptr<Gdiplus::Bitmap> m_pCardBack;
  CFaceRecordCard::Captions m_captions;
  int m_nCaptionsGeneration = 0;  // counts LoadCaptions
};

struct _FACE_IMG_ITEM {
  std::unique_ptr<Gdiplus::Bitmap> Picture;
  std::unique_ptr<TMemDC> Thumbnail;
  CString PicturePath;
  int Rebuild = 1;
};

class CAIFaceImgDlg : public CAIFaceRecordFontData {
 public:
  static constexpr size_t kCaptureItems = 30;
  static constexpr size_t kCards = 12;

  explicit CAIFaceImgDlg(CLang* owner);
  virtual ~CAIFaceImgDlg();

  int AddCaptureImage(const _CAPTURE_RECORD& record);
  // A recognition: the oldest card is taken out, filled and put first.
  int AddRecognition(const _CAPTURE_RECORD& record);
  int DrawCaptureList(CDC* dc, const CRect& rect, int margin, int count, int titleSize, int thumbSize);
  int DrawRegList(CDC* dc, const CRect& rect, int margin, int count, int titleSize);
  // The picture path of the n-th capture from the most recent; empty past the list's end.
  CString CapturePath(size_t index);
  int FreeAll();
  // The list titles and the cards' captions in the language's texts; under the view's draw lock.
  void LoadTexts(CLang& lang);

  // Geometry the drawing uses (for its callers and tests).
  int m_nLastSlot = 0;
  int m_nLastFirstX = 0;
  int m_nLastThumbY = 0;
  CRect m_rcLastTitle;
  CRect m_rcFirstCard;
  CRect m_rcSecondCard;

  std::unique_ptr<Gdiplus::Bitmap> m_pCaptureBack;
  std::unique_ptr<Gdiplus::Bitmap> m_pRegBack;
  std::unique_ptr<TMemDC> m_pRegCache;
  std::unique_ptr<TMemDC> m_pCaptureCache;
  CString m_strCaptureTitle;
  CString m_strRegTitle;
  std::list<std::unique_ptr<_FACE_IMG_ITEM>> m_captures;
  std::list<std::unique_ptr<CFaceRecordCard>> m_cards;
  CRITICAL_SECTION m_captureLock;
  CRITICAL_SECTION m_cardLock;
  CLang* m_pOwner;
};
