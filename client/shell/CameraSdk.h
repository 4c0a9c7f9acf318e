// The camera SDK as the shell calls it: one virtual operation per SDK call, so that the start-up and release
// orders are written once (StartCameraSdk, ReleaseCameraSdk) and a test can record the calls. The default
// instance forwards each call to the SDK layer (platform/camsdk).
//
// Start-up order: Player_Init, IP_NET_DVR_Init, IP_TPS_Init, decoder options, automatic reconnection.
// Release order, after the callbacks are detached: Player_Release, IP_TPS_ReleaseAll, IP_NET_DVR_Cleanup; no
// callback arrives after them.
#pragma once

#include "platform/camsdk/NetSdk.h"
#include "platform/win/types.h"

class SystemSettings;

class CCameraSdk {
 public:
  virtual ~CCameraSdk() = default;

  virtual LONG PlayerInit();
  virtual LONG NetInit();
  virtual LONG TpsInit();
  virtual LONG EnableHWDecoder(LONG maxCount, LONG minPixels);
  virtual LONG EnableDirectShow(LONG reserved, LONG enable);
  virtual LONG SetAutoReconnect(LONGLONG loginHandle, LONG enable);
  virtual LONG SetStatusEventCallBack(fStatusEventCallBack callback, void* user);
  virtual LONG SetAUXResponseCallBack(fAUXResponseCallBack callback, void* user);
  virtual LONG SetSearchStatusCallBack(fSearchStatusCallBack callback, void* user);
  virtual LONG PlayerRelease();
  virtual LONG TpsReleaseAll();
  virtual LONG NetCleanup();
};

// The instance that forwards to the SDK layer.
CCameraSdk& DefaultCameraSdk();

// Routes the layer's log into the program's event log (CameraSdkLog.h), then starts the SDK's player, network and
// decoding layers and applies the decoder options of the settings:
// HwEnable non-zero gives the hardware decoder (HwMaxCnt, HwMinRes), otherwise (0, 19200000); DirectShow
// (0, DShow); automatic reconnection (0, 1). The SDK's results are not checked.
void StartCameraSdk(CCameraSdk& sdk, const SystemSettings& settings);

// The three callbacks, each registered with the given user pointer.
void AttachCameraCallbacks(CCameraSdk& sdk, fStatusEventCallBack status, fAUXResponseCallBack reply,
                           fSearchStatusCallBack search, void* user);
// Detaches the callbacks: each first with no callback and the user pointer (handlers of other users stay),
// then with no callback and no user pointer.
void DetachCameraCallbacks(CCameraSdk& sdk, void* user);

// Player_Release, IP_TPS_ReleaseAll, IP_NET_DVR_Cleanup; then the layer's log goes back to its default.
void ReleaseCameraSdk(CCameraSdk& sdk);
