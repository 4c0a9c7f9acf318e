/*
 * Binds the entries of the call table to real functions: streams and display to the IP_TPS calls,
 * recording and talk to the IP_NET_DVR calls, free space to the program's own path helper. Callers
 * go through the one shared table, so an entry swapped there takes effect for whoever calls
 * through it next.
 */
#include "client/video/VideoSdk.h"

#include "core/PathUtil.h"
#include "platform/camsdk/NetSdk.h"

VideoSdk DefaultVideoSdk() {
  // Value-initialised, so an entry added to the struct but not bound below is null.
  VideoSdk sdk{};
  sdk.OpenStream = IP_TPS_OpenStream;
  sdk.SetStatusEventCallBack = IP_TPS_SetStatusEventCallBack;
  sdk.SetDisplayFinishCallBack = IP_TPS_SetDisplayFinishCallBack;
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
  sdk.StartRecordStream = IP_NET_DVR_StartRecordStream;
  sdk.InputRecordStream = IP_NET_DVR_InputRecordStream;
  sdk.StopRecordStream = IP_NET_DVR_StopRecordStream;
  sdk.StartVoiceCom = IP_NET_DVR_StartVoiceCom;
  sdk.StopVoiceCom = IP_NET_DVR_StopVoiceCom;
  sdk.IsAudioTalkOn = IP_NET_DVR_IsAudioTalkOn;
  sdk.DiskFreeMB = GetDiskFreeMB;
  return sdk;
}

VideoSdk& GetVideoSdk() {
  // Built on the first call; later calls return the same object, changes included.
  static VideoSdk sdk = DefaultVideoSdk();
  return sdk;
}
