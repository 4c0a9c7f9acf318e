/*
 * Puts the camera SDK's C functions behind virtual methods, each forwarding to one call, and fixes
 * the order in which the shell uses them. StartCameraSdk runs first, AttachCameraCallbacks then
 * registers three handlers under one user pointer, and DetachCameraCallbacks needs that same
 * pointer before ReleaseCameraSdk shuts the layers down. These functions take the object by
 * reference, so a derived class can stand in for the real SDK.
 */
#include "client/shell/CameraSdk.h"

#include "client/SystemSettings.h"
#include "client/shell/CameraSdkLog.h"
#include "platform/camsdk/PlayerSdk.h"

namespace {

// The minimum picture size (in pixels) the hardware decoder takes when it is switched off: high enough that no
// stream reaches it.
constexpr LONG kHwDecoderOffMinPixels = 19200000;

}  // namespace

LONG CCameraSdk::PlayerInit() { return Player_Init(); }
LONG CCameraSdk::NetInit() { return IP_NET_DVR_Init(); }
LONG CCameraSdk::TpsInit() { return IP_TPS_Init(); }
LONG CCameraSdk::EnableHWDecoder(LONG maxCount, LONG minPixels) { return IP_TPS_EnableHWDecoder(maxCount, minPixels); }
LONG CCameraSdk::EnableDirectShow(LONG reserved, LONG enable) { return IP_TPS_EnableDirectShow(reserved, enable); }
LONG CCameraSdk::SetAutoReconnect(LONGLONG loginHandle, LONG enable) {
  return IP_NET_DVR_SetAutoReconnect(loginHandle, enable);
}
LONG CCameraSdk::SetStatusEventCallBack(fStatusEventCallBack callback, void* user) {
  return IP_NET_DVR_SetStatusEventCallBack(callback, user);
}
LONG CCameraSdk::SetAUXResponseCallBack(fAUXResponseCallBack callback, void* user) {
  return IP_NET_DVR_SetAUXResponseCallBack(callback, user);
}
LONG CCameraSdk::SetSearchStatusCallBack(fSearchStatusCallBack callback, void* user) {
  return IP_NET_DVR_SetSearchStatusCallBack(callback, user);
}
LONG CCameraSdk::PlayerRelease() { return Player_Release(); }
LONG CCameraSdk::TpsReleaseAll() { return IP_TPS_ReleaseAll(); }
LONG CCameraSdk::NetCleanup() { return IP_NET_DVR_Cleanup(); }

// The instance is built on the first call, once even if several threads arrive together, and later
// callers share it.
CCameraSdk& DefaultCameraSdk() {
  static CCameraSdk sdk;
  return sdk;
}

void StartCameraSdk(CCameraSdk& sdk, const SystemSettings& settings) {
  // The log route goes in before the first SDK call, so lines written during initialisation
  // already reach the event log.
  RouteCameraSdkLog();
  sdk.PlayerInit();
  sdk.NetInit();
  sdk.TpsInit();
  if (settings.HwEnable != 0) {
    sdk.EnableHWDecoder(settings.HwMaxCnt, settings.HwMinRes);
  } else {
    sdk.EnableHWDecoder(0, kHwDecoderOffMinPixels);
  }
  sdk.EnableDirectShow(0, settings.DShow);
  sdk.SetAutoReconnect(0, 1);
}

void AttachCameraCallbacks(CCameraSdk& sdk, fStatusEventCallBack status, fAUXResponseCallBack reply,
                           fSearchStatusCallBack search, void* user) {
  sdk.SetStatusEventCallBack(status, user);
  sdk.SetAUXResponseCallBack(reply, user);
  sdk.SetSearchStatusCallBack(search, user);
}

void DetachCameraCallbacks(CCameraSdk& sdk, void* user) {
  sdk.SetStatusEventCallBack(nullptr, user);
  sdk.SetAUXResponseCallBack(nullptr, user);
  sdk.SetSearchStatusCallBack(nullptr, user);
  sdk.SetStatusEventCallBack(nullptr, nullptr);
  sdk.SetAUXResponseCallBack(nullptr, nullptr);
  sdk.SetSearchStatusCallBack(nullptr, nullptr);
}

void ReleaseCameraSdk(CCameraSdk& sdk) {
  sdk.PlayerRelease();
  sdk.TpsReleaseAll();
  sdk.NetCleanup();
  // The route comes out last, so lines written while the layers shut down are still recorded.
  UnrouteCameraSdkLog();
}
