/*
 * Fills a card from a capture record and paints it into a cached memory DC. SetRecord copies the
 * values, loads the pictures and marks the card dirty; the next Draw renders it, and later calls
 * return the same DC while nothing relevant changed. A Result of 1 means a recognised user here
 * and steers the name, department, ID, score colour and bar colour. Fonts, brushes and captions
 * come from the owner's drawing data, whose card font Draw replaces.
 */
#include "client/capture/FaceRecordCard.h"

#include "BaseClass/DrawHelpers.h"
#include "core/Globals.h"
#include "core/Lang.h"
#include "BaseClass/PictureFile.h"
#include "client/capture/AIFaceImgDlg.h"

namespace {

std::unique_ptr<Gdiplus::Bitmap> LoadPicture(const CString& path) { return LoadPictureBitmap(path.GetString()); }

// DT_NOPREFIX draws an ampersand in a name as it is instead of underlining the next letter;
// DT_END_ELLIPSIS shortens texts wider than their cell.
constexpr UINT kRowFormat = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX;

}  // namespace

// The literals equal the defaults of the Captions members, so change both together.
CFaceRecordCard::Captions CFaceRecordCard::Captions::Load(CLang& lang) {
  Captions c;
  c.score = lang.GetText("RECORD_TITLE_SCORE", L"相似度");
  c.name = lang.GetText("RECORD_TITLE_UNAME", L"姓名:");
  c.stranger = lang.GetText("RECORD_TITLE_UNKNOWUSR", L"陌生人");
  c.mask = lang.GetText("RECORD_TITLE_MASK", L"口罩:");
  c.withMask = lang.GetText("RECORD_TITLE_HAVEMASK", L"有");
  c.noMask = lang.GetText("RECORD_TITLE_NOMASK", L"无");
  c.temperature = lang.GetText("RECORD_TITLE_BODYTEMP", L"体温:");
  c.dept = lang.GetText("RECORD_TITLE_DEPT", L"部门:");
  c.device = lang.GetText("RECORD_TITLE_DEVNAME", L"设备:");
  c.id = lang.GetText("RECORD_TITLE_IDVAL", L"ID号:");
  c.time = lang.GetText("RECORD_TITLE_TIME", L"时间:");
  return c;
}

CFaceRecordCard::CFaceRecordCard() = default;

CFaceRecordCard::~CFaceRecordCard() = default;

CString CFaceRecordCard::ShortTime(const CString& time) { return time.GetLength() > 5 ? time.Mid(5) : time; }

// A recognised user whose name is empty is also shown as a stranger.
CString CFaceRecordCard::NameText(const Captions& captions) const {
  return m_nResult == 1 && !m_strUserName.IsEmpty() ? m_strUserName : captions.stranger;
}

// A negative value, the member's default, means no mask result and shows a slash; 0 means no mask.
CString CFaceRecordCard::MaskText(const Captions& captions) const {
  if (m_nFaceMask < 0) return L"/";
  return m_nFaceMask > 0 ? captions.withMask : captions.noMask;
}

// The value is in tenths of a degree: 365 shows 36.5℃. Zero and below count as not measured.
CString CFaceRecordCard::TemperatureText() const {
  if (m_nTemperature <= 0) return L"/";
  CString text;
  text.Format(L"%0.1f℃", m_nTemperature / 10.0);
  return text;
}

CString CFaceRecordCard::DeptText() const { return m_nResult == 1 ? m_strDept : CString(L"/"); }

CString CFaceRecordCard::IdText() const { return m_nResult == 1 ? m_strId : CString(L"/"); }

CString CFaceRecordCard::ScoreText() const {
  CString text;
  text.Format(L"%d%%", m_nScore);
  return text;
}

void CFaceRecordCard::SetRecord(const _CAPTURE_RECORD& record) {
  m_nTemperature = record.Temperature;
  m_nFaceMask = record.FaceMask;
  m_nResult = record.Result;
  m_strDevice = record.Device.name;
  m_strDept = record.DeptName;
  m_pCapture = LoadPicture(record.ImagePath);
  if (!record.UserFacePath.IsEmpty()) {
    m_pFace = LoadPicture(record.UserFacePath);
    m_bRegisteredFace = 1;
  } else if (m_bRegisteredFace != 0) {
    m_pFace = LoadPicture(g_strSkinDir + L"aiface/head.png");
    m_bRegisteredFace = 0;
  }
  m_strUserName = record.UserName;
  m_nScore = SimilarityPercent(record.Similar);
  // Liveness is a percentage as the camera sends it: one above 100 draws as a full bar, never as hundredths.
  m_nLive = record.Alive;
  m_strTime = record.AddTM;
  // The face id stands in when the record has no user id; IdText still hides either unless Result
  // is 1.
  m_strId = record.UserId.IsEmpty() ? record.FaceId : record.UserId;
  m_bDirty = 1;
}

