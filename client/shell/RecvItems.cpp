/*
 * Allocates and frees a receive item as one malloc block, the header first and the data area right
 * behind it, so an item must end in Free and not in delete.
 */
#include "client/shell/RecvItems.h"

#include <tinyxml.h>

#include <cstdlib>
#include <new>

_RECV_ITEM* _RECV_ITEM::Allocate(int32_t capacity) {
  if (capacity < 0) return nullptr;
  void* block = std::malloc(sizeof(_RECV_ITEM) + static_cast<size_t>(capacity));
  if (block == nullptr) return nullptr;
  auto* item = new (block) _RECV_ITEM();
  item->nCapacity = capacity;
  return item;
}

void _RECV_ITEM::ReleaseDocument(_RECV_ITEM* item) {
  if (item == nullptr) return;
  delete item->pDoc;
  item->pDoc = nullptr;
}

void _RECV_ITEM::Free(_RECV_ITEM* item) {
  if (item == nullptr) return;
  ReleaseDocument(item);
  item->~_RECV_ITEM();
  std::free(item);
}
