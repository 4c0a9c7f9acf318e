// Image lists keep their pictures as ARGB images; a mask colour is turned into transparency when added.
#include "platform/ui/imagelist.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "platform/ui/gdi_qt.h"
#include "platform/ui/window.h"
#include "platform/ui/wnd.h"

// What an HIMAGELIST points to. The functions here store pictures of cx by cy pixels, whatever the
// size of the bitmap they came from.
struct _IMAGELIST {
  int cx = 0;
  int cy = 0;
  UINT flags = 0;
  std::vector<QImage> images;
};

namespace {

// A static inside a function is created on first use, so image lists made by other static objects
// during startup still find the lock and the set ready.
std::mutex& ListsLock() {
  static std::mutex lock;
  return lock;
}

std::set<HIMAGELIST>& Lists() {
  static std::set<HIMAGELIST> lists;
  return lists;
}

// Tells whether a handle is a live list by looking it up, without reading through the pointer, so
// a destroyed or foreign handle is refused. The lock covers the set of handles, not the pictures
// in a list.
bool Known(HIMAGELIST list) {
  std::lock_guard guard(ListsLock());
  return list && Lists().count(list) != 0;
}

QImage Masked(QImage image, COLORREF mask) {
  // The loop below treats each scan line as an array of 32-bit QRgb values, which holds only after
  // this conversion.
  image = image.convertToFormat(QImage::Format_ARGB32);
  if (mask == CLR_NONE || mask == CLR_DEFAULT) return image;
  const QRgb key = qRgb(GetRValue(mask), GetGValue(mask), GetBValue(mask));
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      // Alpha is left out of the comparison, because qRgb sets it to 255 while a pixel's own alpha
      // may differ. A match becomes 0, which is fully transparent.
      if ((line[x] & 0xFFFFFFu) == (key & 0xFFFFFFu)) line[x] = 0;
    }
  }
  return image;
}

// A monochrome mask bitmap: white pixels are transparent.
QImage ApplyMaskBitmap(QImage image, const QImage& mask) {
  image = image.convertToFormat(QImage::Format_ARGB32);
  if (mask.isNull()) return image;
  // Pixels outside a smaller mask keep their own alpha.
  for (int y = 0; y < image.height() && y < mask.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width() && x < mask.width(); ++x) {
      if (qGray(mask.pixel(x, y)) > 127) line[x] = 0;
    }
  }
  return image;
}

// Cuts the strip into pictures from left to right and returns the index of the first, or -1 if
// nothing was added.
int AddStrip(HIMAGELIST list, const QImage& strip) {
  if (!Known(list) || strip.isNull() || list->cx <= 0) return -1;
  const int first = static_cast<int>(list->images.size());
  // With cx 16, a strip 70 wide gives 4 pictures and its last 6 columns are dropped. A strip
  // narrower than cx still gives one picture, with the uncovered part left transparent.
  const int count = std::max(1, strip.width() / list->cx);
  for (int i = 0; i < count; ++i) {
    QImage picture(list->cx, list->cy, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, strip, i * list->cx, 0, list->cx, list->cy);
    // The painter must let go of the picture before it is copied into the list.
    painter.end();
    list->images.push_back(picture);
  }
  return first;
}

}  // namespace

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow) {
  if (cx <= 0 || cy <= 0) return nullptr;
  auto* list = new _IMAGELIST;
  list->cx = cx;
  list->cy = cy;
  list->flags = flags;
  list->images.reserve(static_cast<size_t>(std::max(initial, 0)));
  std::lock_guard guard(ListsLock());
  Lists().insert(list);
  return list;
}

BOOL ImageList_Destroy(HIMAGELIST list) {
  {
    std::lock_guard guard(ListsLock());
    // Erasing the handle under the lock decides who may delete: a second call for the same list
    // finds nothing to erase and returns FALSE, so the memory is freed once.
    if (!list || !Lists().erase(list)) return FALSE;
  }
  delete list;
  return TRUE;
}

int ImageList_AddMasked(HIMAGELIST list, HBITMAP strip, COLORREF mask) {
  return AddStrip(list, Masked(ui::BitmapImage(strip), mask));
}

int ImageList_Add(HIMAGELIST list, HBITMAP strip, HBITMAP mask) {
  return AddStrip(list, ApplyMaskBitmap(ui::BitmapImage(strip), mask ? ui::BitmapImage(mask) : QImage()));
}

