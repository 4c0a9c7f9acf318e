// OLE picture loading: global memory blocks, streams over them, and pictures rendered onto a device context.
#include "platform/ui/olepicture.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/gdi.h"
#include "platform/win/error.h"
#include "tests/platform/ui/gif_fixture.h"
#include "tests/platform/ui/gui_environment.h"

namespace {

// The entries are 0xRRGGBB. The GIF test draws its first frame with index 1, red, uses index 3 as
// the transparent one, and gives the later frame index 2, green.
constexpr uint32_t kPalette[4] = {0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF};

// A fixed block holding `bytes`, as the animated picture control builds its frame GIFs.
HGLOBAL BlockWith(const std::string& bytes, UINT flags = GMEM_FIXED) {
  HGLOBAL block = GlobalAlloc(flags, bytes.size());
  // Locking works for both kinds of block: a fixed one returns its own handle, a moveable one the
  // address of its memory. The copy therefore does not depend on flags.
  void* p = GlobalLock(block);
  std::memcpy(p, bytes.data(), bytes.size());
  GlobalUnlock(block);
  // The block passes to the caller, who must free it or hand it to a stream that deletes it on
  // release.
  return block;
}

std::string Encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // Quality 100 keeps the JPEG loss small, so that the colour checks can use a narrow tolerance.
  image.save(&buffer, format, 100);
  return bytes.toStdString();
}

// A picture whose top half is red and bottom half blue, so that a flip shows.
QImage TopRedBottomBlue(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  // Everything is blue first, then rows 0 to h / 2 - 1 become red. With an odd height the extra
  // row stays blue: h = 3 gives one red row and two blue ones.
  image.fill(qRgb(0, 0, 255));
  for (int y = 0; y < h / 2; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb(255, 0, 0));
  return image;
}

// A size of 0 makes the loader read to the end of the stream. On success the caller owns one
// reference to the picture.
HRESULT LoadPicture(const std::string& bytes, IPicture** picture, LONG size = 0) {
  IStream* stream = nullptr;
  if (FAILED(CreateStreamOnHGlobal(BlockWith(bytes), TRUE, &stream))) return E_FAIL;
  const HRESULT hr = OleLoadPicture(stream, size, FALSE, IID_IPicture, reinterpret_cast<LPVOID*>(picture));
  // The stream was created to delete its block, so this release frees the encoded bytes too. The
  // returned picture must not depend on them.
  stream->Release();
  return hr;
}

// A white memory DC to render onto.
class Canvas {
 public:
  Canvas(int w, int h) {
    dc.CreateCompatibleDC(nullptr);
    bitmap.CreateCompatibleBitmap(&dc, w, h);
    // The previous bitmap is kept so that the destructor can select it again.
    old = dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, w, h, RGB(255, 255, 255));
  }
  // Members are destroyed in reverse order, bitmap before dc. Without this step the bitmap would
  // be deleted while still selected into the DC.
  ~Canvas() { dc.SelectObject(old); }
  COLORREF At(int x, int y) const { return dc.GetPixel(x, y); }
  CDC dc;
  CBitmap bitmap;
  CBitmap* old = nullptr;
};

// Renders the whole picture upright into (x, y, cx, cy), the way the program calls it.
HRESULT RenderUpright(IPicture* picture, HDC hdc, int x, int y, int cx, int cy) {
  OLE_XSIZE_HIMETRIC w = 0;
  OLE_YSIZE_HIMETRIC h = 0;
  picture->get_Width(&w);
  picture->get_Height(&h);
  // The source rectangle is in HIMETRIC with y pointing up, so the top edge is at h and the height
  // runs down as -h. For a height of 794 the arguments are 794 and -794; 0 and 794 would turn the
  // picture over.
  return picture->Render(hdc, x, y, cx, cy, 0, h, w, -h, nullptr);
}

TEST(GlobalMemory, FixedAndMoveableBlocksLockAndFreeAsOnWindows) {
  HGLOBAL fixed = GlobalAlloc(GPTR, 16);
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(GlobalLock(fixed), fixed) << "a fixed block's handle is its memory";
  EXPECT_EQ(static_cast<BYTE*>(fixed)[15], 0) << "GMEM_ZEROINIT";
  EXPECT_EQ(GlobalSize(fixed), 16u);

  // GHND means moveable and zeroed, so the handle differs from the address that GlobalLock
  // returns.
  HGLOBAL moveable = GlobalAlloc(GHND, 8);
  BYTE* first = static_cast<BYTE*>(GlobalLock(moveable));
  ASSERT_NE(first, nullptr);
  EXPECT_NE(static_cast<void*>(first), moveable);
  // A second lock gives the same address and raises the lock count to 2.
  EXPECT_EQ(GlobalLock(moveable), first);
  EXPECT_TRUE(GlobalUnlock(moveable)) << "still locked once";
  // This call brings the count from 1 to 0 and returns FALSE although it succeeded. Only the last
  // error separates it from the next call, which finds the block not locked.
  EXPECT_FALSE(GlobalUnlock(moveable));
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_FALSE(GlobalUnlock(moveable));
  EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);

  // GlobalFree returns null on success and the handle itself on failure.
  EXPECT_EQ(GlobalFree(moveable), nullptr);
  EXPECT_EQ(GlobalFree(fixed), nullptr);
  // Freed and unknown handles fail without touching memory.
  EXPECT_EQ(GlobalFree(fixed), fixed);
  EXPECT_EQ(GlobalLock(moveable), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(GlobalSize(moveable), 0u);
}

