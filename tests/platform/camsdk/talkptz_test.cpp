// Two-way talk and PTZ against camsim: the talk events and the camera's three refusals, PTZ movement and lens
// commands with their speeds, presets, and the preset list that comes back as a text report (event 21).
#include "SdkFixture.h"

namespace camsdk::test {
namespace {

using TalkPtz = SdkTest;

TEST_F(TalkPtz, TalkStartsStopsAndIsRefusedForTheCamerasReasons) {
  camsim::Camera* camera = AddCamera();
  const LONGLONG first = LoginOk(camera);
  const LONGLONG second = LoginOk(camera);

  EXPECT_EQ(IP_NET_DVR_IsAudioTalkOn(first), 0);
  ASSERT_EQ(IP_NET_DVR_StartVoiceCom(first, 0, 0, 0, 0), IPC_OK);
  ASSERT_TRUE(rec_.WaitEvent(first, IPC_EVENT_TALK_ON));
  EXPECT_EQ(IP_NET_DVR_IsAudioTalkOn(first), 1);
  EXPECT_TRUE(camera->Talking());

  // The camera talks with one client at a time.
  ASSERT_EQ(IP_NET_DVR_StartVoiceCom(second, 0, 0, 0, 0), IPC_OK);
  ASSERT_TRUE(rec_.WaitEvent(second, IPC_EVENT_TALK_BUSY));
  EXPECT_EQ(IP_NET_DVR_IsAudioTalkOn(second), 0);

  ASSERT_EQ(IP_NET_DVR_StopVoiceCom(first), IPC_OK);
  ASSERT_TRUE(rec_.WaitEvent(first, IPC_EVENT_TALK_OFF));
  EXPECT_EQ(IP_NET_DVR_IsAudioTalkOn(first), 0);
  EXPECT_TRUE(Eventually([&] { return !camera->Talking(); }));

  struct Case {
    int refusal;
    LONG event;
  } cases[] = {{proto::kTalkBadParameters, IPC_EVENT_TALK_BAD_PARAMETERS},
               {proto::kTalkAudioDisabled, IPC_EVENT_TALK_AUDIO_DISABLED},
               {proto::kTalkBusy, IPC_EVENT_TALK_BUSY}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal);
    camera->SetTalkRefusal(c.refusal);
    const size_t before = Recorder::Count(rec_.events(), first, c.event);
    ASSERT_EQ(IP_NET_DVR_StartVoiceCom(first, 0, 0, 0, 0), IPC_OK);
    EXPECT_TRUE(rec_.WaitEvents([&](const auto& es) { return Recorder::Count(es, first, c.event) > before; }));
    EXPECT_EQ(IP_NET_DVR_IsAudioTalkOn(first), 0);
  }
  EXPECT_EQ(Recorder::Count(rec_.events(), first, IPC_EVENT_TALK_ON), 1u);
  EXPECT_EQ(IP_NET_DVR_StartVoiceCom(first + 999, 0, 0, 0, 0), IPC_ERR_NOT_LOGGED_IN);
}

TEST_F(TalkPtz, ALostConnectionEndsTalk) {
  camsim::Camera* camera = AddCamera();
  const LONGLONG login = LoginOk(camera);
  ASSERT_EQ(IP_NET_DVR_StartVoiceCom(login, 0, 0, 0, 0), IPC_OK);
  ASSERT_TRUE(rec_.WaitEvent(login, IPC_EVENT_TALK_ON));
  camera->DropConnections();
  EXPECT_TRUE(rec_.WaitEvent(login, IPC_EVENT_TALK_OFF));
  EXPECT_EQ(IP_NET_DVR_IsAudioTalkOn(login), 0);
  // The camera forgot the talk with the connection: after the new login talk starts again.
  ASSERT_TRUE(rec_.WaitEvents([&](const auto& es) { return Recorder::Count(es, login, IPC_EVENT_LOGIN_OK) >= 2; }));
  ASSERT_EQ(IP_NET_DVR_StartVoiceCom(login, 0, 0, 0, 0), IPC_OK);
  EXPECT_TRUE(rec_.WaitEvents([&](const auto& es) { return Recorder::Count(es, login, IPC_EVENT_TALK_ON) >= 2; }));
}

TEST_F(TalkPtz, MovementsAndPresetsReachTheCamera) {
  camsim::Camera* camera = AddCamera();
  const LONGLONG login = LoginOk(camera);
  EXPECT_EQ(IP_NET_DVR_PTZControl(login, 17, 6, 6), IPC_OK);
  EXPECT_TRUE(Eventually([&] { return camera->Ptz().command == 17; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the head moves up for a while
  EXPECT_EQ(IP_NET_DVR_PTZControl(login, 26, 0, 0), IPC_OK);
  EXPECT_EQ(IP_NET_DVR_PTZControl(login, 24, 10, 1), IPC_OK);
  EXPECT_EQ(IP_NET_DVR_PTZControl(login, 26, 0, 0), IPC_OK);
  EXPECT_EQ(IP_NET_DVR_PTZControl(login, 11, 11, 0), IPC_ERR_INVALID_ARGUMENT) << "speeds are 0 to 10";
  EXPECT_EQ(IP_NET_DVR_PTZControl(login + 999, 17, 1, 1), IPC_ERR_NOT_LOGGED_IN);
  const std::vector<std::string> moves = {"move 17 6 6", "move 26 0 0", "move 24 10 1", "move 26 0 0"};
  ASSERT_TRUE(Eventually([&] { return camera->PtzLog().size() == moves.size(); }));
  EXPECT_EQ(camera->PtzLog(), moves);
  const camsim::PtzState moved = camera->Ptz();
  EXPECT_EQ(moved.command, 26);
  EXPECT_GT(moved.tilt, 0) << "up moved the head up";

  // Store the position as preset 12, move away, go back to it, delete it.
  EXPECT_EQ(IP_NET_DVR_PTZPreset(login, 8, 12), IPC_OK);
  EXPECT_EQ(IP_NET_DVR_PTZPreset(login, 8, 3), IPC_OK);
  EXPECT_EQ(IP_NET_DVR_PTZControlEx(login, "<xml><cmd>GetPresetList</cmd></xml>"), IPC_OK);
  ASSERT_TRUE(rec_.WaitEvent(login, IPC_EVENT_PTZ_TEXT));
  EXPECT_EQ(rec_.Last(login, IPC_EVENT_PTZ_TEXT).data, "\nPresetList^3^12\n");
  EXPECT_EQ(IP_NET_DVR_PTZControl(login, 19, 10, 10), IPC_OK);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the head moves away for a while
  EXPECT_EQ(IP_NET_DVR_PTZControl(login, 26, 0, 0), IPC_OK);
  EXPECT_EQ(IP_NET_DVR_PTZPreset(login, 39, 12), IPC_OK);
  EXPECT_EQ(IP_NET_DVR_PTZPreset(login, 9, 3), IPC_OK);
  EXPECT_EQ(IP_NET_DVR_PTZPreset(login, 7, 3), IPC_ERR_INVALID_ARGUMENT);
  ASSERT_TRUE(Eventually([&] { return camera->Ptz().presets.size() == 1; }));
  const camsim::PtzState back = camera->Ptz();
  EXPECT_EQ(back.pan, moved.pan);
  EXPECT_EQ(back.tilt, moved.tilt);
  EXPECT_EQ(back.presets.count(12), 1u);
  // None of these asked for a reply the program would see.
  EXPECT_TRUE(rec_.replies().empty());
}

}  // namespace
}  // namespace camsdk::test
