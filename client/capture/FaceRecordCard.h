// CFaceRecordCard: one face capture as a small card: the registered face of the recognised user beside the
// captured face, the similarity score with a liveness bar between them, and five text rows (name, mask, body
// temperature, department and device, ID and time). The card renders itself into a memory DC of its own size
// and keeps that rendering until it is filled again or drawn at another size; its owner copies it to the
// screen.
//
// Threads: a card is filled on the thread that took it off its owner's list and drawn on the thread that
// paints the owner; the owner's list lock covers the paint loop and the taking and putting back, never the
// filling. The captions are its owner's (the drawing data it is drawn with) and follow the owner's language: a
// card rendered with older captions renders again.
#pragma once

#include <cstdint>
#include <memory>

#include "BaseClass/TMemDC.h"
#include "client/CaptureRecord.h"
#include "platform/ui/gdi.h"
#include "platform/ui/gdiplus.h"
#include "platform/win/cstring.h"

class CAIFaceRecordFontData;
class CLang;

class CFaceRecordCard {
 public:
  // How the liveness bar was filled at the last rendering.
  enum class Bar { Empty, Good, Low };

  // The fixed texts of a card; the defaults are the built-in Chinese ones.
  struct Captions {
    CString score = L"相似度";
    CString name = L"姓名:";
    CString stranger = L"陌生人";
    CString mask = L"口罩:";
    CString withMask = L"有";
    CString noMask = L"无";
    CString temperature = L"体温:";
    CString dept = L"部门:";
    CString device = L"设备:";
    CString id = L"ID号:";
    CString time = L"时间:";

    // The captions in the language of the text source.
    static Captions Load(CLang& lang);
  };

  // Where the last rendering put its parts, in the card's own coordinates.
  struct Geometry {
    int side = 0;       // of both pictures
    int rowHeight = 0;  // of the text rows
    CRect face;         // the registered face
    CRect capture;      // the captured face
    CRect score;
    CRect bar;        // the whole bar
    int barFill = 0;  // filled pixels from the bar's left edge
    Bar barKind = Bar::Empty;
    CRect firstLabel;       // row 1's label
    CRect firstValue;       // row 1's value
    CRect lastSecondValue;  // row 5's second value (the time)
  };

  CFaceRecordCard();
  ~CFaceRecordCard();
  CFaceRecordCard(const CFaceRecordCard&) = delete;
  CFaceRecordCard& operator=(const CFaceRecordCard&) = delete;

  // Copies what the card shows from the capture and marks it for rendering.
  void SetRecord(const _CAPTURE_RECORD& record);
  // Renders the card when it was filled since, the size changed or the owner's captions changed, and returns the rendering, which the
  // caller copies to the target at the rectangle. Null for an empty rectangle.
  TMemDC* Draw(CDC* dc, const CRect& rect, CAIFaceRecordFontData& fonts, int gap, int fontHeight);

  // The time without its first five characters ("2020-06-01 08:30:00" shows "06-01 08:30:00") when longer.
  static CString ShortTime(const CString& time);

  // The texts of the rows as the card shows them.
  CString NameText(const Captions& captions) const;
  CString MaskText(const Captions& captions) const;
  CString TemperatureText() const;
  CString DeptText() const;
  CString IdText() const;
  CString TimeText() const { return ShortTime(m_strTime); }
  CString ScoreText() const;

  std::unique_ptr<Gdiplus::Bitmap> m_pCapture;
  std::unique_ptr<Gdiplus::Bitmap> m_pFace;
  std::unique_ptr<TMemDC> m_pRendering;
  CString m_strUserName;
  CString m_strId;
  CString m_strTime;
  CString m_strDept;
  CString m_strDevice;
  int32_t m_nLive = 0;
  int32_t m_nScore = 0;
  int32_t m_bDirty = 1;
  int32_t m_bRegisteredFace = 0;
  int32_t m_nTemperature = 0;
  int32_t m_nFaceMask = -1;
  int32_t m_nResult = 0;
  // The owner's caption generation the rendering was drawn with.
  int m_nCaptionsDrawn = -1;

  // What the last rendering drew and how often the card was rendered (both for its owner's checks).
  Geometry m_last;
  int m_nRenderings = 0;
};
