#include "client/video/VideoSdk.h"

#include "BaseClass/PathUtil.h"
#include "platform/camsdk/NetSdk.h"

namespace {

// The SDK has no local recorder yet: every recording is refused, so the windows show their refusal.
LONGLONG RefuseRecordStream(const BYTE*, const char*, LONG, LONG, LONG, LONG, LONG) { return 0; }
LONG NoRecordInput(LONGLONG, const BYTE*, LONG, LONG, LONG, LONGLONG) { return kRecordStreamStop; }
LONG NoRecordStop(LONGLONG) { return 0; }

}  // namespace

VideoSdk DefaultVideoSdk() {
  VideoSdk sdk{};
  sdk.OpenStream = IP_TPS_OpenStream;
  sdk.SetStatusEventCallBack = IP_TPS_SetStatusEventCallBack;
  sdk.Play = IP_TPS_Play;
  sdk.SetBufferTick = IP_TPS_SetBufferTick;
  sdk.SetFullFillStatus = IP_TPS_SetFullFillStatus;
  sdk.AddDisplayObject = IP_TPS_AddDisplayObject;
  sdk.BufferIsFull = IP_TPS_BufferIsFull;
  sdk.InputVideoData = IP_TPS_InputVideoData;
  sdk.InputAudioData = IP_TPS_InputAudioData;
  sdk.ClearBuffer = IP_TPS_ClearBuffer;
  sdk.RefreshSurface = IP_TPS_RefreshSurface;
  sdk.PlaySoundShare = IP_TPS_PlaySoundShare;
  sdk.StopSoundShare = IP_TPS_StopSoundShare;
  sdk.CloseStreamWitoutWait = IP_TPS_CloseStreamWitoutWait;
  sdk.DeleteStream = IP_TPS_DeleteStream;
  sdk.PlayLocFile = IP_TPS_PlayLocFile;
  sdk.CatchPicByFileName = IP_TPS_CatchPicByFileName;
  sdk.StartRecordStream = RefuseRecordStream;
  sdk.InputRecordStream = NoRecordInput;
  sdk.StopRecordStream = NoRecordStop;
  sdk.StartVoiceCom = IP_NET_DVR_StartVoiceCom;
  sdk.StopVoiceCom = IP_NET_DVR_StopVoiceCom;
  sdk.IsAudioTalkOn = IP_NET_DVR_IsAudioTalkOn;
  sdk.DiskFreeMB = GetDiskFreeMB;
  return sdk;
}

VideoSdk& GetVideoSdk() {
  static VideoSdk sdk = DefaultVideoSdk();
  return sdk;
}
