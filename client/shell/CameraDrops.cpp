/*
 * Counts each camera's lost items by place and hands them out as rate-limited reports. Note adds
 * to two sets of counters under one lock: TakeDue empties the pending ones, while the totals keep
 * growing.
 */
#include "client/shell/CameraDrops.h"

void CCameraDrops::Note(LONGLONG loginHandle, Place place, int64_t count) {
  if (count <= 0 || place < 0 || place >= kPlaces) return;
  std::lock_guard<std::mutex> lock(m_lock);
  Camera& camera = m_cameras[loginHandle];
  camera.pending[place] += count;
  camera.totals[place] += count;
}

std::vector<CCameraDrops::Report> CCameraDrops::TakeDue(uint64_t nowMs) {
  std::vector<Report> due;
  std::lock_guard<std::mutex> lock(m_lock);
  for (auto& [handle, camera] : m_cameras) {
    int64_t pending = 0;
    for (int64_t count : camera.pending) pending += count;
    if (pending == 0) continue;
    // With the 60000 ms interval, a camera reported at 100000 is held back at 159999 and due at
    // 160000; its pending counts keep adding up meanwhile.
    if (camera.reported && nowMs - camera.lastReportMs < m_intervalMs) continue;
    Report report;
    report.loginHandle = handle;
    for (int place = 0; place < kPlaces; ++place) {
      report.counts[place] = camera.pending[place];
      // Sums the totals over the places, so it includes drops from earlier reports.
      report.total += camera.totals[place];
      camera.pending[place] = 0;
    }
    camera.reported = true;
    camera.lastReportMs = nowMs;
    due.push_back(report);
  }
  return due;
}

int64_t CCameraDrops::Total(LONGLONG loginHandle, Place place) {
  if (place < 0 || place >= kPlaces) return 0;
  std::lock_guard<std::mutex> lock(m_lock);
  const auto found = m_cameras.find(loginHandle);
  return found == m_cameras.end() ? 0 : found->second.totals[place];
}
