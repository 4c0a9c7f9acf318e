// The camera SDK's player layer: start-up and release, and the decoder options the program sets at start.
// Streams, decoding and display join with the video work.
#pragma once

#include "platform/win/types.h"

LONG Player_Init();
LONG Player_Release();
LONG IP_TPS_Init();
LONG IP_TPS_ReleaseAll();
// (most hardware decoders to use, 0 none; smallest picture, in pixels, that goes to a hardware decoder).
LONG IP_TPS_EnableHWDecoder(LONG nMaxCount, LONG nMinPixels);
LONG IP_TPS_EnableDirectShow(LONG nReserved, LONG bEnable);
