#include "client/capture/CapturePane.h"

#include <algorithm>

CCapturePane::CCapturePane() { InitializeCriticalSection(&m_lock); }

CCapturePane::~CCapturePane() {
  StopDisplay();
  DeleteCriticalSection(&m_lock);
}

_CAPTURE_RECORD* CCapturePane::TakeItem() {
  if (!m_pool.empty()) {
    _CAPTURE_RECORD* item = m_pool.back();
    m_pool.pop_back();
    return item;
  }
  m_items.push_back(std::make_unique<_CAPTURE_RECORD>());
  return m_items.back().get();
}

int CCapturePane::AddCaptureRecord(LONGLONG, _CAPTURE_RECORD* record) {
  if (record == nullptr) return 0;
  m_nReceived.fetch_add(1);
  if (IsRunning() == 0) return 0;
  win::CritSecLock lock(&m_lock);
  _CAPTURE_RECORD* item = TakeItem();
  *item = *record;
  item->RefCount = 1;
  m_display.push_back(item);
  if (item->HasUser != 0) ++m_nQueuedRecognised;
  while (m_display.size() > kMaxQueued) {
    _CAPTURE_RECORD* oldest = m_display.front();
    m_display.pop_front();
    if (oldest->HasUser != 0) --m_nQueuedRecognised;
    if (--oldest->RefCount <= 0) m_pool.push_back(oldest);
  }
  return 0;
}

void CCapturePane::Release(_CAPTURE_RECORD* record) {
  if (record == nullptr) return;
  win::CritSecLock lock(&m_lock);
  if (--record->RefCount <= 0) {
    record->RefCount = 0;
    m_pool.push_back(record);
  }
}

int CCapturePane::StartDisplay() {
  if (IsRunning() != 0) return 0;
  return Start(kThreadStackBytes);
}

void CCapturePane::StopDisplay() {
  Kill(-1);
  win::CritSecLock lock(&m_lock);
  for (_CAPTURE_RECORD* item : m_display) {
    if (--item->RefCount <= 0) m_pool.push_back(item);
  }
  m_display.clear();
  m_nQueuedRecognised = 0;
}

int CCapturePane::Thread() {
  std::vector<_CAPTURE_RECORD*> batch;
  while (IsRunning() != 0) {
    batch.clear();
    size_t queuedAfter = 0;
    size_t recognisedAfter = 0;
    {
      win::CritSecLock lock(&m_lock);
      while (!m_display.empty() && batch.size() < static_cast<size_t>(kBatch)) {
        _CAPTURE_RECORD* item = m_display.front();
        m_display.pop_front();
        if (item->HasUser != 0) --m_nQueuedRecognised;
        batch.push_back(item);
      }
      queuedAfter = m_display.size();
      recognisedAfter = m_nQueuedRecognised;
    }
    if (!batch.empty() && ShowBatch(batch, queuedAfter, recognisedAfter) > 0) DrawView();
    if (queuedAfter == 0) Wait(kIdleWaitMs, 10);
  }
  return 0;
}

size_t CCapturePane::QueuedCount() {
  win::CritSecLock lock(&m_lock);
  return m_display.size();
}

size_t CCapturePane::PooledCount() {
  win::CritSecLock lock(&m_lock);
  return m_pool.size();
}

size_t CCapturePane::ItemCount() {
  win::CritSecLock lock(&m_lock);
  return m_items.size();
}
