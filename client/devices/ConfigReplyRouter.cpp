/*
 * Keeps one list of page pointers under one mutex and passes each reply or event to the pages on
 * it. The pages are not owned: a page must unlist itself before it is destroyed, or the next offer
 * calls a dead object.
 */
#include "client/devices/ConfigReplyRouter.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

std::mutex g_lock;
std::vector<CConfigReplyTarget*> g_pages;

}  // namespace

void ListConfigPage(CConfigReplyTarget* page) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (std::find(g_pages.begin(), g_pages.end(), page) == g_pages.end()) g_pages.push_back(page);
}

void UnlistConfigPage(CConfigReplyTarget* page) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_pages.erase(std::remove(g_pages.begin(), g_pages.end(), page), g_pages.end());
}

void OfferConfigReply(int64_t loginHandle, uint32_t value, const char* text) {
  std::lock_guard<std::mutex> lock(g_lock);
  // std::mutex is not recursive, so a page must not list or unlist itself from inside this call.
  for (CConfigReplyTarget* page : g_pages) page->OnConfigReply(loginHandle, value, text);
}

void OfferConfigEvent(int64_t loginHandle, long code, const char* text) {
  std::lock_guard<std::mutex> lock(g_lock);
  for (CConfigReplyTarget* page : g_pages) page->OnConfigEvent(loginHandle, code, text);
}
