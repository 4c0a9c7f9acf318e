// ui::Surface: the pixels a window (or a GDI bitmap) paints into. A window's Surface is its backing image:
// CPaintDC, CClientDC and GetDC from any thread draw into it under its lock, and the window side shows it.
// Drawing through a device context reports the changed rectangle to the dirty callback, which the window
// side sets so that drawing from another thread asks for a repaint.
//
// A window's pixels are made when something first draws into them or shows them, not when the window is made, and
// are dropped while the window cannot be seen (ReleasePixels, from its widget's hide): a program makes thousands of
// windows for pages it may never open, and each would otherwise hold a picture of its whole size. While dropped,
// drawing into the window goes nowhere, as drawing into a hidden window does; the window side paints it whole
// again when it shows. A bitmap's pixels are made at once and kept.
#pragma once

#include <QImage>
#include <QRect>

#include <functional>
#include <memory>
#include <mutex>

namespace ui {

class Surface {
 public:
  // Window surfaces are opaque (RGB32); bitmaps keep an alpha channel (premultiplied ARGB32) so that
  // pictures with transparency survive being selected into a memory DC.
  enum class Kind { Window, Bitmap };

  explicit Surface(int width = 0, int height = 0, Kind kind = Kind::Window);
  explicit Surface(QImage image);  // a bitmap of that picture
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  // Hold this while touching Image(); recursive, so a thread that holds it can draw through a DC.
  std::recursive_mutex& Mutex() const { return m_mutex; }
  // The pixels, made black at the surface's size on first use; a null image while they are released.
  QImage& Image();
  // The pixels as they are, never made: null before the first use and while released.
  const QImage& HeldImage() const { return m_image; }

  // Thread-safe accessors.
  QSize Size() const;
  // New pixels are black; existing pixels keep their place (top-left anchored).
  void Resize(int width, int height);
  // A copy of the pixels taken under the lock, for a reader on another thread; black where none are held.
  QImage Snapshot() const;
  // Drops a window's pixels until RestorePixels; drawing meanwhile goes nowhere. Bitmaps keep theirs.
  void ReleasePixels();
  // Lets the pixels be made again; true when they had been released, so that the window must be painted whole.
  bool RestorePixels();
  // Whether drawing into the window goes nowhere now: its pixels are released. Thread-safe.
  bool Released() const;

  // Called with the surface locked after every drawing operation, from the drawing thread, with the changed
  // rectangle in surface pixels. It must only note the area and wake the window's thread, never wait for it.
  using DirtyCallback = std::function<void(const QRect&)>;
  void SetDirtyCallback(DirtyCallback callback);
  void MarkDirty(const QRect& rect);

 private:
  mutable std::recursive_mutex m_mutex;
  const Kind m_kind;
  QSize m_size;            // the surface's size, whether or not its pixels are held
  QImage m_image;          // the pixels: null until first used, and while released
  bool m_released = false;
  DirtyCallback m_onDirty;
};

using SurfacePtr = std::shared_ptr<Surface>;

}  // namespace ui
