// The face record card (values and geometry without a screen), the capture panes' pooled copies and reference
// counts, their display limits, the registered-face lookup with its cache, and the writers' statements.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/Globals.h"
#include "core/Lang.h"
#include "client/capture/AIFaceImgDlg.h"
#include "client/capture/AIFaceMainDlg.h"
#include "client/capture/AIPVFMainDlg.h"
#include "client/capture/CaptureQueries.h"
#include "client/capture/FaceRecordCard.h"
#include "client/capture/FaceVieoDlg.h"
#include "client/capture/PVFVieoDlg.h"
#include "client/capture/TempFilterVieoDlg.h"
#include "client/capture/TemperatureFilterDlg.h"
#include "mysql/XMysql.h"
#include "platform/ui/app.h"
#include "platform/ui/testing.h"
#include "platform/win/time.h"
#include "resources/resource.h"
#include "tests/support/TestSkin.h"

namespace {

// Checks cards, panes and writer texts against literal values, without a database. A capture
// enters a pane through AddCaptureRecord, which queues one counted copy for the writer and, while
// the display counts as running, for the page too; RunDisplayPass then hands the waiting copies to
// the page, and the tests read the counts, tiles and cards left behind. A grid page can go on
// holding a pane's copies, so its cells are emptied before the pane is destroyed. The fixture's
// host dialog serves as the parent of the pages and as the source of the device context for
// drawing.
class CapturePanesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    telvane::test::UseTestSkin();
  }
  void SetUp() override {
    m_host = std::make_unique<CDialog>(IDD_USERADD_DLG);
    // A fatal failure here makes gtest skip the test body, so the cases can use m_host without
    // checking it.
    ASSERT_TRUE(m_host->Create(IDD_USERADD_DLG, nullptr));
  }
  void TearDown() override { m_host->DestroyWindow(); }
  std::unique_ptr<CDialog> m_host;
};

// The fixed time, name and picture path come back literally in the expected card texts and in the
// stored procedure calls at the end, so a change here must be made there too.
_CAPTURE_RECORD Face(int result, const wchar_t* userId, const wchar_t* faceId) {
  _CAPTURE_RECORD r;
  r.FileType = 1;
  r.Result = result;
  r.HasUser = 1;
  r.UserId = userId;
  r.FaceId = faceId;
  r.UserName = L"王芳";
  r.AddTM = L"2020-06-01 08:30:00";
  r.ImagePath = L"/nonexistent/face.jpg";
  return r;
}

// ---------------------------------------------------------------------------------------------------------
// Face record card

TEST(FaceRecordCardTest, ScoresAndTimes) {
  struct Case {
    int value;
    int percent;
  };
  // Values above 100 are hundredths of a percent and lose their fraction: 8599 gives 85, and 101
  // drops to 1. Values up to 100, negative ones included, pass through unchanged.
  for (const Case& c : {Case{8599, 85}, Case{9567, 95}, Case{100, 100}, Case{101, 1}, Case{-1, -1}}) {
    EXPECT_EQ(SimilarityPercent(c.value), c.percent) << c.value;
  }
  // Any text longer than five characters loses its first five, whatever they are. The full time
  // drops "2020-", the five characters of "08:30" stay whole, and the six of "208:30" leave only
  // "0".
  EXPECT_EQ(CFaceRecordCard::ShortTime(L"2020-06-01 08:30:00"), L"06-01 08:30:00");
  EXPECT_EQ(CFaceRecordCard::ShortTime(L"08:30"), L"08:30");
  EXPECT_EQ(CFaceRecordCard::ShortTime(L"208:30"), L"0");
}

