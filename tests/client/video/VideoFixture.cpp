#include "tests/client/video/VideoFixture.h"

#include "client/SystemSettings.h"
#include "tests/support/ProgramEnv.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>

namespace videotest {
namespace {

// Guards g_calls, since player calls may arrive on a thread other than the one reading the list.
std::mutex g_lock;
std::vector<std::string> g_calls;
Answers g_answers;

void Note(const std::string& text) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_calls.push_back(text);
}
std::string N(long long value) { return std::to_string(value); }

LONG OpenStream(void*, const BYTE*, LONG size, LONG type, LONG reserved) {
  Note("OpenStream " + N(type) + " " + N(size) + " " + N(reserved));
  return 0;
}
LONG SetStatus(void*, fPlayerStatusCallBack, void*) {
  Note("SetStatusEventCallBack");
  return 0;
}
// Logs only whether a callback was given, as its address means nothing to a test, but prints the
// user pointer so that it can be compared.
LONG SetDisplayFinish(void*, fDisplayFinishCallBack callback, void* user) {
  char text[64];
  std::snprintf(text, sizeof text, "SetDisplayFinishCallBack %s %p", callback != nullptr ? "set" : "null", user);
  Note(text);
  return 0;
}
LONG Play(void*, HWND) {
  Note("Play");
  return 0;
}
LONG SetBufferTick(void*, LONG ticks) {
  Note("SetBufferTick " + N(ticks));
  return 0;
}
LONG SetFullFill(void*, LONG value) {
  Note("SetFullFillStatus " + N(value));
  return 0;
}
// Reads the first 28 bytes of the object as seven 32-bit integers and logs numbers 2, 3, 5 and 6,
// counted from 0. With 0, 1, 10, 20, 4, 30, 40 and the name "a" the entry is "AddDisplayObject a
// 10,20 30,40". The object must be at least that long.
LONG AddObject(void*, const char* name, const BYTE* object) {
  int32_t v[7];
  std::memcpy(v, object, sizeof(v));
  Note(std::string("AddDisplayObject ") + name + " " + N(v[2]) + "," + N(v[3]) + " " + N(v[5]) + "," + N(v[6]));
  return 0;
}
LONG BufferIsFull(void*, LONG level) {
  Note("BufferIsFull " + N(level));
  return g_answers.bufferFull;
}
// Logs the key flag and the time but not the data or its size: a key frame at time 40 reads
// "InputVideoData 1 40".
LONG InputVideo(void*, const BYTE*, LONG, LONG key, LONGLONG time) {
  Note("InputVideoData " + N(key) + " " + N(time));
  return g_answers.inputVideo;
}
LONG InputAudio(void*, const BYTE*, LONG, LONGLONG time) {
  Note("InputAudioData " + N(time));
  return 0;
}
LONG ClearBuffer(void*) {
  Note("ClearBuffer");
  return 0;
}
LONG Refresh(void*) {
  Note("RefreshSurface");
  return 0;
}
LONG SoundOn(void*) {
  Note("PlaySoundShare");
  return 0;
}
LONG SoundOff(void*) {
  Note("StopSoundShare");
  return 0;
}
LONG CloseNoWait(void*) {
  Note("CloseStreamWitoutWait");
  return 0;
}
LONG Delete(void*) {
  Note("DeleteStream");
  return 0;
}
LONG PlayFile(void*, HWND, const char* path, LONG mode) {
  Note(std::string("PlayLocFile ") + path + " " + N(mode));
  return 0;
}
LONG CatchPicture(void*, const char* path, LONG reserved) {
  Note(std::string("CatchPicByFileName ") + path + " " + N(reserved));
  return g_answers.catchPicture;
}
// The result doubles as the recording handle that InputRecord and StopRecord log. It is 0 by
// default, so a test that needs a running recording sets startRecord first.
LONGLONG StartRecord(const BYTE*, const char* path, LONG a, LONG b, LONG mode, LONG stream, LONG reserved) {
  Note(std::string("StartRecordStream ") + path + " " + N(a) + " " + N(b) + " " + N(mode) + " " + N(stream) + " " +
       N(reserved));
  return g_answers.startRecord;
}
LONG InputRecord(LONGLONG handle, const BYTE*, LONG, LONG video, LONG key, LONGLONG) {
  Note("InputRecordStream " + N(handle) + " " + N(video) + " " + N(key));
  return g_answers.inputRecord;
}
LONG StopRecord(LONGLONG handle) {
  Note("StopRecordStream " + N(handle));
  return 0;
}
LONG StartTalk(LONGLONG login, LONG, LONG, LONG, LONG) {
  Note("StartVoiceCom " + N(login));
  return 0;
}
LONG StopTalk(LONGLONG login) {
  Note("StopVoiceCom " + N(login));
  return 0;
}
// This and DiskFree answer without logging, so such queries do not show up among the calls a test
// compares.
LONG TalkOn(LONGLONG) { return g_answers.talkOn; }
int64_t DiskFree(const CString&) { return g_answers.freeMB; }

LONGLONG Login(const char*, LONG, const char*, const char*, LONG) { return g_answers.login; }
// The data callback is dropped, so no packet arrives by itself; Deliver brings them in. Each play
// gets the same handle, kPlay, and the logged stream number tells them apart.
LONGLONG RealPlay(LONGLONG login, const char*, const char*, const char*, fRealDataCallBack, const _IPC_CLIENT_RECORD* c,
                  LONG) {
  Note("RealPlayEx " + N(login) + " " + N(c->Stream));
  return kPlay;
}
LONG StopPlay(LONGLONG play) {
  Note("StopRealPlay " + N(play));
  return 0;
}
LONG StopPlayNoWait(LONGLONG play) {
  Note("StopRealPlayWithoutWait " + N(play));
  return 0;
}
LONG Logout(LONGLONG) { return 0; }

}  // namespace

