// The device tabs' configuration pages that take the cameras' replies and events: a page is listed while it
// is the current page of its tab (from its show to its hide or destruction). The main window's SDK callbacks
// offer every auxiliary reply and status event here on the SDK's thread; a listed page only copies and posts.
//
// Locking: one mutex over the list, held while a page is offered a reply, so a page that leaves the list (UI
// thread) waits for a running offer to end.
#pragma once

#include <cstdint>

// A page that takes replies and events.
class CConfigReplyTarget {
 public:
  virtual ~CConfigReplyTarget() = default;
  // SDK thread: copy and post only. 0.
  virtual int OnConfigReply(int64_t loginHandle, uint32_t value, const char* text) = 0;
  virtual int OnConfigEvent(int64_t loginHandle, long code, const char* text) { return 0; }
};

void ListConfigPage(CConfigReplyTarget* page);
void UnlistConfigPage(CConfigReplyTarget* page);
// Offers the reply or event to every listed page.
void OfferConfigReply(int64_t loginHandle, uint32_t value, const char* text);
void OfferConfigEvent(int64_t loginHandle, long code, const char* text);