TEST(HGlobalStream, ReadsSeeksAndWritesTheBlockItself) {
  HGLOBAL block = BlockWith("abcdef", GMEM_MOVEABLE);
  IStream* stream = nullptr;
  // With FALSE the stream does not own the block, so the test can inspect it after the release and
  // has to free it itself.
  ASSERT_EQ(CreateStreamOnHGlobal(block, FALSE, &stream), S_OK);
  char buf[8] = {};
  ULONG read = 0;
  EXPECT_EQ(stream->Read(buf, 4, &read), S_OK);
  EXPECT_EQ(std::string(buf, read), "abcd");
  // Four of the six bytes are already read, so a request for 8 returns the remaining 2.
  EXPECT_EQ(stream->Read(buf, 8, &read), S_FALSE) << "short read at the end";
  EXPECT_EQ(std::string(buf, read), "ef");

  LARGE_INTEGER to{};
  to.QuadPart = 4;
  ULARGE_INTEGER at{};
  // The reads left the position at 6. From 4, writing three bytes replaces "ef" and adds one more,
  // which gives a size of 7.
  ASSERT_EQ(stream->Seek(to, STREAM_SEEK_SET, &at), S_OK);
  ULONG written = 0;
  EXPECT_EQ(stream->Write("XYZ", 3, &written), S_OK) << "a moveable block grows";
  EXPECT_EQ(written, 3u);
  // A position before the start of the stream is refused.
  to.QuadPart = -1;
  EXPECT_EQ(stream->Seek(to, STREAM_SEEK_SET, nullptr), E_INVALIDARG);
  stream->Release();

  // The block outlives the stream and holds what was written.
  ASSERT_EQ(GlobalSize(block), 7u);
  EXPECT_EQ(std::string(static_cast<char*>(GlobalLock(block)), 7), "abcdXYZ");
  GlobalUnlock(block);
  EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST(HGlobalStream, FixedBlocksDoNotGrowAndDeleteOnReleaseFreesTheBlock) {
  HGLOBAL block = BlockWith("ab");
  IStream* stream = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(block, TRUE, &stream), S_OK);
  LARGE_INTEGER end{};
  // A zero offset from the end puts the position at 2, so any further byte would need a larger
  // block.
  stream->Seek(end, STREAM_SEEK_END, nullptr);
  // The handle of a fixed block is its address, so the block cannot move to make room.
  EXPECT_EQ(stream->Write("c", 1, nullptr), STG_E_MEDIUMFULL);
  // The second reference makes the first Release return 1 and leave the block alone; the block is
  // freed with the last one.
  stream->AddRef();
  EXPECT_EQ(stream->Release(), 1u);
  EXPECT_NE(GlobalSize(block), 0u) << "the block lives while the stream does";
  stream->Release();
  // Getting the handle back means that GlobalFree failed, which is the expected sign that the
  // block is gone.
  EXPECT_EQ(GlobalFree(block), block) << "already freed with the stream";

  EXPECT_EQ(CreateStreamOnHGlobal(block, FALSE, &stream), E_INVALIDARG) << "unknown block";
  // The pointer still held the released stream, so the failed call must have cleared it.
  EXPECT_EQ(stream, nullptr);
  // A null handle makes the stream allocate its own block, which can grow from empty. TRUE frees
  // it with the stream.
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK) << "a fresh empty block";
  EXPECT_EQ(stream->Write("hello", 5, nullptr), S_OK);
  stream->Release();
}

