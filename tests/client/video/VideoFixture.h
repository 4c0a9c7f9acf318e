// A device tree with one camera whose SDK is recorded: logins answer handle 7, real plays handle 99, and every
// player, recording and talk call of the video windows is written to a list as text. Tests deliver packets as
// the SDK's stream thread would, through the session's data callback.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "client/DataCache.h"
#include "client/devices/DevDlg.h"
#include "client/shell/RanvikClientApp.h"
#include "client/video/VideoSdk.h"
#include "platform/camsdk/StreamRecords.h"
#include "platform/ui/app.h"

namespace videotest {

constexpr LONGLONG kLogin = 7;
constexpr LONGLONG kPlay = 99;
constexpr int64_t kDevice = 12;

// What the recorded SDK answers.
struct Answers {
  LONG bufferFull = 0;      // IP_TPS_BufferIsFull
  LONG inputVideo = 0;      // IP_TPS_InputVideoData
  LONGLONG login = kLogin;  // the login call
  LONG catchPicture = 0;
  LONGLONG startRecord = 0;  // 0: refused, as the SDK does without a recorder
  LONG inputRecord = 0;
  LONG talkOn = 0;
  int64_t freeMB = 100000;
};

Answers& Answer();
std::vector<std::string> Calls();
void ClearCalls();
// Calls whose text begins with the prefix.
std::vector<std::string> CallsOf(const std::string& prefix);

// A stream header with the size, rate and audio switch given.
std::vector<BYTE> Header(int width, int height, int frameRate, bool audio);

// The device layer with one device (id kDevice, "gate(online)" in the tree) and recorded SDK calls.
class VideoTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Delivers one packet as the SDK's stream thread does.
  void Deliver(LONG type, const std::vector<BYTE>& data, LONG key = 0, LONGLONG time = 0, LONGLONG handle = kPlay);
  void DeliverFrame(bool key, LONGLONG time = 0) { Deliver(IPC_STREAM_DATA_VIDEO, std::vector<BYTE>(64, 1), key ? 1 : 0, time); }

  std::unique_ptr<CDevDlg> m_devices;
  DeviceStreamSdk m_savedStreams{};
  VideoSdk m_savedVideo{};
};

}  // namespace videotest
