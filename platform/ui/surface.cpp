#include "platform/ui/surface.h"

#include <QPainter>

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

Surface::Surface(int width, int height, Kind kind) : m_image(BlackImage(width, height, FormatFor(kind))) {
  if (m_image.isNull()) m_image = QImage(0, 0, FormatFor(kind));
}

Surface::Surface(QImage image) : m_image(std::move(image)) {}

QSize Surface::Size() const {
  std::lock_guard lock(m_mutex);
  return m_image.size();
}

void Surface::Resize(int width, int height) {
  std::lock_guard lock(m_mutex);
  if (m_image.width() == width && m_image.height() == height) return;
  const QImage::Format format = m_image.format() == QImage::Format_Invalid ? QImage::Format_RGB32 : m_image.format();
  QImage resized = BlackImage(width, height, format);
  if (resized.isNull()) {
    m_image = QImage(0, 0, format);
    return;
  }
  if (!m_image.isNull()) {
    QPainter painter(&resized);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, m_image);
  }
  m_image = std::move(resized);
}

QImage Surface::Snapshot() const {
  std::lock_guard lock(m_mutex);
  return m_image.copy();
}

void Surface::SetDirtyCallback(DirtyCallback callback) {
  std::lock_guard lock(m_mutex);
  m_onDirty = std::move(callback);
}

void Surface::MarkDirty(const QRect& rect) {
  std::lock_guard lock(m_mutex);
  if (m_onDirty && !rect.isEmpty()) m_onDirty(rect.intersected(m_image.rect()));
}

}  // namespace ui