TMemDC* CFaceRecordCard::Draw(CDC* dc, const CRect& rect, CAIFaceRecordFontData& fonts, int g, int H) {
  const int w = rect.Width();
  const int h = rect.Height();
  if (w <= 0 || h <= 0) return nullptr;
  const Captions& captions = fonts.m_captions;
  // The kept rendering is reused only if the card is not dirty and both the caption generation and
  // the size match. g and H are not part of the test.
  if (m_pRendering != nullptr && m_bDirty == 0 && m_nCaptionsDrawn == fonts.m_nCaptionsGeneration &&
      m_pRendering->Area().Width() == w && m_pRendering->Area().Height() == h)
    return m_pRendering.get();
  m_pRendering.reset();
  m_bDirty = 0;
  m_nCaptionsDrawn = fonts.m_nCaptionsGeneration;
  ++m_nRenderings;
  const CRect area(0, 0, w, h);
  m_pRendering = std::make_unique<TMemDC>(dc, &area, false);
  TMemDC& mem = *m_pRendering;
  DrawImageToMemDC(&mem, area, fonts.m_pCardBack.get());

  // At w=400, h=100, g=5 the pictures are c=50 wide and a row is b=19 high. y0=6 centres the
  // pictures above the space of two rows, so they end at 56 while row 4 starts at 65. The face
  // spans x 240 to 290 and the capture 346 to 396, leaving 56 pixels between them for score and
  // bar.
  const int c = h * 50 / 100;
  const int b = (h - g) / 5;
  const int W = w - 2;
  const int y0 = (h - 2 * b - c) / 2;
  const int xF = W - 3 * c - 8;
  m_last = Geometry{};
  m_last.side = c;
  m_last.rowHeight = b;

  // The owner's font object is shared, so its old handle is deleted before CreateFont attaches one
  // of height H.
  if (fonts.m_CardFont.GetSafeHandle() != nullptr) fonts.m_CardFont.DeleteObject();
  fonts.m_CardFont.CreateFont(H, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, L"宋体");

  m_last.face = CRect(xF, y0, xF + c, y0 + c);
  m_last.capture = CRect(W - 2 - c, y0, W - 2, y0 + c);
  DrawImageToMemDC(&mem, m_last.face, m_pFace.get());
  DrawImageToMemDC(&mem, m_last.capture, m_pCapture.get());

  mem.SelectStockObject(NULL_BRUSH);
  mem.SetBkMode(TRANSPARENT);

  CRect s(xF + c, y0 + c / 10, W - 2 - c, y0 + c / 10 + H * 150 / 100);
  m_last.score = s;
  CFont* oldFont = fonts.m_TitleFont.GetSafeHandle() != nullptr ? mem.SelectObject(&fonts.m_TitleFont) : nullptr;
  mem.SetTextColor(m_nResult == 1 ? RGB(248, 255, 0) : RGB(255, 0, 0));
  mem.DrawText(ScoreText(), &s, DT_CENTER | DT_SINGLELINE | DT_VCENTER);

  s.top = s.bottom + g;
  s.bottom = s.top + H;
  if (fonts.m_SmallFont.GetSafeHandle() != nullptr) mem.SelectObject(&fonts.m_SmallFont);
  mem.SetTextColor(RGB(255, 255, 255));
  mem.DrawText(captions.score, &s, DT_CENTER | DT_SINGLELINE | DT_VCENTER);

  s.top = s.bottom + g;
  s.bottom = s.top + H * 40 / 100;
  CRect bar(s.left + 4, s.top, s.right - 4, s.bottom);
  m_last.bar = bar;
  mem.FillRect(&bar, &fonts.m_WhiteBrush);
  if (m_nLive > 100) m_nLive = 100;
  if (m_nLive < 0) m_nLive = 0;
  if (m_nLive > 0) {
    // A recognised user gets the good colour at any liveness above 0, others only above 80. With a
    // 48 pixel bar, 75 fills 36 pixels; at 0 the bar stays white and its kind Empty.
    const bool good = m_nLive == 100 || m_nLive > 80 || m_nResult == 1;
    const CRect fill(bar.left, bar.top, bar.left + bar.Width() * m_nLive / 100, bar.bottom);
    mem.FillRect(&fill, good ? &fonts.m_BlueBrush : &fonts.m_RedBrush);
    m_last.barFill = fill.Width();
    m_last.barKind = good ? Bar::Good : Bar::Low;
  }

  mem.SelectObject(&fonts.m_CardFont);
  CRect label(2, 8, c * 120 / 100 + 2, 8 + b);
  CRect value(label.right, 8, W - 3 * c - 14, 8 + b);
  m_last.firstLabel = label;
  m_last.firstValue = value;
  // The second column repeats the first, moved right by its whole width. Only rows 4 and 5 use it,
  // since the pictures occupy that side above them.
  const int shift = value.right - label.left;
  struct Row {
    const CString* label;
    CString value;
    const CString* secondLabel;
    CString secondValue;
  };
  const Row rows[] = {
      {&captions.name, NameText(captions), nullptr, CString()},
      {&captions.mask, MaskText(captions), nullptr, CString()},
      {&captions.temperature, TemperatureText(), nullptr, CString()},
      {&captions.dept, DeptText(), &captions.device, m_strDevice},
      {&captions.id, IdText(), &captions.time, TimeText()},
  };
  for (const Row& row : rows) {
    mem.DrawText(*row.label, &label, DT_RIGHT | kRowFormat);
    mem.DrawText(row.value, &value, DT_LEFT | kRowFormat);
    if (row.secondLabel != nullptr) {
      CRect secondLabel(label.left + shift, label.top, label.right + shift, label.bottom);
      CRect secondValue(value.left + shift, value.top, W - 4, value.bottom);
      mem.DrawText(*row.secondLabel, &secondLabel, DT_RIGHT | kRowFormat);
      mem.DrawText(row.secondValue, &secondValue, DT_LEFT | kRowFormat);
      m_last.lastSecondValue = secondValue;
    }
    label.OffsetRect(0, b);
    value.OffsetRect(0, b);
  }
  // The DC outlives this call, so the saved font goes back in; the shared card font is then no
  // longer selected here when a later rendering deletes it.
  if (oldFont != nullptr) mem.SelectObject(oldFont);
  return m_pRendering.get();
}
