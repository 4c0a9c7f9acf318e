/*
 * Keeps two recycled lists of pictures, captures and recognition cards, and paints them onto a
 * caller's device context. The constructor fills both lists with placeholder entries; adding a
 * record takes the last entry out under its lock, loads the new content with the lock released and
 * puts the entry in front. Drawing copies a cached background, then walks the list under the same
 * lock and renders a thumbnail again only when it is out of date. DrawCaptureList also creates the
 * fonts that the recognition list and the cards use.
 */
#include "client/capture/AIFaceImgDlg.h"

#include "BaseClass/DrawHelpers.h"
#include "core/Globals.h"
#include "core/Lang.h"
#include "BaseClass/PictureFile.h"

namespace {

std::unique_ptr<Gdiplus::Bitmap> LoadSkin(const wchar_t* name) {
  const CString path = g_strSkinDir + name;
  return std::unique_ptr<Gdiplus::Bitmap>(Gdiplus::Bitmap::FromFile(path.GetString()));
}

// Gives null for an empty path, so a record without a picture leaves its entry without one.
std::unique_ptr<Gdiplus::Bitmap> LoadFile(const CString& path) {
  if (path.IsEmpty()) return nullptr;
  return LoadPictureBitmap(path.GetString());
}

// Replaces the canvas by a new one filled with dark blue, which stays visible wherever the picture
// drawn next does not cover it.
void Canvas(std::unique_ptr<TMemDC>& canvas, CDC* dc, int width, int height) {
  CRect area(0, 0, width, height);
  canvas = std::make_unique<TMemDC>(dc, &area, false);
  canvas->FillSolidRect(&area, RGB(0, 34, 93));
}

}  // namespace

CAIFaceRecordFontData::CAIFaceRecordFontData() : m_pCardBack(LoadSkin(L"aiface/recbg.png")) {}
CAIFaceRecordFontData::~CAIFaceRecordFontData() = default;

void CAIFaceRecordFontData::LoadCaptions(CLang& lang) {
  m_captions = CFaceRecordCard::Captions::Load(lang);
  ++m_nCaptionsGeneration;
}

CAIFaceImgDlg::CAIFaceImgDlg(CLang* owner) : m_pOwner(owner) {
  m_strCaptureTitle = L"人脸抓拍";
  m_strRegTitle = L"人脸识别";
  // Without an owner the two default titles above remain.
  if (owner != nullptr) LoadTexts(*owner);
  InitializeCriticalSection(&m_captureLock);
  InitializeCriticalSection(&m_cardLock);
  m_pCaptureBack = LoadSkin(L"aiface/facelistbg.png");
  m_pRegBack = LoadSkin(L"aiface/regback.png");
  // Each entry loads its own copy of the placeholder, because it owns its bitmap and drops it when
  // a record replaces it.
  for (size_t i = 0; i < kCaptureItems; ++i) {
    auto item = std::make_unique<_FACE_IMG_ITEM>();
    item->Picture = LoadSkin(L"aiface/head.png");
    m_captures.push_back(std::move(item));
  }
  for (size_t i = 0; i < kCards; ++i) {
    auto card = std::make_unique<CFaceRecordCard>();
    card->m_pCapture = LoadSkin(L"aiface/head.png");
    card->m_pFace = LoadSkin(L"aiface/head.png");
    m_cards.push_back(std::move(card));
  }
  m_WhiteBrush.CreateSolidBrush(RGB(255, 255, 255));
  m_BlueBrush.CreateSolidBrush(RGB(0, 160, 233));
  m_RedBrush.CreateSolidBrush(RGB(255, 0, 0));
}

CAIFaceImgDlg::~CAIFaceImgDlg() {
  // Has to come before the locks are deleted, since it enters both.
  FreeAll();
  DeleteCriticalSection(&m_captureLock);
  DeleteCriticalSection(&m_cardLock);
}

void CAIFaceImgDlg::LoadTexts(CLang& lang) {
  m_strCaptureTitle = lang.GetText("AIFACEIMG_CAPDLG_TITILE", L"人脸抓拍");
  m_strRegTitle = lang.GetText("AIFACEIMG_REGDLG_TITILE", L"人脸识别");
  LoadCaptions(lang);
}

