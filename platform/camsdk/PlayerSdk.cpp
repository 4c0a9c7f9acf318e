/*
 * Holds the player's start-up flags, decoder options and release hook in one process-wide set of
 * atomics, so calls from different threads need no lock. The option setters only record values;
 * CurrentDecoderOptions hands them out as a copy, and IP_TPS_ReleaseAll runs the hook if one is
 * set.
 */
#include "platform/camsdk/PlayerSdk.h"

#include <atomic>

#include "platform/camsdk/NetSdk.h"

namespace {

struct PlayerOptions {
  std::atomic<bool> playerUp{false};
  std::atomic<bool> streamsUp{false};
  std::atomic<LONG> hwMaxCount{0};
  std::atomic<LONG> hwMinPixels{0};
  std::atomic<bool> directShow{false};
  std::atomic<void (*)()> releaseStreams{nullptr};
};

PlayerOptions& Options() {
  static PlayerOptions options;
  return options;
}

}  // namespace

LONG Player_Init() {
  Options().playerUp.store(true);
  return IPC_OK;
}

LONG Player_Release() {
  Options().playerUp.store(false);
  return IPC_OK;
}

LONG IP_TPS_Init() {
  Options().streamsUp.store(true);
  return IPC_OK;
}

camsdk::DecoderOptions camsdk::CurrentDecoderOptions() {
  return {Options().hwMaxCount.load(), Options().hwMinPixels.load(), Options().directShow.load()};
}

void camsdk::SetPlayerReleaseHook(void (*release)()) { Options().releaseStreams.store(release); }

LONG IP_TPS_ReleaseAll() {
  Options().streamsUp.store(false);
  if (auto release = Options().releaseStreams.load()) release();
  return IPC_OK;
}

LONG IP_TPS_EnableHWDecoder(LONG nMaxCount, LONG nMinPixels) {
  // Both values are checked before either is stored, so a refused call leaves the earlier options
  // in force.
  if (nMaxCount < 0 || nMinPixels < 0) return IPC_ERR_INVALID_ARGUMENT;
  Options().hwMaxCount.store(nMaxCount);
  Options().hwMinPixels.store(nMinPixels);
  return IPC_OK;
}

LONG IP_TPS_EnableDirectShow(LONG, LONG bEnable) {
  Options().directShow.store(bEnable != 0);
  return IPC_OK;
}