TEST(FaceRecordCardTest, RowTextsOfRecognisedAndStrangers) {
  const CFaceRecordCard::Captions chinese;
  CFaceRecordCard card;
  _CAPTURE_RECORD r = Face(1, L"", L"F77");
  r.DeptName = L"研发部";
  r.Device.name = L"东门";
  // Temperatures are held in tenths of a degree, so 365 reads 36.5.
  r.Temperature = 365;
  r.FaceMask = 1;
  card.SetRecord(r);
  EXPECT_EQ(card.NameText(chinese), L"王芳");
  EXPECT_EQ(card.IdText(), L"F77");  // an empty UserId shows the FaceId
  EXPECT_EQ(card.DeptText(), L"研发部");
  EXPECT_EQ(card.TemperatureText(), L"36.5℃");
  EXPECT_EQ(card.TimeText(), L"06-01 08:30:00");
  EXPECT_EQ(card.m_strDevice, L"东门");

  struct Case {
    int temperature;
    int mask;
    const wchar_t* temperatureText;
    const wchar_t* maskText;
  };
  // Temperatures of 0 and -1 both count as not measured. For the mask, -1 is unknown and gives a
  // slash, while 0 and 1 are real answers with captions of their own.
  for (const Case& c : {Case{0, -1, L"/", L"/"}, Case{-1, 0, L"/", L"无"}, Case{372, 1, L"37.2℃", L"有"}}) {
    _CAPTURE_RECORD stranger = Face(-1, L"12", L"123");
    stranger.Temperature = c.temperature;
    stranger.FaceMask = c.mask;
    // The card is the one that showed the recognised person above, so these checks also prove that
    // nothing of the earlier record stays behind.
    card.SetRecord(stranger);
    EXPECT_EQ(card.TemperatureText(), c.temperatureText);
    EXPECT_EQ(card.MaskText(chinese), c.maskText);
    EXPECT_EQ(card.NameText(chinese), L"陌生人");
    EXPECT_EQ(card.DeptText(), L"/");
    // The record carries the ids 12 and 123, yet a stranger's row must not show them.
    EXPECT_EQ(card.IdText(), L"/");
  }
}

