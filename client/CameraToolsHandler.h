// What the camera SDK's callbacks hand the camera tools page while it is registered with the main window: the
// page's handlers and the LAN search result it is posted. The handlers run on the SDK's threads and only reach
// the page's model or post.
#pragma once

#include <cstdint>

#include "platform/win/types.h"

// Posted to the camera tools page with a search result (WM_USER + n).
constexpr UINT kWmDeviceSearchResult = 0x0400 + 102;

#pragma pack(push, 4)
// One search result for the camera tools page (4,344 bytes, heap, freed by the receiver).
struct _SEARCH_RESULT_MSG {
  int32_t reserved;
  int32_t value;
  char record[4328];
  int64_t fourth;
};
#pragma pack(pop)
static_assert(sizeof(_SEARCH_RESULT_MSG) == 4344);

// The camera tools page's handlers, called first by every callback while the page is registered.
class ICameraToolsHandler {
 public:
  virtual void OnStatusEvent(LONGLONG loginHandle, LONG code, const char* data, LONG length) = 0;
  virtual void OnAuxResponse(LONGLONG loginHandle, DWORD command, DWORD status, const char* data, LONG length) = 0;
  // Posts WM_DEVICE_SEARCH_RESULT with the message, which the page frees; false when it could not post.
  virtual bool PostSearchResult(_SEARCH_RESULT_MSG* message) = 0;

 protected:
  ~ICameraToolsHandler() = default;
};
