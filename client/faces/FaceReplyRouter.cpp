/*
 * Fans a face-library reply out to the listed windows as posted messages. One mutex guards the
 * window list, so listing, unlisting and the posting walk exclude each other. PostMessage queues
 * and returns without running the receiver, so holding the mutex during the walk cannot wait on a
 * window.
 */
#include "client/faces/FaceReplyRouter.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "client/faces/FaceImportSheetDlg.h"
#include "platform/win/message.h"

namespace {

std::mutex g_lock;
std::vector<HWND> g_windows;

bool IsFaceCommand(uint32_t command) {
  return command == 752 || command == 753 || command == 754 || command == 759 || command == 761;
}

}  // namespace

void ListFaceReplyWindow(HWND window) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (window != nullptr && std::find(g_windows.begin(), g_windows.end(), window) == g_windows.end())
    g_windows.push_back(window);
}

void UnlistFaceReplyWindow(HWND window) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_windows.erase(std::remove(g_windows.begin(), g_windows.end(), window), g_windows.end());
}

void OfferFaceReply(int64_t loginHandle, uint32_t value, const char* text) {
  // The high byte is masked off for the test only: 0x010002F0 counts as 752 (0x2F0), and the
  // window still receives the whole value.
  if (!IsFaceCommand(value & 0x00FFFFFFu)) return;
  std::lock_guard<std::mutex> lock(g_lock);
  const size_t length = text != nullptr ? std::strlen(text) : 0;
  for (HWND window : g_windows) {
    char* copy = nullptr;
    if (text != nullptr) {
      copy = new char[length + 1];
      std::memcpy(copy, text, length + 1);
    }
    auto* reply = new FaceAuxReply{loginHandle, value};
    // A refused post leaves both copies here, so they are freed at once.
    if (!::PostMessage(window, WM_FACE_AUX_REPLY, reinterpret_cast<WPARAM>(copy), reinterpret_cast<LPARAM>(reply))) {
      delete[] copy;
      delete reply;
    }
  }
}