TEST_F(CapturePanesTest, CardDrawsItsBarAndKeepsItsRendering) {
  CAIFaceImgDlg fonts(nullptr);
  CDC* dc = m_host->GetDC();
  ASSERT_NE(dc, nullptr);
  const CRect rect(0, 0, 290, 112);
  struct Case {
    const char* name;
    int result;
    int live;  // the record's Alive
    CFaceRecordCard::Bar kind;
    bool full;
  };
  // The colour changes between 80 and 81, and the two stranger rows pin both sides of that border.
  // Out-of-range scores are covered at both ends: 150 is cut to 100 and fills the bar, -1 leaves
  // it empty.
  const Case cases[] = {
      {"above 100 on a recognised record", 1, 150, CFaceRecordCard::Bar::Good, true},
      {"below 0", 1, -1, CFaceRecordCard::Bar::Empty, false},
      {"80 on a stranger", -1, 80, CFaceRecordCard::Bar::Low, false},
      {"81 on a stranger", -1, 81, CFaceRecordCard::Bar::Good, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFaceRecordCard card;
    _CAPTURE_RECORD record = Face(c.result, L"12", L"123");
    record.Alive = c.live;
    card.SetRecord(record);
    ASSERT_NE(card.Draw(dc, rect, fonts, 5, 13), nullptr);
    EXPECT_EQ(card.m_last.barKind, c.kind);
    if (c.full) {
      EXPECT_EQ(card.m_last.barFill, card.m_last.bar.Width());
      EXPECT_EQ(card.m_nLive, 100);
    } else if (c.kind != CFaceRecordCard::Bar::Empty) {
      // The multiplication comes before the integer division, as in the card. A bar 70 pixels wide
      // at 81 would fill 70 * 81 / 100 = 56 pixels; dividing first would give 0.
      EXPECT_EQ(card.m_last.barFill, card.m_last.bar.Width() * c.live / 100);
    } else {
      EXPECT_EQ(card.m_last.barFill, 0);
    }
  }
  // Geometry: pictures of half the height, five rows of (h - gap) / 5.
  CFaceRecordCard card;
  // A new card, so its rendering count starts from nothing and the exact counts below hold.
  card.SetRecord(Face(1, L"12", L"123"));
  TMemDC* first = card.Draw(dc, rect, fonts, 5, 13);
  // With a height of 112 the picture side is 112 / 2 = 56, and a row is (112 - 5) / 5 = 21 after
  // truncation, the 5 being the gap passed to Draw.
  EXPECT_EQ(card.m_last.side, 56);
  EXPECT_EQ(card.m_last.rowHeight, 21);
  // Measured from the right edge: 288 is the width of 290 less 2, so the capture picture spans x
  // 230 to 286. The face picture starts at 288 - 168 - 8 = 112.
  EXPECT_EQ(card.m_last.capture, CRect(288 - 2 - 56, 7, 286, 63));
  EXPECT_EQ(card.m_last.face.left, 288 - 3 * 56 - 8);
  EXPECT_EQ(card.m_nRenderings, 1);
  // Unchanged and the same size: the same rendering, nothing drawn.
  EXPECT_EQ(card.Draw(dc, rect, fonts, 5, 13), first);
  EXPECT_EQ(card.m_nRenderings, 1);
  // Only the width differs, which is enough to make the kept rendering unusable.
  card.Draw(dc, CRect(0, 0, 280, 112), fonts, 5, 13);
  EXPECT_EQ(card.m_nRenderings, 2);
  // The record has the same values as before, but SetRecord drops the rendering without comparing
  // them, so the next Draw counts as the third.
  card.SetRecord(Face(1, L"12", L"123"));
  card.Draw(dc, CRect(0, 0, 280, 112), fonts, 5, 13);
  EXPECT_EQ(card.m_nRenderings, 3);
  m_host->ReleaseDC(dc);
}

// The rendering's pixels, row by row.
std::vector<COLORREF> Pixels(TMemDC* image) {
  std::vector<COLORREF> pixels;
  // A failed Draw gives an empty list rather than a crash. Two empty lists compare equal, so a
  // caller needs a second check that tells a real picture from none.
  if (image == nullptr) return pixels;
  for (int y = 0; y < image->Area().Height(); ++y)
    for (int x = 0; x < image->Area().Width(); ++x) pixels.push_back(image->GetPixel(x, y));
  return pixels;
}

// A card already shown when its page changes language draws exactly as one drawn on a page opened in that
// language; the face view's list titles follow too.
TEST_F(CapturePanesTest, CardCaptionsFollowThePagesLanguage) {
  CDC* dc = m_host->GetDC();
  ASSERT_NE(dc, nullptr);
  const CRect rect(0, 0, 290, 112);
  // A stranger's name and the mask answer are both captions that depend on the language, so the
  // drawn pixels must change with it.
  _CAPTURE_RECORD stranger = Face(-1, L"12", L"123");
  stranger.FaceMask = 1;
  CAIFaceMainDlg view(m_host.get(), L"zh-cn");
  CTemperatureFilterDlg temperature(m_host.get(), L"zh-cn");
  CAIFaceMainDlg viewRu(m_host.get(), L"ru-ru");
  CTemperatureFilterDlg temperatureRu(m_host.get(), L"ru-ru");
  // The object that changes language and the one that supplies fonts and captions need not be the
  // same: the face view passes its language on to its strip, while the temperature page is both at
  // once.
  struct Case {
    const char* page;
    CLang& lang;
    CAIFaceRecordFontData& switched;
    CAIFaceRecordFontData& opened;
  };
  const Case cases[] = {{"face view", view, view.Strip(), viewRu.Strip()},
                        {"temperature page", temperature, temperature, temperatureRu}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    CFaceRecordCard shown;
    shown.SetRecord(stranger);
    // The colours are copied out now because the next Draw on this card may replace the rendering
    // they come from.
    const std::vector<COLORREF> chinese = Pixels(shown.Draw(dc, rect, c.switched, 5, 13));
    c.lang.SetLanguage(L"ru-ru");
    // No SetRecord comes between the two draws, so Draw itself has to notice that the captions
    // changed. If it reused the kept rendering, the Chinese texts would stay.
    const std::vector<COLORREF> switched = Pixels(shown.Draw(dc, rect, c.switched, 5, 13));
    CFaceRecordCard fresh;
    fresh.SetRecord(stranger);
    EXPECT_TRUE(switched == Pixels(fresh.Draw(dc, rect, c.opened, 5, 13)));
    // This also keeps the comparison above from passing on two empty lists when nothing could be
    // drawn.
    EXPECT_FALSE(switched == chinese);
    EXPECT_EQ(std::wstring(shown.NameText(c.switched.m_captions).GetString()), L"Незнакомец");
  }
  EXPECT_EQ(std::wstring(view.Strip().m_strRegTitle.GetString()), L"Распознанные лица");
  EXPECT_EQ(view.Strip().m_strCaptureTitle, viewRu.Strip().m_strCaptureTitle);
  m_host->ReleaseDC(dc);
}

TEST(FaceRecordCardTest, RegisteredFaceFallsBackToTheHeadOnce) {
  CFaceRecordCard card;
  _CAPTURE_RECORD r = Face(1, L"12", L"123");
  r.UserFacePath = L"/nonexistent/registered.jpg";
  card.SetRecord(r);
  // The flag follows the path being present in the record, not a picture having been loaded from
  // it.
  EXPECT_EQ(card.m_bRegisteredFace, 1);
  r.UserFacePath.Empty();
  card.SetRecord(r);
  EXPECT_EQ(card.m_bRegisteredFace, 0);
  Gdiplus::Bitmap* head = card.m_pFace.get();
  card.SetRecord(r);  // a second record without a face keeps the head picture
  // The same pointer means the head picture was kept, not loaded again for the second record.
  EXPECT_EQ(card.m_pFace.get(), head);
}

// ---------------------------------------------------------------------------------------------------------
// Panes

// The panes with the display thread's state under the test's control.
template <class Pane, class Owner>
class Driven : public Pane {
 public:
  // Without a database here the writer would move its queue to a journal as it runs; these panes keep none, so
  // the writer queue the cases read holds what the pane gave it.
  explicit Driven(Owner* owner) : Pane(owner) { this->SetJournalKind(nullptr); }
  // Stands in for the display thread's state. When false, AddCaptureRecord gives the display no
  // share and queues the copy for the writer alone.
  bool running = true;
  int queries = 0;
  std::map<int64_t, std::array<CString, 3>> staff;

 protected:
  bool DisplayRunning() override { return running; }
  bool QueryUserFace(int64_t userId, CString faces[3], CString& dept) override {
    // Counted before the search, so a query for an unknown person counts too, and an unchanged
    // count proves that the answer came from the cache or that no lookup was tried.
    ++queries;
    auto it = staff.find(userId);
    if (it == staff.end()) return false;
    for (int i = 0; i < 3; ++i) faces[i] = it->second[i];
    dept = L"研发部";
    return true;
  }
};
using PVFPane = Driven<CPVFVieoDlg, CAIPVFMainDlg>;
using FacePane = Driven<CFaceVieoDlg, CAIFaceMainDlg>;
using TempPane = Driven<CTempFilterVieoDlg, CTemperatureFilterDlg>;

_CAPTURE_RECORD Capture(int kind, const wchar_t* path) {
  _CAPTURE_RECORD r;
  r.FileType = kind;
  r.ImagePath = path;
  r.AddTM = L"2026-03-01 10:20:30";
  return r;
}

TEST_F(CapturePanesTest, ReferenceCountsFollowWhoHoldsACopy) {
  CAIPVFMainDlg view(m_host.get(), L"zh-cn");
  struct Case {
    const char* name;
    bool owner;
    bool running;
    int kind;
    const wchar_t* path;
    size_t displayQueued;            // right after AddCaptureRecord
    std::vector<int32_t> afterPass;  // writer queue counts after one display pass
  };
  // One share belongs to the writer and stays throughout, since the queue is not worked off here.
  // The display share ends in the pass unless the grid takes the record: a count of 2 means the
  // grid holds it, 1 that it was released. Kind 6 has no cell, as the grid covers kinds 0 to 5.
  const Case cases[] = {
      {"no display thread: the writer alone", true, false, 2, L"a.jpg", 0, {1}},
      {"no owner: released at once", false, true, 2, L"a.jpg", 1, {1}},
      {"the grid keeps it (null back)", true, true, 2, L"a.jpg", 1, {2}},
      {"the grid does not show the kind (same back)", true, true, 6, L"a.jpg", 1, {1}},
      {"no picture: not handed to the grid", true, true, 2, L"", 1, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PVFPane pane(c.owner ? &view : nullptr);
    pane.running = c.running;
    _CAPTURE_RECORD record = Capture(c.kind, c.path);
    record.UserFacePath = L"stale.jpg";
    EXPECT_EQ(pane.AddCaptureRecord(7, &record), 0);
    EXPECT_EQ(pane.QueuedCount(), c.displayQueued);
    EXPECT_EQ(pane.WriterQueuedCount(), 1u);
    // Read before the display pass, when a running display still holds its share whatever the grid
    // will decide later.
    EXPECT_EQ(pane.WriterRefCounts()[0], c.running ? 2 : 1);
    pane.RunDisplayPass();
    EXPECT_EQ(pane.WriterRefCounts(), c.afterPass);
    // A copy returns to the pool only when its last share goes, and the writer's is still there in
    // every case.
    EXPECT_EQ(pane.PooledCount(), 0u);
    EXPECT_TRUE(pane.WriterRunning());  // the first capture starts the writer
    pane.StopThreads(0);
    // The view outlives the pane of this round, so the cells must let go of its copies before the
    // pane is destroyed at the end of the loop body. Fresh cells for kinds 0 to 5 then give the
    // next case an empty grid.
    view.KindCells.clear();  // the pane's copies die with it
    for (int kind = 0; kind <= 5; ++kind) view.KindCells[kind] = std::make_unique<_KIND_CELL>();
  }
  // A full grid cell hands back its oldest record: that one loses the display share.
  PVFPane pane(&view);
  const size_t capacity = 21;  // a cell before its first layout
  // One more than the cell holds: 22 records go in, and the last one pushes out the first. The
  // first is then left with the writer's share alone, while the newest has both.
  for (size_t i = 0; i <= capacity; ++i) {
    _CAPTURE_RECORD record = Capture(2, L"b.jpg");
    pane.AddCaptureRecord(7, &record);
  }
  pane.RunDisplayPass();
  std::vector<int32_t> counts = pane.WriterRefCounts();
  ASSERT_EQ(counts.size(), capacity + 1);
  EXPECT_EQ(counts.front(), 1);
  EXPECT_EQ(counts.back(), 2);
  pane.StopThreads(0);
  view.KindCells.clear();
  for (int kind = 0; kind <= 5; ++kind) view.KindCells[kind] = std::make_unique<_KIND_CELL>();
}

TEST_F(CapturePanesTest, DisplayLimitsSkipTheBacklog) {
  // Temperature pane: of 30 recognised faces waiting, the last 10 reach the page's cards; all 30 are counted,
  // as the pane takes them. So is one the display thread never sees (it does not run).
  CTemperatureFilterDlg page(nullptr, L"zh-cn");
  TempPane temperature(&page);
  temperature.m_nFaceLimit = 10;
  for (int i = 0; i < 30; ++i) {
    _CAPTURE_RECORD record = Face(1, L"12", L"12");
    record.Temperature = 365;
    // The first 20 are normal and the last 10 abnormal, so the totals of 20 and 10 can only come
    // from counting all 30, not just the ten that are shown.
    record.TemperatureOk = i < 20 ? 1 : 0;
    // The index becomes the seconds, which makes each card traceable: the ten shown are 20 to 29,
    // newest first.
    record.AddTM.Format(L"2026-03-01 10:20:%02d", i);
    EXPECT_EQ(temperature.AddCaptureRecord(1, &record), 0);
  }
  EXPECT_EQ(page.NormalCount(), 20);
  EXPECT_EQ(page.AbnormalCount(), 10);
  temperature.RunDisplayPass();
  EXPECT_EQ(page.NormalCount() + page.AbnormalCount(), 30) << "showing counts nothing again";
  const auto cards = page.CardsNewestFirst();
  EXPECT_EQ(cards.front()->m_strTime, L"2026-03-01 10:20:29");
  // Cards without a record have an empty time, so this counts the ones that were really filled.
  EXPECT_EQ(std::count_if(cards.begin(), cards.end(), [](CFaceRecordCard* c) { return !c->m_strTime.IsEmpty(); }), 10);
  temperature.running = false;
  _CAPTURE_RECORD unseen = Face(1, L"12", L"12");
  unseen.Temperature = 371;
  unseen.TemperatureOk = 0;
  EXPECT_EQ(temperature.AddCaptureRecord(1, &unseen), 0);
  EXPECT_EQ(page.AbnormalCount(), 11);
  temperature.running = true;
  // Refused without a measurement, but the writer runs.
  _CAPTURE_RECORD unmeasured = Face(1, L"12", L"12");
  // Each pair breaks one condition: a temperature of 0, a temperature of -1, and a valid
  // temperature whose verdict is -1.
  for (auto [value, ok] : {std::pair{0, 1}, std::pair{-1, 1}, std::pair{365, -1}}) {
    unmeasured.Temperature = value;
    unmeasured.TemperatureOk = ok;
    EXPECT_EQ(temperature.AddCaptureRecord(1, &unmeasured), -10);
  }
  EXPECT_TRUE(temperature.WriterRunning());
  temperature.StopThreads(0);

  // Face pane with capture limit 6: of 20 waiting captures the first 14 update no tile.
  CAIFaceMainDlg view(m_host.get(), L"zh-cn");
  FacePane face(&view);
  face.m_nCaptureCount = 6;
  for (int i = 0; i < 20; ++i) {
    CString path;
    path.Format(L"/nonexistent/%02d.jpg", i);
    _CAPTURE_RECORD record = Capture(1, path);
    face.AddCaptureRecord(1, &record);
  }
  face.RunDisplayPass();
  // Tile 0 is the newest. With 20 waiting and a limit of 6, captures 14 to 19 fill tiles 0 to 5 in
  // falling order, and tile 6 stays untouched.
  EXPECT_EQ(view.Strip().CapturePath(0), L"/nonexistent/19.jpg");
  EXPECT_EQ(view.Strip().CapturePath(5), L"/nonexistent/14.jpg");
  EXPECT_EQ(view.Strip().CapturePath(6), L"");
  face.StopThreads(0);
}

TEST_F(CapturePanesTest, RegisteredFaceLookupAndItsCache) {
  CAIFaceMainDlg view(m_host.get(), L"zh-cn");
  FacePane pane(&view);
  pane.staff[12] = {L"", L"", L"/faces/12_3.jpg"};
  pane.staff[13] = {L"/faces/13_1.jpg", L"/faces/13_2.jpg", L""};
  pane.staff[14] = {L"", L"", L""};
  struct Case {
    int result;
    const wchar_t* userId;
    const wchar_t* faceId;
    const wchar_t* face;  // null: no lookup at all
  };
  // A lookup needs a result of exactly 1 and a FaceId one character longer than the UserId, as
  // "120" is to "12". The first filled face of the three is taken.
  const Case cases[] = {
      {1, L"12", L"120", L"/faces/12_3.jpg"},  // Face3 when Face1 and Face2 are empty
      {1, L"13", L"130", L"/faces/13_1.jpg"},
      {1, L"12", L"12", nullptr},    // FaceId as long as UserId
      {1, L"12", L"1234", nullptr},  // two longer
      {-1, L"12", L"120", nullptr},  // not recognised
      {2, L"12", L"120", nullptr},
  };
  for (const Case& c : cases) {
    _CAPTURE_RECORD record = Face(c.result, c.userId, c.faceId);
    const int before = pane.queries;
    EXPECT_EQ(pane.FillUserFace(record), c.face != nullptr) << c.userId << "/" << c.faceId;
    if (c.face != nullptr) {
      EXPECT_EQ(record.UserFacePath, c.face);
    } else {
      EXPECT_EQ(pane.queries, before);
    }
  }
  // Only the first two cases reached the database, once each.
  EXPECT_EQ(pane.queries, 2);
  _CAPTURE_RECORD again = Face(1, L"12", L"120");
  EXPECT_TRUE(pane.FillUserFace(again));
  EXPECT_EQ(pane.queries, 2);  // from the cache
  EXPECT_EQ(again.DeptName, L"研发部");
  // Three empty faces: nothing cached, asked again next time.
  _CAPTURE_RECORD faceless = Face(1, L"14", L"140");
  EXPECT_FALSE(pane.FillUserFace(faceless));
  EXPECT_FALSE(pane.FillUserFace(faceless));
  // Two more than before: the person without pictures was asked for both times.
  EXPECT_EQ(pane.queries, 4);

  // 10,001 entries all in use and a new user: the 5,001 smallest ids go, the new one is added.
  auto& cache = pane.UserFaceCache();
  cache.clear();
  // One reading serves as the last use of the entries below. They count as in use only while less
  // than 1,800 ms have passed since it, so the lookup has to follow soon.
  const uint64_t now = GetTickCount64();
  for (int64_t id = 1; id <= 10001; ++id) cache[id] = {now, L"/faces/x.jpg", L""};
  pane.staff[90001] = {L"/faces/90001.jpg", L"", L""};
  _CAPTURE_RECORD newcomer = Face(1, L"90001", L"900010");
  EXPECT_TRUE(pane.FillUserFace(newcomer));
  // 10,001 less 5,001 leaves 5,000 entries, ids 5002 to 10001, and the newcomer makes 5,001.
  EXPECT_EQ(cache.size(), 5001u);
  EXPECT_EQ(cache.begin()->first, 5002);
  // Entries unused for 1,800 ms or more go first.
  cache.clear();
  // Even ids were last used five seconds ago, odd ones just now. The 5,000 even ones go as unused,
  // and of the 5,001 odd ones the smallest, id 1, goes as well, which leaves 3 in front.
  for (int64_t id = 1; id <= 10001; ++id) cache[id] = {id % 2 == 0 ? now - 5000 : now, L"/faces/x.jpg", L""};
  _CAPTURE_RECORD other = Face(1, L"90001", L"900010");
  cache.erase(90001);
  EXPECT_TRUE(pane.FillUserFace(other));
  EXPECT_EQ(cache.size(), 5001u);  // 5,001 odd ids in use trimmed to 5,000, and the new entry
  EXPECT_EQ(cache.begin()->first, 3);
  pane.StopThreads(0);
}

TEST_F(CapturePanesTest, WriterStatementsByKind) {
  XMysql db;  // not connected: texts are escaped without a connection
  CAIPVFMainDlg view(m_host.get(), L"zh-cn");
  PVFPane pane(&view);
  _CAPTURE_RECORD r = Capture(0, L"C:\\RecvFile\\1.jpg");
  r.Device.id = 42;
  r.Vehicle_cycle = 1;
  r.Vehicle_type = 2;
  r.Vehicle_color = 3;
  r.Plate_color = 4;
  // The quote and the backslash both need escaping in the statement, as do the backslashes of the
  // picture path.
  r.Plate_num = L"粤B'1\\2";
  const std::string plain =
      "insert into device_pvfrec(DeviceID,FileType,AddTM,ImagePath) value ('42','%d', "
      "'2026-03-01 10:20:30','C:\\\\RecvFile\\\\1.jpg');";
  // The statement text itself is the format string, so it may hold no percent sign besides the one
  // for the kind, and anything past 511 bytes would be cut off.
  auto format = [](const std::string& text, int kind) {
    char out[512];
    std::snprintf(out, sizeof out, text.c_str(), kind);
    return std::string(out);
  };
  const std::string vehicle =
      "insert into device_pvfrec(DeviceID,FileType,Vehicle_cycle,Vehicle_type,Vehicle_color,AddTM,ImagePath) value "
      "('42','%d', '1', '2','3', '2026-03-01 10:20:30','C:\\\\RecvFile\\\\1.jpg');";
  // The kind is reduced modulo 10 both for choosing the statement and for the stored value: 13 is
  // written as 3 and 1004 as 4. The remainder keeps its sign in C++, so -3 stays -3 and takes the
  // plain statement, not the vehicle one.
  for (int kind : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, -3, 13, 1004}) {
    r.FileType = kind;
    const int k = kind % 10;
    std::string expected;
    // Kind 1 stores the same columns as the plain statement but has no space after the kind, and
    // the comparison is exact, so it needs its own text.
    if (k == 1)
      expected = format(
          "insert into device_pvfrec(DeviceID,FileType,AddTM,ImagePath) value ('42','%d',"
          "'2026-03-01 10:20:30','C:\\\\RecvFile\\\\1.jpg');",
          k);
    else if (k == 3 || k == 5)
      expected = format(vehicle, k);
    else if (k == 4)
      expected = format(
          "insert into device_pvfrec(DeviceID,FileType,Plate_color,Plate_num,AddTM,ImagePath) value "
          "('42','%d', '4', '粤B\\'1\\\\2', '2026-03-01 10:20:30','C:\\\\RecvFile\\\\1.jpg');",
          k);
    else
      expected = format(plain, k);
    EXPECT_EQ(pane.BuildStatement(db, r), expected) << "kind " << kind;
  }
  pane.StopThreads(0);

  // The face writer: strangers pass "0" unless every user id is written.
  _CAPTURE_RECORD stranger = Face(-1, L"7'7", L"77");
  stranger.Device.id = 9;
  stranger.Similar = 4000;
  stranger.Alive = 90;
  stranger.Temperature = 368;
  stranger.TemperatureOk = 1;
  stranger.FaceMask = 0;
  stranger.DoorOpen = -1;
  stranger.Hat = -1;
  // The flag is off, so both the user id and the face id become 0, while the scores, time and
  // picture are still written.
  EXPECT_EQ(BuildFaceRecordCall(db, stranger, false),
            "call p_Attend_AddFaceRecordV2('9', '0', '0', 4000, 90, '2020-06-01 08:30:00', '/nonexistent/face.jpg',"
            "-1,-1,0,368,1,-1);");
  EXPECT_EQ(BuildFaceRecordCall(db, stranger, true),
            "call p_Attend_AddFaceRecordV2('9', '7\\'7', '77', 4000, 90, '2020-06-01 08:30:00', "
            "'/nonexistent/face.jpg',-1,-1,0,368,1,-1);");
  // A recognised person's ids are written even with the flag off; apart from them only the result
  // after the picture path changes, from -1 to 1.
  stranger.Result = 1;
  EXPECT_EQ(BuildFaceRecordCall(db, stranger, false),
            "call p_Attend_AddFaceRecordV2('9', '7\\'7', '77', 4000, 90, '2020-06-01 08:30:00', "
            "'/nonexistent/face.jpg',1,-1,0,368,1,-1);");
}

}  // namespace