TEST(OleLoadPicture, ReportsHimetricSizesAndRendersUprightOrFlipped) {
  // 96 pixels are one inch: 2540 HIMETRIC; odd sizes round to nearest and convert back exactly.
  for (const char* format : {"BMP", "JPEG"}) {
    SCOPED_TRACE(format);
    IPicture* picture = nullptr;
    ASSERT_EQ(LoadPicture(Encoded(TopRedBottomBlue(96, 30), format), &picture), S_OK);
    OLE_XSIZE_HIMETRIC w = 0;
    OLE_YSIZE_HIMETRIC h = 0;
    picture->get_Width(&w);
    picture->get_Height(&h);
    // 96 pixels give 2540, and 30 give 30 * 2540 / 96 = 793.75, rounded to 794. Back again, 794 *
    // 96 / 2540 is about 30.01, so 30.
    EXPECT_EQ(w, 2540);
    EXPECT_EQ(h, 794);
    EXPECT_EQ(ui::HimetricToPixels(h), 30);

    Canvas canvas(100, 40);
    // The picture covers x 2 to 97 and y 4 to 33: rows 4 to 18 are red and 19 to 33 blue. Column 1
    // lies just outside it.
    ASSERT_EQ(RenderUpright(picture, canvas.dc, 2, 4, 96, 30), S_OK);
    EXPECT_EQ(canvas.At(1, 4), RGB(255, 255, 255)) << "nothing outside the destination";
    // The tolerance of 8 allows for JPEG loss; BMP runs through the same checks.
    EXPECT_NEAR(GetRValue(canvas.At(50, 6)), 255, 8);
    EXPECT_NEAR(GetBValue(canvas.At(50, 31)), 255, 8);
    // A positive source height from 0 draws the picture upside down, as on Windows.
    ASSERT_EQ(picture->Render(canvas.dc, 2, 4, 96, 30, 0, 0, w, h, nullptr), S_OK);
    EXPECT_NEAR(GetBValue(canvas.At(50, 6)), 255, 8);
    EXPECT_NEAR(GetRValue(canvas.At(50, 31)), 255, 8);
    // A count of 0 shows that rendering kept no reference to the picture.
    EXPECT_EQ(picture->Release(), 0u);
  }
}

TEST(OleLoadPicture, ScalesToTheDestinationAndChecksItsArguments) {
  IPicture* picture = nullptr;
  ASSERT_EQ(LoadPicture(Encoded(TopRedBottomBlue(10, 10), "BMP"), &picture), S_OK);
  Canvas canvas(40, 40);
  // Each source pixel becomes a 4 x 4 square, so the colours meet between rows 19 and 20. The
  // exact comparisons leave no room for blending at that edge.
  ASSERT_EQ(RenderUpright(picture, canvas.dc, 0, 0, 40, 40), S_OK);
  EXPECT_EQ(canvas.At(39, 19), RGB(255, 0, 0));
  EXPECT_EQ(canvas.At(0, 20), RGB(0, 0, 255));
  // An empty destination and a null DC are argument errors, while a DC handle that is unknown
  // counts as a failed drawing.
  EXPECT_EQ(picture->Render(canvas.dc, 0, 0, 0, 10, 0, 0, 100, 100, nullptr), E_INVALIDARG);
  EXPECT_EQ(picture->Render(nullptr, 0, 0, 10, 10, 0, 0, 100, 100, nullptr), E_INVALIDARG);
  EXPECT_EQ(picture->Render(reinterpret_cast<HDC>(0x1234), 0, 0, 10, 10, 0, 0, 100, 100, nullptr), E_FAIL);
  picture->Release();
}

TEST(OleLoadPicture, RefusesWhatTheSystemLoaderDoesNotKnow) {
  struct Case {
    const char* name;
    std::string bytes;
    HRESULT expected;
  } cases[] = {
      {"PNG is not an OLE picture format", Encoded(TopRedBottomBlue(4, 4), "PNG"), CTL_E_INVALIDPICTURE},
      {"garbage", std::string("not a picture at all"), CTL_E_INVALIDPICTURE},
      {"truncated JPEG", Encoded(TopRedBottomBlue(4, 4), "JPEG").substr(0, 20), CTL_E_INVALIDPICTURE},
      {"empty", std::string(), CTL_E_INVALIDPICTURE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The pointer starts as a non-null dummy so that the null check proves the loader cleared it.
    // It must never be used as an object.
    IPicture* picture = reinterpret_cast<IPicture*>(0x1);
    EXPECT_EQ(LoadPicture(c.bytes, &picture), c.expected);
    EXPECT_EQ(picture, nullptr);
  }
  IStream* stream = nullptr;
  // The data is a valid BMP, so the two errors below can only come from the interface id and the
  // null output pointer.
  CreateStreamOnHGlobal(BlockWith(Encoded(TopRedBottomBlue(4, 4), "BMP")), TRUE, &stream);
  LPVOID out = nullptr;
  const IID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  EXPECT_EQ(OleLoadPicture(stream, 0, FALSE, other, &out), E_NOINTERFACE);
  EXPECT_EQ(OleLoadPicture(stream, 0, FALSE, IID_IPicture, nullptr), E_POINTER);
  stream->Release();
}

TEST(OleLoadPicture, ReadsOnlyTheGivenSizeFromTheStreamPosition) {
  // The widths 8 and 5 differ so that the results show which image each call read.
  const std::string first = Encoded(TopRedBottomBlue(8, 8), "BMP");
  const std::string second = Encoded(TopRedBottomBlue(5, 3), "BMP");
  IStream* stream = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(BlockWith(first + second), TRUE, &stream), S_OK);
  IPicture* a = nullptr;
  IPicture* b = nullptr;
  // This call may take only the bytes of the first image and must leave the stream right behind
  // them, because the next call starts there and reads to the end.
  ASSERT_EQ(OleLoadPicture(stream, static_cast<LONG>(first.size()), FALSE, IID_IPicture, reinterpret_cast<LPVOID*>(&a)), S_OK);
  ASSERT_EQ(OleLoadPicture(stream, 0, FALSE, IID_IPicture, reinterpret_cast<LPVOID*>(&b)), S_OK);
  OLE_XSIZE_HIMETRIC wa = 0, wb = 0;
  a->get_Width(&wa);
  b->get_Width(&wb);
  EXPECT_EQ(ui::HimetricToPixels(wa), 8);
  EXPECT_EQ(ui::HimetricToPixels(wb), 5);
  a->Release();
  b->Release();
  stream->Release();
}

