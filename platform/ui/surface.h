// ui::Surface: the pixels a window (or a GDI bitmap) paints into. A window's Surface is its backing image:
// CPaintDC, CClientDC and GetDC from any thread draw into it under its lock, and the window side shows it.
// Drawing through a device context reports the changed rectangle to the dirty callback, which the window
// side sets so that drawing from another thread asks for a repaint.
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
  explicit Surface(QImage image);
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  // Hold this while touching Image(); recursive, so a thread that holds it can draw through a DC.
  std::recursive_mutex& Mutex() const { return m_mutex; }
  QImage& Image() { return m_image; }
  const QImage& Image() const { return m_image; }

  // Thread-safe accessors.
  QSize Size() const;
  // New pixels are black; existing pixels keep their place (top-left anchored).
  void Resize(int width, int height);
  // A copy of the pixels taken under the lock, for a reader on another thread.
  QImage Snapshot() const;

  // Called with the surface locked after every drawing operation, from the drawing thread, with the changed
  // rectangle in surface pixels. It must only note the area and wake the window's thread, never wait for it.
  using DirtyCallback = std::function<void(const QRect&)>;
  void SetDirtyCallback(DirtyCallback callback);
  void MarkDirty(const QRect& rect);

 private:
  mutable std::recursive_mutex m_mutex;
  QImage m_image;
  DirtyCallback m_onDirty;
};

using SurfacePtr = std::shared_ptr<Surface>;

}  // namespace ui
