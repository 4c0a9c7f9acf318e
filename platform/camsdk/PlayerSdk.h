// The camera SDK's player layer: start-up and release, and the decoder options the program sets at start.
// Streams, decoding and display are in PlayerStreams.h.
#pragma once

#include "platform/win/types.h"

LONG Player_Init();
LONG Player_Release();
LONG IP_TPS_Init();
LONG IP_TPS_ReleaseAll();
// (most hardware decoders to use, 0 none; smallest picture, in pixels, that goes to a hardware decoder).
LONG IP_TPS_EnableHWDecoder(LONG nMaxCount, LONG nMinPixels);
LONG IP_TPS_EnableDirectShow(LONG nReserved, LONG bEnable);

namespace camsdk {
// IP_TPS_ReleaseAll also deletes every player stream: the player library (PlayerStreams.h) hooks itself in here
// when it makes its first stream, so that this layer needs no window code.
void SetPlayerReleaseHook(void (*release)());

// The decoder options last set with IP_TPS_EnableHWDecoder and IP_TPS_EnableDirectShow.
struct DecoderOptions {
  LONG hwMaxCount;
  LONG hwMinPixels;
  bool directShow;
};
DecoderOptions CurrentDecoderOptions();
}  // namespace camsdk