Answers& Answer() { return g_answers; }

// Returns a copy made under the lock, so the caller can walk it while further calls are logged.
std::vector<std::string> Calls() {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_calls;
}

void ClearCalls() {
  std::lock_guard<std::mutex> lock(g_lock);
  g_calls.clear();
}

// Matches at the start of the text only, so a short prefix catches longer names too:
// "StopRealPlay" also finds "StopRealPlayWithoutWait 99", while "StopRealPlay " with the space
// does not.
std::vector<std::string> CallsOf(const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& call : Calls()) {
    if (call.rfind(prefix, 0) == 0) out.push_back(call);
  }
  return out;
}

std::vector<BYTE> Header(int width, int height, int frameRate, bool audio) {
  // Zero-filled, so each field not set below reads as 0.
  std::vector<BYTE> bytes(IPC_STREAM_HEADER_SIZE, 0);
  auto* header = reinterpret_cast<_STREAM_HEADER*>(bytes.data());
  std::memcpy(header->Magic, IPC_STREAM_MAGIC, 4);
  header->VideoPresent = 1;
  header->AudioPresent = audio ? 1 : 0;
  header->Video.Codec = IPC_CODEC_H264;
  header->Video.Width = width;
  header->Video.Height = height;
  header->Video.FrameRate = frameRate;
  return bytes;
}

void VideoTest::SetUp() {
  // Must precede EnsureApplication, because Qt picks its platform when the application is created.
  // The final 0 keeps a value already set in the environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ui::EnsureApplication();
  g_answers = Answers{};
  ClearCalls();
  // A copy, taken before the reference below overwrites the live table.
  m_savedStreams = GetDeviceStreamSdk();
  DeviceStreamSdk& streams = GetDeviceStreamSdk();
  streams.Login = &Login;
  streams.RealPlayEx = &RealPlay;
  streams.StopRealPlay = &StopPlay;
  streams.StopRealPlayWithoutWait = &StopPlayNoWait;
  streams.Logout = &Logout;
  streams.LogoutWithoutWait = &Logout;
  m_savedVideo = GetVideoSdk();
  VideoSdk& video = GetVideoSdk();
  video.OpenStream = &OpenStream;
  video.SetStatusEventCallBack = &SetStatus;
  video.SetDisplayFinishCallBack = &SetDisplayFinish;
  video.Play = &Play;
  video.SetBufferTick = &SetBufferTick;
  video.SetFullFillStatus = &SetFullFill;
  video.AddDisplayObject = &AddObject;
  video.BufferIsFull = &BufferIsFull;
  video.InputVideoData = &InputVideo;
  video.InputAudioData = &InputAudio;
  video.ClearBuffer = &ClearBuffer;
  video.RefreshSurface = &Refresh;
  video.PlaySoundShare = &SoundOn;
  video.StopSoundShare = &SoundOff;
  video.CloseStreamWitoutWait = &CloseNoWait;
  video.DeleteStream = &Delete;
  video.PlayLocFile = &PlayFile;
  video.CatchPicByFileName = &CatchPicture;
  video.StartRecordStream = &StartRecord;
  video.InputRecordStream = &InputRecord;
  video.StopRecordStream = &StopRecord;
  video.StartVoiceCom = &StartTalk;
  video.StopVoiceCom = &StopTalk;
  video.IsAudioTalkOn = &TalkOn;
  video.DiskFreeMB = &DiskFree;

  g_pDataCache = new CDataCache();
  auto* organ = new _ORGAN_INFO;
  organ->id = 1;
  g_pDataCache->addOrgan(organ);
  auto* device = new _DEVICE_INFO;
  device->id = kDevice;
  device->idText.Format(L"%lld", static_cast<long long>(kDevice));
  device->organ_id = 1;
  device->device_type = 1;
  device->name = L"gate";
  device->ip = L"127.0.0.1";
  device->ptzport = 1;
  g_pDataCache->addDevice(device);
  theApp.m_nAdminFlag = 1;
  GetSystemSettings().BufferTick = 200;
  GetSystemSettings().FullFill = 1;
  m_devices = std::make_unique<CDevDlg>();
  m_devices->RefreshDeviceTree(nullptr);
}

void VideoTest::TearDown() {
  m_devices.reset();
  delete g_pDataCache;
  g_pDataCache = nullptr;
  telvane::test::GrantRights({});
  telvane::test::ClearUiSwitches();
  GetDeviceStreamSdk() = m_savedStreams;
  GetVideoSdk() = m_savedVideo;
}

// Needs a session with an open play, otherwise the assertions fail and end this function, though
// not the calling test. The stream is looked up by kPlay, while the handle argument only goes on
// to the callbacks, so a test can send a packet under a different handle.
void VideoTest::Deliver(LONG type, const std::vector<BYTE>& data, LONG key, LONGLONG time, LONGLONG handle) {
  std::shared_ptr<_DEVICE_HANDLE> session = m_devices->GetSession(kDevice);
  ASSERT_TRUE(session);
  _IPC_FRAME_RECORD frame{};
  frame.KeyFrame = key;
  frame.TimeStamp = time;
  // The callbacks take a writable pointer, so they get a copy and the caller's packet stays
  // unchanged.
  std::vector<BYTE> copy = data;
  _DEVICE_HANDLE::Stream* stream = session->StreamOfHandle(kPlay);
  ASSERT_NE(stream, nullptr);
  EnterCriticalSection(stream->lock);
  session->DoCallBackList(*stream, handle, type, reinterpret_cast<char*>(copy.data()), static_cast<LONG>(copy.size()),
                          &frame);
  LeaveCriticalSection(stream->lock);
}

}  // namespace videotest
