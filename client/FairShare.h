// CFairShare: the bound of a queue that several cameras fill. While the queue is within its bounds (items and
// bytes) everything is taken; past them a camera may still add while it holds less than its share, the bounds
// divided by the number of cameras holding items (itself included). A camera that sends more than is drained
// therefore fills the queue with its own surplus and then loses only what it sends beyond that, while the others
// keep everything; the queue never holds much more than twice its bounds. What is refused is the newest item of
// the camera over its share, so the refusal can be known before any work is spent on the item.
//
// Not locked: the owner's lock guards it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <map>

template <typename Key>
class CFairShare {
 public:
  CFairShare(size_t maxItems, size_t maxBytes) : m_maxItems(maxItems), m_maxBytes(maxBytes) {}
  void SetBounds(size_t maxItems, size_t maxBytes) {
    m_maxItems = maxItems;
    m_maxBytes = maxBytes;
  }

  bool Admits(const Key& key, size_t bytes) const {
    if (m_items < m_maxItems && bytes <= m_maxBytes - std::min(m_bytes, m_maxBytes)) return true;
    const auto found = m_shares.find(key);
    const size_t holders = m_shares.size() + (found == m_shares.end() ? 1 : 0);
    const size_t items = found == m_shares.end() ? 0 : found->second.items;
    const size_t held = found == m_shares.end() ? 0 : found->second.bytes;
    return items < m_maxItems / holders && held + bytes <= m_maxBytes / holders;
  }
  void Add(const Key& key, size_t bytes) {
    Share& share = m_shares[key];
    ++share.items;
    share.bytes += bytes;
    ++m_items;
    m_bytes += bytes;
  }
  void Remove(const Key& key, size_t bytes) {
    const auto found = m_shares.find(key);
    if (found == m_shares.end()) return;
    --m_items;
    m_bytes -= bytes;
    if (--found->second.items == 0)
      m_shares.erase(found);
    else
      found->second.bytes -= bytes;
  }
  size_t Items() const { return m_items; }
  size_t Bytes() const { return m_bytes; }
  size_t ItemsOf(const Key& key) const {
    const auto found = m_shares.find(key);
    return found == m_shares.end() ? 0 : found->second.items;
  }

 private:
  struct Share {
    size_t items = 0;
    size_t bytes = 0;
  };
  size_t m_maxItems;
  size_t m_maxBytes;
  size_t m_items = 0;
  size_t m_bytes = 0;
  std::map<Key, Share> m_shares;
};