int ImageList_AddIcon(HIMAGELIST list, HICON icon) {
  QImage image = ui::BitmapImage(reinterpret_cast<HBITMAP>(icon));
  if (image.isNull() || !Known(list)) return -1;
  // An icon is stretched to the list's size, even if that changes its proportions, whereas strips
  // are cut without scaling.
  list->images.push_back(image.convertToFormat(QImage::Format_ARGB32).scaled(list->cx, list->cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  return static_cast<int>(list->images.size()) - 1;
}

BOOL ImageList_Replace(HIMAGELIST list, int index, HBITMAP image, HBITMAP mask) {
  if (!Known(list) || index < 0 || index >= static_cast<int>(list->images.size())) return FALSE;
  QImage picture = ApplyMaskBitmap(ui::BitmapImage(image), mask ? ui::BitmapImage(mask) : QImage());
  if (picture.isNull()) return FALSE;
  // Takes the upper-left cx by cy pixels. If the bitmap is smaller, Qt fills the rest with zeros,
  // which are transparent in this format.
  list->images[static_cast<size_t>(index)] = picture.copy(0, 0, list->cx, list->cy);
  return TRUE;
}

BOOL ImageList_Remove(HIMAGELIST list, int index) {
  if (!Known(list)) return FALSE;
  // An index of -1 empties the list but keeps the handle valid.
  if (index == -1) {
    list->images.clear();
    return TRUE;
  }
  if (index < 0 || index >= static_cast<int>(list->images.size())) return FALSE;
  // Later pictures move down by one, so indices stored elsewhere beyond this one have to be
  // adjusted.
  list->images.erase(list->images.begin() + index);
  return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST list) { return Known(list) ? static_cast<int>(list->images.size()) : 0; }

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
  if (!Known(list)) return FALSE;
  if (cx) *cx = list->cx;
  if (cy) *cy = list->cy;
  return TRUE;
}

BOOL ImageList_Draw(HIMAGELIST list, int index, HDC hdc, int x, int y, UINT style) {
  if (!Known(list) || index < 0 || index >= static_cast<int>(list->images.size())) return FALSE;
  const QImage& picture = list->images[static_cast<size_t>(index)];
  return ui::PaintOnDc(hdc, QRectF(x, y, list->cx, list->cy), [&](QPainter& painter, ui::detail::Dc&) {
    // ILD_BLEND50 is the only style bit that matters here: it draws the picture at half opacity.
    if (style & ILD_BLEND50) painter.setOpacity(0.5);
    painter.drawImage(x, y, picture);
  });
}

BOOL CImageList::Create(int cx, int cy, UINT flags, int initial, int grow) {
  // The list held so far goes first, so if creation fails the object ends up empty rather than
  // keeping its old pictures.
  DeleteImageList();
  m_hImageList = ImageList_Create(cx, cy, flags, initial, grow);
  m_owned = m_hImageList != nullptr;
  return m_owned;
}

BOOL CImageList::Create(UINT bitmapId, int cx, int grow, COLORREF mask) {
  HBITMAP strip = LoadBitmap(nullptr, MAKEINTRESOURCE(bitmapId));
  if (!strip) return FALSE;
  BITMAP info{};
  GetObject(strip, sizeof info, &info);
  // The picture height comes from the bitmap, so a 64 by 16 bitmap with cx 16 yields four pictures
  // of 16 by 16.
  const BOOL created = Create(cx, info.bmHeight, ILC_COLOR32 | ILC_MASK, 0, grow);
  if (created) ImageList_AddMasked(m_hImageList, strip, mask);
  // The list has its own copies of the pixels by now, so the bitmap is no longer needed.
  DeleteObject(strip);
  return created;
}

// Destroys the list only if this object owns it; otherwise the handle is merely forgotten.
BOOL CImageList::DeleteImageList() {
  if (!m_hImageList) return FALSE;
  if (m_owned) ImageList_Destroy(m_hImageList);
  m_hImageList = nullptr;
  m_owned = false;
  return TRUE;
}

// Takes over ownership: the caller must not destroy the list afterwards, unless it gets it back
// through Detach.
BOOL CImageList::Attach(HIMAGELIST list) {
  DeleteImageList();
  m_hImageList = list;
  m_owned = true;
  return list != nullptr;
}

HIMAGELIST CImageList::Detach() {
  HIMAGELIST list = m_hImageList;
  m_hImageList = nullptr;
  m_owned = false;
  return list;
}

BOOL CImageList::SetImageCount(UINT count) {
  if (!Known(m_hImageList)) return FALSE;
  QImage blank(m_hImageList->cx, m_hImageList->cy, QImage::Format_ARGB32);
  blank.fill(Qt::transparent);
  // Growing appends transparent pictures to be filled by ImageList_Replace; shrinking drops
  // pictures from the end.
  m_hImageList->images.resize(count, blank);
  return TRUE;
}

// ---------------------------------------------------------------------------------------------------------------
// The drag image.

namespace {

// A frameless window that follows the pointer. It lets mouse input through and never takes the
// focus, since otherwise it would get in the way of the drag it illustrates. It keeps its own
// image, so later changes to the list do not affect it.
class DragWindow : public QWidget {
 public:
  explicit DragWindow(QImage picture)
      : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                             Qt::WindowDoesNotAcceptFocus),
        m_picture(std::move(picture)) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    resize(m_picture.size());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setOpacity(0.75);
    painter.drawImage(0, 0, m_picture);
  }

 private:
  QImage m_picture;
};