TEST(OleLoadPicture, GifIsItsFirstImageWithTransparencyKept) {
  // A 10 x 10 screen; the first image is 4 x 2 at (3, 5): red with a transparent (index 3) right half.
  uitest::GifFrameSpec frame;
  frame.left = 3, frame.top = 5, frame.width = 4, frame.height = 2;
  frame.pixels = {1, 1, 3, 3, 1, 1, 3, 3};
  frame.delay = 10, frame.transparent = 3;
  // This frame fills the whole 10 x 10 screen, so a loader that took it, or the screen size, would
  // report a width of 10 instead of 4.
  uitest::GifFrameSpec later;
  later.width = 10, later.height = 10, later.pixels = {2}, later.delay = 10;
  IPicture* picture = nullptr;
  ASSERT_EQ(LoadPicture(uitest::MakeGif(10, 10, kPalette, {frame, later}), &picture), S_OK);
  OLE_XSIZE_HIMETRIC w = 0;
  OLE_YSIZE_HIMETRIC h = 0;
  picture->get_Width(&w);
  picture->get_Height(&h);
  EXPECT_EQ(ui::HimetricToPixels(w), 4);
  EXPECT_EQ(ui::HimetricToPixels(h), 2);

  // Rendered at the frame's place over a black surface, as the animation does.
  Canvas canvas(10, 10);
  // Canvas starts out white; black is painted over it so that untouched pixels can be told from
  // the red ones.
  canvas.dc.FillSolidRect(0, 0, 10, 10, RGB(0, 0, 0));
  ASSERT_EQ(RenderUpright(picture, canvas.dc, 3, 5, 4, 2), S_OK);
  EXPECT_EQ(canvas.At(3, 5), RGB(255, 0, 0));
  EXPECT_EQ(canvas.At(4, 6), RGB(255, 0, 0));
  // Canvas column 5 is column 2 of the frame, which holds the transparent index 3. Column 4 is
  // still the red index 1.
  EXPECT_EQ(canvas.At(5, 5), RGB(0, 0, 0)) << "transparent pixels keep what was under them";
  EXPECT_EQ(canvas.At(2, 5), RGB(0, 0, 0));
  picture->Release();
}

TEST(OleLoadPicture, OnePictureRendersFromSeveralThreadsAtOnce) {
  // The busy animation's frames are shared by every waiting video window, each drawing on its own thread.
  IPicture* picture = nullptr;
  ASSERT_EQ(LoadPicture(Encoded(TopRedBottomBlue(16, 16), "BMP"), &picture), S_OK);
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int t = 0; t < 4; ++t) {
    // Capturing by reference works because all threads are joined before the test's variables go
    // out of scope.
    threads.emplace_back([&] {
      // Each thread holds its own reference and its own canvas, so the picture is the only drawing
      // object they share.
      picture->AddRef();
      Canvas canvas(16, 16);
      bool ok = true;
      // After the first failure the && skips the remaining renders and keeps ok false.
      for (int i = 0; i < 50; ++i) ok = ok && RenderUpright(picture, canvas.dc, 0, 0, 16, 16) == S_OK;
      // Rows 0 to 7 are red and 8 to 15 blue, so y = 3 and y = 12 test one half each.
      if (ok && canvas.At(3, 3) == RGB(255, 0, 0) && canvas.At(3, 12) == RGB(0, 0, 255)) ++good;
      picture->Release();
    });
  }
  // Joining comes first so that the count is final and every thread has released its reference.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(good.load(), 4);
  // Only the reference from loading is left here, so 0 shows that the threads' AddRef and Release
  // calls balanced without losing a count.
  EXPECT_EQ(picture->Release(), 0u);
}

}  // namespace