// Reuses the entry at the back of the list, the oldest capture, for the new record.
int CAIFaceImgDlg::AddCaptureImage(const _CAPTURE_RECORD& record) {
  std::unique_ptr<_FACE_IMG_ITEM> item;
  {
    win::CritSecLock lock(&m_captureLock);
    // The list is empty after FreeAll; the record is then dropped.
    if (m_captures.empty()) return 0;
    // Once out of the list the entry belongs to this call alone, so the slow picture load needs no
    // lock. A draw in the meantime finds one entry fewer, 29 instead of 30.
    item = std::move(m_captures.back());
    m_captures.pop_back();
  }
  item->Picture = LoadFile(record.ImagePath);
  item->PicturePath = record.ImagePath;
  // The old thumbnail still has the right size, so without this mark drawing would go on showing
  // the previous picture.
  item->Rebuild = 1;
  win::CritSecLock lock(&m_captureLock);
  m_captures.push_front(std::move(item));
  return 0;
}

// Follows the same steps as AddCaptureImage: SetRecord runs while the card is in no list and no
// lock is held.
int CAIFaceImgDlg::AddRecognition(const _CAPTURE_RECORD& record) {
  std::unique_ptr<CFaceRecordCard> card;
  {
    win::CritSecLock lock(&m_cardLock);
    if (m_cards.empty()) return 0;
    card = std::move(m_cards.back());
    m_cards.pop_back();
  }
  card->SetRecord(record);
  win::CritSecLock lock(&m_cardLock);
  m_cards.push_front(std::move(card));
  return 0;
}

CString CAIFaceImgDlg::CapturePath(size_t index) {
  win::CritSecLock lock(&m_captureLock);
  // Checked under the lock, as the list is one entry shorter while a capture is being added.
  if (index >= m_captures.size()) return CString();
  auto it = m_captures.begin();
  std::advance(it, static_cast<long>(index));
  return (*it)->PicturePath;
}

int CAIFaceImgDlg::DrawCaptureList(CDC* dc, const CRect& rect, int m, int n, int s, int t) {
  const int width = rect.Width();
  const int height = rect.Height();
  if (width <= 0 || height <= 0) return 0;
  // The background and the fonts are made again only when the size changes, so s should change
  // only along with the size.
  if (m_pCaptureCache == nullptr || m_pCaptureCache->Area().Width() != width ||
      m_pCaptureCache->Area().Height() != height) {
    Canvas(m_pCaptureCache, dc, width, height);
    DrawImageToMemDC(m_pCaptureCache.get(), CRect(0, 0, width, height), m_pCaptureBack.get());
    // The three fonts are created together, so the title font answers for all; each must be
    // deleted before CreateFont attaches a new one.
    if (m_TitleFont.GetSafeHandle() != nullptr) {
      m_TitleFont.DeleteObject();
      m_SmallFont.DeleteObject();
      m_CardFont.DeleteObject();
    }
    // With s = 20 the heights are 27 for the title, 13 for the small font and 21 for the cards.
    m_TitleFont.CreateFont(s * 135 / 100, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"宋体");
    m_SmallFont.CreateFont(s * 65 / 100, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"宋体");
    m_CardFont.CreateFont(s + 1, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"宋体");
  }
  dc->BitBlt(rect.left, rect.top, width, height, m_pCaptureCache.get(), 0, 0, SRCCOPY);
  dc->SetTextColor(RGB(255, 255, 255));
  dc->SetBkMode(TRANSPARENT);
  CFont* old = dc->SelectObject(&m_TitleFont);
  // As tall as the title font's cells (s * 135 / 100), so no descender is cut.
  m_rcLastTitle = CRect(rect.left + m, rect.top + m, rect.right, rect.top + m + s * 3 / 2);
  dc->DrawText(m_strCaptureTitle, &m_rcLastTitle, DT_LEFT | DT_SINGLELINE);
  // Takes the font out of the context, since a font still selected there must not be deleted on
  // the next size change.
  dc->SelectObject(old);
  if (n <= 0) return 0;
  // With width 1000, m = 10 and n = 6 a slot is 980 / 6 = 163 wide, and the first thumbnail starts
  // (5 + 1000 - 978) / 2 = 13 right of rect.left.
  const int slot = (width - 2 * m) / n;
  const int y = rect.bottom - m - t;
  int x = rect.left + (m / 2 + width - n * slot) / 2;
  m_nLastSlot = slot;
  m_nLastFirstX = x;
  m_nLastThumbY = y;
  win::CritSecLock lock(&m_captureLock);
  int drawn = 0;
  for (auto& item : m_captures) {
    if (drawn++ >= n) break;
    // Renders again when there is no thumbnail yet, when t changed or when the entry got a new
    // picture; otherwise the stored one is copied.
    if (item->Thumbnail == nullptr || item->Thumbnail->Area().Width() != t || item->Rebuild != 0) {
      Canvas(item->Thumbnail, dc, t, t);
      DrawImageToMemDC(item->Thumbnail.get(), CRect(0, 0, t, t), item->Picture.get());
      item->Rebuild = 0;
    }
    dc->BitBlt(x, y, t, t, item->Thumbnail.get(), 0, 0, SRCCOPY);
    x += slot;
  }
  return 0;
}

