/*
 * Holds a picture's pixels in one QImage beside a size of its own, so the size can be read and
 * changed while no pixels exist. Image() makes a window's pixels on demand and takes no lock, so
 * its caller must hold Mutex(); Size, Resize, Snapshot and the release calls lock it themselves.
 * Between ReleasePixels and RestorePixels the m_released flag keeps Image() from making the pixels
 * again.
 */
#include "platform/ui/surface.h"

#include <QPainter>

#include <algorithm>

namespace ui {
namespace {

QImage::Format FormatFor(Surface::Kind kind) {
  return kind == Surface::Kind::Window ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
}

QImage BlackImage(int width, int height, QImage::Format format) {
  if (width <= 0 || height <= 0) return QImage();
  QImage image(width, height, format);
  // Opaque black in both formats: a fresh GDI bitmap reads as black.
  image.fill(QColor(0, 0, 0, 255));
  return image;
}

}  // namespace

Surface::Surface(int width, int height, Kind kind) : m_kind(kind), m_size(std::max(width, 0), std::max(height, 0)) {
  if (kind != Kind::Bitmap) return;
  m_image = BlackImage(width, height, FormatFor(kind));
  m_size = m_image.size();  // a bitmap that could not be had is empty
}

// m_size is declared before m_image, so the size is read before the picture is moved away.
Surface::Surface(QImage image) : m_kind(Kind::Bitmap), m_size(image.size()), m_image(std::move(image)) {}

QImage& Surface::Image() {
  if (m_image.isNull() && !m_released && !m_size.isEmpty())
    m_image = BlackImage(m_size.width(), m_size.height(), FormatFor(m_kind));
  return m_image;
}

QSize Surface::Size() const {
  std::lock_guard lock(m_mutex);
  return m_size;
}

void Surface::Resize(int width, int height) {
  std::lock_guard lock(m_mutex);
  const QSize size(std::max(width, 0), std::max(height, 0));
  if (m_size == size) return;
  m_size = size;
  if (m_image.isNull()) return;  // made at the new size when first used
  const QImage::Format format = m_image.format();
  QImage resized = BlackImage(width, height, format);
  if (!resized.isNull()) {
    QPainter painter(&resized);
    // Source mode copies alpha as it is; the default mode would blend half-transparent pixels with
    // the black and make them opaque.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, m_image);
  }
  m_image = std::move(resized);
}

QImage Surface::Snapshot() const {
  std::lock_guard lock(m_mutex);
  if (m_image.isNull()) return BlackImage(m_size.width(), m_size.height(), FormatFor(m_kind));
  return m_image.copy();
}

void Surface::ReleasePixels() {
  std::lock_guard lock(m_mutex);
  if (m_kind != Kind::Window) return;
  m_released = true;
  m_image = QImage();
}

bool Surface::RestorePixels() {
  std::lock_guard lock(m_mutex);
  const bool released = m_released;
  m_released = false;
  return released;
}

bool Surface::Released() const {
  std::lock_guard lock(m_mutex);
  return m_released;
}

void Surface::SetDirtyCallback(DirtyCallback callback) {
  std::lock_guard lock(m_mutex);
  m_onDirty = std::move(callback);
}

void Surface::MarkDirty(const QRect& rect) {
  std::lock_guard lock(m_mutex);
  // On a 100 by 50 surface, a 20 by 20 rectangle at (90, 40) is reported as 10 by 10.
  if (m_onDirty && !rect.isEmpty()) m_onDirty(rect.intersected(QRect(QPoint(0, 0), m_size)));
}

}  // namespace ui