// The state of the one drag that can run at a time. A non-null list means a drag is active, and
// the move, show and leave calls return FALSE without it.
struct DragState {
  HIMAGELIST list = nullptr;
  POINT hotspot{};
  HWND lock = nullptr;
  POINT position{};  // the picture's upper-left corner, screen coordinates
  bool shown = false;
  std::unique_ptr<DragWindow> window;
};

DragState& Drag() {
  static DragState drag;
  return drag;
}

// The upper-left corner of the whole window, not of its client area. Without a window the result
// is 0, 0, so coordinates count as screen coordinates.
POINT LockOrigin(HWND lock) {
  RECT rect{};
  if (lock && GetWindowRect(lock, &rect)) return POINT{rect.left, rect.top};
  return POINT{0, 0};
}

void PlaceDragWindow() {
  DragState& drag = Drag();
  if (!drag.window) return;
  // Moved before it is shown, so the picture does not appear briefly at its old place.
  drag.window->move(drag.position.x, drag.position.y);
  drag.window->setVisible(drag.shown);
}

}  // namespace

BOOL ImageList_BeginDrag(HIMAGELIST list, int index, int dxHotspot, int dyHotspot) {
  if (!Known(list) || index < 0 || index >= static_cast<int>(list->images.size())) return FALSE;
  // Ends a previous drag only after the arguments have passed the checks, so a failed call leaves
  // a running drag alone. The new picture stays hidden until ImageList_DragEnter or
  // ImageList_DragShowNolock shows it.
  ImageList_EndDrag();
  DragState& drag = Drag();
  drag.list = list;
  drag.hotspot = POINT{dxHotspot, dyHotspot};
  drag.window = std::make_unique<DragWindow>(list->images[static_cast<size_t>(index)]);
  return TRUE;
}

BOOL ImageList_DragEnter(HWND lock, int x, int y) {
  DragState& drag = Drag();
  if (!drag.list) return FALSE;
  drag.lock = lock;
  drag.shown = true;
  // The lock window has to be set by now, because the move converts x and y from its corner.
  return ImageList_DragMove(x, y);
}

BOOL ImageList_DragMove(int x, int y) {
  DragState& drag = Drag();
  if (!drag.list) return FALSE;
  const POINT origin = LockOrigin(drag.lock);
  // Keeps the hotspot under the pointer. With the lock window at 100, 50, a point of 30, 20 and a
  // hotspot of 8, 8, the picture goes to 122, 62. This is updated while hidden too, so showing it
  // again uses the latest place.
  drag.position = POINT{origin.x + x - drag.hotspot.x, origin.y + y - drag.hotspot.y};
  PlaceDragWindow();
  return TRUE;
}

BOOL ImageList_DragShowNolock(BOOL show) {
  DragState& drag = Drag();
  if (!drag.list) return FALSE;
  drag.shown = show != FALSE;
  PlaceDragWindow();
  return TRUE;
}

BOOL ImageList_DragLeave(HWND lock) {
  DragState& drag = Drag();
  if (!drag.list) return FALSE;
  (void)lock;
  // Only hides the picture; the drag itself goes on, and ImageList_DragEnter can show it again
  // over another window.
  drag.shown = false;
  PlaceDragWindow();
  return TRUE;
}

// Destroys the drag window but not the list, which still belongs to its owner. Harmless when no
// drag is running.
void ImageList_EndDrag() {
  DragState& drag = Drag();
  drag.window.reset();
  drag.list = nullptr;
  drag.lock = nullptr;
  drag.shown = false;
}

// Returns the list given to ImageList_BeginDrag, not a copy, so the caller must not destroy it on
// this account. The result is null when no drag is active.
HIMAGELIST ImageList_GetDragImage(POINT* position, POINT* hotspot) {
  DragState& drag = Drag();
  if (position) *position = drag.position;
  if (hotspot) *hotspot = drag.hotspot;
  return drag.list;
}

BOOL CImageList::DragEnter(CWnd* lock, CPoint point) {
  return ImageList_DragEnter(lock ? lock->GetSafeHwnd() : nullptr, point.x, point.y);
}

BOOL CImageList::DragLeave(CWnd* lock) { return ImageList_DragLeave(lock ? lock->GetSafeHwnd() : nullptr); }