// Returns 1 when the cached background was made anew and 0 otherwise.
int CAIFaceImgDlg::DrawRegList(CDC* dc, const CRect& rect, int m, int n, int s) {
  const int width = rect.Width();
  const int height = rect.Height();
  if (width <= 0 || height <= 0) return 0;
  int rebuilt = 0;
  if (m_pRegCache == nullptr || m_pRegCache->Area().Width() != width || m_pRegCache->Area().Height() != height) {
    Canvas(m_pRegCache, dc, width, height);
    DrawImageToMemDC(m_pRegCache.get(), CRect(0, 0, width, height), m_pRegBack.get());
    rebuilt = 1;
  }
  dc->BitBlt(rect.left, rect.top, width, height, m_pRegCache.get(), 0, 0, SRCCOPY);
  dc->SetTextColor(RGB(255, 255, 255));
  dc->SetBkMode(TRANSPARENT);
  // The font comes from DrawCaptureList; before its first run the title is drawn in whatever font
  // the context holds.
  CFont* old = m_TitleFont.GetSafeHandle() != nullptr ? dc->SelectObject(&m_TitleFont) : nullptr;
  CRect title(rect.left + m, rect.top + m, rect.right, rect.top + m + s * 3 / 2);
  dc->DrawText(m_strRegTitle, &title, DT_LEFT | DT_SINGLELINE);
  if (old != nullptr) dc->SelectObject(old);
  if (n <= 0) return rebuilt;
  const int edge = rect.top + s * 125 / 100;
  // With rect.top 0, height 1000, m = 10, s = 40 and n = 4, edge is 50 and pitch 940 / 4 = 235.
  // The first box then runs from 70 to 295 and the second starts at 305, leaving a gap of m.
  const int pitch = (height - m - edge) / n;
  int y = edge + 2 * m;
  win::CritSecLock lock(&m_cardLock);
  int drawn = 0;
  for (auto& card : m_cards) {
    if (drawn >= n) break;
    const CRect box(rect.left + m, y, rect.right - m, y + pitch - m);
    if (drawn == 0) m_rcFirstCard = box;
    if (drawn == 1) m_rcSecondCard = box;
    // A card that returns no image is skipped but keeps its place, because y moves on regardless.
    if (TMemDC* image = card->Draw(dc, box, *this, m, s)) {
      dc->BitBlt(box.left, box.top, box.Width(), box.Height(), image, 0, 0, SRCCOPY);
    }
    y += pitch;
    ++drawn;
  }
  return rebuilt;
}

// Empties the lists one lock at a time, then drops the backgrounds and caches. The Add methods do
// nothing afterwards, and a second call, such as the destructor's, finds nothing left to release.
int CAIFaceImgDlg::FreeAll() {
  {
    win::CritSecLock lock(&m_captureLock);
    m_captures.clear();
  }
  {
    win::CritSecLock lock(&m_cardLock);
    m_cards.clear();
  }
  m_pCaptureBack.reset();
  m_pRegBack.reset();
  m_pRegCache.reset();
  m_pCaptureCache.reset();
  return 0;
}
