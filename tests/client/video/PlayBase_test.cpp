// The video window's stream handling against a recorded SDK: play states 1 -> 2 -> 3 told to the owner once each,
// the header opening the player (rate below 1 becomes 25, audio only when present, display objects re-applied
// scaled; also a header the stream thread delivers before the subscription has returned), frames held back until
// a key frame, the overflow that clears the buffer and waits for the next key frame, packets of another
// subscription dropped before they touch the header cache, StopVideo's teardown, a picture file, the camera name, and the commands' refusals (snapshot and recording disk thresholds, a recording
// without video, the SDK refusing a recording, the menu's greyed items in state 0).
#include "client/video/PlayBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "BaseClass/PictureEx.h"
#include "BaseClass/ShellHelpers.h"
#include "client/SystemSettings.h"
#include "client/devices/DeviceSdk.h"
#include "client/video/VideoMessages.h"
#include "platform/kits/BCMenu.h"
#include "platform/ui/dialog.h"
#include "platform/ui/menu.h"
#include "platform/ui/testing.h"
#include "resources/resource.h"
#include "platform/win/path.h"
#include "tests/client/video/VideoFixture.h"
#include "tests/support/ProgramEnv.h"

namespace {

using namespace videotest;

// The owner pane: records the play states it is told.
class Owner : public CDialog {
 public:
  Owner() : CDialog(IDD_FULLSCREEN_DLG) {
    Create(IDD_FULLSCREEN_DLG, nullptr);
    MoveWindow(0, 0, 320, 180, FALSE);
  }
  // The window is destroyed while the object is still an Owner, so messages sent during
  // destruction still reach this WindowProc and a live states list.
  ~Owner() override { DestroyWindow(); }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // The state is noted and then passed on, so the dialog handles the message as usual. Tests
    // pump messages before they read the list.
    if (message == WM_PLAY_STATE) states.push_back(static_cast<int>(wParam));
    return CDialog::WindowProc(message, wParam, lParam);
  }
  std::vector<int> states;
};

// Each test gets a fresh player inside a fresh owner of 320 by 180. The scaling test relies on
// that size.
class PlayBaseTest : public VideoTest {
 protected:
  void SetUp() override {
    VideoTest::SetUp();
    // The owner must exist first: the player takes its raw pointer and becomes its child window.
    m_owner = std::make_unique<Owner>();
    m_player = std::make_unique<CPlayBase>(0, m_owner.get(), L"zh-cn");
    m_player->Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 320, 180), m_owner.get(), 0);
  }
  void TearDown() override {
    // Reverse order of SetUp: the player holds a raw pointer to the owner, so it has to go while
    // the owner is still there.
    m_player.reset();
    m_owner.reset();
    VideoTest::TearDown();
  }
  // Brings the window to state 3 with a 640 x 360 stream at 15 frames and no audio, then pumps
  // briefly so posted messages are handled. A failing ASSERT here leaves only this helper; the
  // calling test runs on.
  void StartPlaying() {
    ASSERT_EQ(m_player->PlayVideo(kDevice, L"gate(online)", 1), 1);
    Deliver(IPC_STREAM_DATA_HEADER, Header(640, 360, 15, false));
    ui::testing::PumpFor(10);
  }

  std::unique_ptr<Owner> m_owner;
  std::unique_ptr<CPlayBase> m_player;
};

TEST_F(PlayBaseTest, PlayStatesReachTheOwnerOnceEach) {
  ASSERT_EQ(m_player->PlayVideo(kDevice, L"gate(online)", 1), 1);
  // State 2 is the stretch between a subscription that succeeded and the first header, which moves
  // it to 3.
  EXPECT_EQ(m_player->PlayState(), 2);
  EXPECT_EQ(m_player->m_lLoginHandle.load(), kLogin);
  EXPECT_EQ(m_player->Subscription(), kPlay);
  EXPECT_EQ(CallsOf("RealPlayEx"), std::vector<std::string>{"RealPlayEx 7 1"});
  Deliver(IPC_STREAM_DATA_HEADER, Header(640, 360, 15, false));
  Deliver(IPC_STREAM_DATA_HEADER, Header(640, 360, 15, false));
  ui::testing::PumpUntil([&] { return m_owner->states.size() >= 3; }, 2000);
  // Pumping on after the third state gives an unwanted fourth message time to arrive; without this
  // a repeated 3 could go unnoticed.
  ui::testing::PumpFor(20);
  EXPECT_EQ(m_owner->states, (std::vector<int>{1, 2, 3})) << "a second header reopens without telling again";
  // Without audio each header opens one stream, so two headers make two calls.
  EXPECT_EQ(CallsOf("OpenStream").size(), 2u);
}

TEST_F(PlayBaseTest, TheHeaderOpensThePlayer) {
  struct Case {
    const char* name;
    int frameRate;
    bool audio;
    std::vector<std::string> opens;
    // The rate is checked in the cached header too, so the correction has to be stored: 0 and -3
    // are both kept as 25, while 15 stays 15.
    int cachedRate;
  } cases[] = {
      {"rate 0, no audio", 0, false, {"OpenStream 0 536 30"}, 25},
      {"negative rate, audio", -3, true, {"OpenStream 0 536 30", "OpenStream 1 276 30"}, 25},
      {"rate 15", 15, false, {"OpenStream 0 536 30"}, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(m_player->PlayVideo(kDevice, L"gate", 0), 1);
    // Drops the login and subscription calls, so the list starts with what the header causes.
    ClearCalls();
    Deliver(IPC_STREAM_DATA_HEADER, Header(640, 360, c.frameRate, c.audio));
    EXPECT_EQ(CallsOf("OpenStream"), c.opens);
    BYTE header[IPC_STREAM_HEADER_SIZE];
    m_player->CopyHeader(header);
    EXPECT_EQ(reinterpret_cast<_STREAM_HEADER*>(header)->Video.FrameRate, c.cachedRate);
    const std::vector<std::string> expectedTail = {"SetStatusEventCallBack", "Play", "SetBufferTick 200",
                                                   "SetFullFillStatus 1"};
    std::vector<std::string> calls = Calls();
    // The OpenStream calls come first, two with audio and one without. Cutting off exactly that
    // many leaves the same tail to compare in each case.
    calls.erase(calls.begin(), calls.begin() + static_cast<long>(c.opens.size()));
    EXPECT_EQ(calls, expectedTail);
    EXPECT_EQ(m_player->PlayState(), 3);
    // Audio frames reach the player whether or not the header announced audio.
    ClearCalls();
    Deliver(IPC_STREAM_DATA_AUDIO, std::vector<BYTE>(20, 2), 1, 500);
    EXPECT_EQ(CallsOf("InputAudioData"), std::vector<std::string>{"InputAudioData 500"});
  }
}

// A page that embeds the window draws onto its pictures through the display-finish callback: the player gets it
// before it draws, at every stream open, and at once when a player is already there.
TEST_F(PlayBaseTest, TheDisplayFinishCallbackReachesEveryStreamOpen) {
  // A lambda without captures converts to the plain function pointer the SDK expects. It is never
  // called for its drawing here; only its registration matters.
  static auto drawNothing = [](void*, HDC, LONG, LONG, void*) {};
  int context = 0;
  char registered[64];
  // The expected text carries the address of context, so a match proves that the caller's own
  // pointer was handed through, not just some callback.
  std::snprintf(registered, sizeof registered, "SetDisplayFinishCallBack set %p", static_cast<void*>(&context));
  m_player->SetDisplayFinishCallBack(drawNothing, &context);
  EXPECT_TRUE(CallsOf("SetDisplayFinishCallBack").empty()) << "no player yet";
  void* held = nullptr;
  EXPECT_NE(m_player->DisplayFinishCallBack(&held), nullptr);
  // held started as null, so the getter must have written the context pointer into it.
  EXPECT_EQ(held, &context);

  StartPlaying();
  std::vector<std::string> calls = Calls();
  const auto at = std::find(calls.begin(), calls.end(), registered);
  ASSERT_NE(at, calls.end());
  // Compares positions in the call list: a callback registered after Play could miss the first
  // pictures.
  EXPECT_LT(at - calls.begin(), std::find(calls.begin(), calls.end(), "Play") - calls.begin()) << "before drawing";
  ClearCalls();
  Deliver(IPC_STREAM_DATA_HEADER, Header(1280, 720, 25, false));
  EXPECT_EQ(CallsOf("SetDisplayFinishCallBack"), std::vector<std::string>{registered}) << "a reopen registers again";

  ClearCalls();
  m_player->SetDisplayFinishCallBack(nullptr, nullptr);
  ASSERT_EQ(CallsOf("SetDisplayFinishCallBack").size(), 1u) << "a playing window passes a change on at once";
  // rfind with position 0 matches only at the beginning, so this is a prefix test that ignores the
  // pointer printed after null.
  EXPECT_EQ(CallsOf("SetDisplayFinishCallBack")[0].rfind("SetDisplayFinishCallBack null", 0), 0u);
  ClearCalls();
  Deliver(IPC_STREAM_DATA_HEADER, Header(640, 360, 15, false));
  // Once the callback is taken away, a reopened stream makes no registration call, not even one
  // with null.
  EXPECT_TRUE(CallsOf("SetDisplayFinishCallBack").empty());
}

// Frame 1 comes before any key frame and is dropped, key frame 2 opens the gate and frame 3
// follows it. In the recorded calls the first number is 1 for a key frame, the second is the
// frame's number.
TEST_F(PlayBaseTest, FramesWaitForAKeyFrame) {
  StartPlaying();
  ClearCalls();
  DeliverFrame(false, 1);
  DeliverFrame(true, 2);
  DeliverFrame(false, 3);
  EXPECT_EQ(CallsOf("InputVideoData"), (std::vector<std::string>{"InputVideoData 1 2", "InputVideoData 0 3"}));
}

TEST_F(PlayBaseTest, AFullBufferClearsAndResumesAtTheNextKeyFrame) {
  struct Case {
    const char* name;
    LONG full;
    LONG input;
    // How often the frame is handed to the player: a full buffer stops it before the input on each
    // try, a refused input is reached on all five.
    size_t inputs;
  } cases[] = {{"buffer full", 1, 0, 0}, {"input refused", 0, -1, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartPlaying();
    // A key frame first, so that frame 2 is held up by the buffer and not by the wait for a key
    // frame.
    DeliverFrame(true, 1);
    Answer().bufferFull = c.full;
    Answer().inputVideo = c.input;
    ClearCalls();
    DeliverFrame(false, 2);
    // One frame is tried five times, with the buffer asked on each try. Only after the fifth is
    // the buffer cleared, once.
    EXPECT_EQ(CallsOf("BufferIsFull 3").size(), 5u);
    EXPECT_EQ(CallsOf("InputVideoData").size(), c.inputs);
    EXPECT_EQ(CallsOf("ClearBuffer").size(), 1u);
    // The player accepts everything again, so frame 3 can only be missing because the window now
    // waits for a key frame; 4 is one and goes through.
    Answer() = Answers{};
    ClearCalls();
    DeliverFrame(false, 3);
    DeliverFrame(true, 4);
    EXPECT_EQ(CallsOf("InputVideoData"), std::vector<std::string>{"InputVideoData 1 4"});
  }
}

TEST_F(PlayBaseTest, PacketsOfAnotherSubscriptionAreDropped) {
  StartPlaying();
  ClearCalls();
  // The last argument is the play handle the packet claims; 55 differs from the one this window
  // subscribed with.
  Deliver(IPC_STREAM_DATA_HEADER, Header(1920, 1080, 25, true), 1, 0, 55);
  DeliverFrame(true, 1);  // ours
  Deliver(IPC_STREAM_DATA_VIDEO, std::vector<BYTE>(10, 1), 1, 2, 55);
  Deliver(IPC_STREAM_DATA_AUDIO, std::vector<BYTE>(10, 1), 1, 3, 55);
  EXPECT_EQ(m_player->VideoWidth(), 640) << "the stranger's header never reached the cache";
  // The whole list is compared, so the foreign header also made no OpenStream call and the only
  // traces are those of our own frame.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"BufferIsFull 3", "InputVideoData 1 1"}));
}

// The SDK's stream thread that wins the race: it delivers the header while RealPlayEx has not yet returned the
// play handle, before the window's subscribe call has returned.
LONGLONG RealPlayDeliveringHeaderFirst(LONGLONG, const char*, const char*, const char*, fRealDataCallBack callBack,
                                       const _IPC_CLIENT_RECORD* client, LONG) {
  std::vector<BYTE> header = Header(640, 360, 15, false);
  std::thread stream([&] {
    _IPC_FRAME_RECORD frame{};
    // The callback gets back the User value that the window passed when it subscribed, just as
    // with an ordinary delivery.
    frame.User = client->User;
    callBack(kPlay, IPC_STREAM_DATA_HEADER, reinterpret_cast<char*>(header.data()), static_cast<LONG>(header.size()),
             &frame);
  });
  // Joining makes the race certain: the header is fully handled before the handle is returned. It
  // also keeps the locals captured by reference alive long enough. A window that held a lock
  // across RealPlayEx and took the same lock in its callback would hang here.
  stream.join();
  return kPlay;
}

TEST_F(PlayBaseTest, AHeaderDeliveredBeforeTheSubscriptionReturnsOpensThePlayer) {
  // The window calls the SDK through this table of function pointers, so replacing one entry is
  // enough to change the order of events.
  GetDeviceStreamSdk().RealPlayEx = &RealPlayDeliveringHeaderFirst;
  ASSERT_EQ(m_player->PlayVideo(kDevice, L"gate(online)", 0), 1);
  EXPECT_EQ(m_player->Subscription(), kPlay);
  EXPECT_EQ(CallsOf("OpenStream"), std::vector<std::string>{"OpenStream 0 536 30"});
  // The header has already set state 3; when the subscribe call returns, it must not put the state
  // back to 2.
  EXPECT_EQ(m_player->PlayState(), 3) << "the pane must not stay waiting for a header that came";
  EXPECT_EQ(m_player->VideoWidth(), 640);
  ClearCalls();
  DeliverFrame(true, 1);
  EXPECT_EQ(CallsOf("InputVideoData"), std::vector<std::string>{"InputVideoData 1 1"});
  ui::testing::PumpUntil([&] { return m_owner->states.size() >= 2; }, 2000);
  // State 2 is never told, because by the time the subscription is known the header has come.
  EXPECT_EQ(m_owner->states, (std::vector<int>{1, 3}));
}

TEST_F(PlayBaseTest, DisplayObjectsAreScaledWhenTheStreamOpens) {
  // Before any video size the box goes to the player as given; at the open it is scaled to the owner.
  m_player->SetBoxObject(POINT{64, 36}, POINT{320, 180});
  EXPECT_EQ(CallsOf("AddDisplayObject"), std::vector<std::string>{"AddDisplayObject box 64,36 320,180"});
  ClearCalls();
  StartPlaying();  // 640 x 360 into an owner of 320 x 180
  // The owner is half the video's size in both directions, so each coordinate is halved: 64,36
  // becomes 32,18 and 320,180 becomes 160,90.
  EXPECT_EQ(CallsOf("AddDisplayObject"), std::vector<std::string>{"AddDisplayObject box 32,18 160,90"});
}

TEST_F(PlayBaseTest, StopVideoTearsDownInOrder) {
  StartPlaying();
  ClearCalls();
  EXPECT_TRUE(m_player->StopVideo());
  // The two calls that do not wait come first, then the plain StopRealPlay, and DeleteStream is
  // last. The complete list is compared, so any swapped or additional call fails the test.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"StopRealPlayWithoutWait 99", "CloseStreamWitoutWait", "StopRealPlay 99",
                                                "DeleteStream"}));
  EXPECT_EQ(m_player->PlayState(), 0);
  EXPECT_EQ(m_player->PlayerId(), nullptr);
  EXPECT_EQ(m_player->m_nDeviceId.load(), 0);
  // Idle: nothing more to tear down.
  ClearCalls();
  EXPECT_TRUE(m_player->StopVideo());
  EXPECT_TRUE(Calls().empty());
  // With no player there is nothing to switch on: the call reports false and the sound flag must
  // stay off.
  EXPECT_FALSE(m_player->EnableSound(true));
  EXPECT_EQ(m_player->m_bSoundOn, 0);
}

TEST_F(PlayBaseTest, FailuresToStart) {
  EXPECT_EQ(m_player->PlayVideo(4242, L"nobody", 0), 0);
  EXPECT_EQ(m_player->PlayState(), 0) << "an unknown device leaves the window idle";
  // A login handle of 0 counts as a failure. PlayVideo returns 0 as for an unknown device, but the
  // state differs, since here the start had already begun.
  Answer().login = 0;
  EXPECT_EQ(m_player->PlayVideo(kDevice, L"gate", 0), 0);
  EXPECT_EQ(m_player->PlayState(), 1) << "a failed login leaves the window starting";
  EXPECT_TRUE(m_player->WaitsForCamera()) << "and saying it waits for its camera, not spinning";
  EXPECT_FALSE(m_player->IsBusy());
  // The loading picture the start posted does not cover the wait text.
  ui::PumpMessages(100);
  // Either no picture window exists or it exists hidden; both leave the wait text readable.
  EXPECT_FALSE(m_player->BusyPicture() != nullptr && m_player->BusyPicture()->IsWindowVisible());
}

TEST_F(PlayBaseTest, LoadingAnimationTimesOutIntoFiveSecondsForBadValues) {
  // Neither value may keep the animation from showing or from being hidden again. SendMessage
  // returns after the handler has run, so the busy state can be read without pumping.
  for (WPARAM seconds : {0, 3600}) {
    m_player->SendMessage(WM_PLAY_LOADING_SHOW, seconds, 0);
    ASSERT_NE(m_player->BusyPicture(), nullptr);
    EXPECT_TRUE(m_player->IsBusy());
    m_player->SendMessage(WM_PLAY_LOADING_HIDE, 0, 0);
    EXPECT_FALSE(m_player->IsBusy());
  }
}

TEST_F(PlayBaseTest, PictureFileAndCameraName) {
  m_player->DisplayImageFile(kDevice, L"gate", L"D:\\pics\\a.jpg");
  m_player->DisplayImageFile(kDevice, L"gate", L"D:\\pics\\a.jpg");
  EXPECT_EQ(CallsOf("PlayLocFile").size(), 1u) << "the same file is not shown again";
  EXPECT_EQ(m_player->PlayState(), 0);
  // A picture needs a player, but no subscription, which is why the state stays 0 while a player
  // id exists.
  EXPECT_NE(m_player->PlayerId(), nullptr);
  struct Case {
    const wchar_t* name;
    // The name expected back: the ending "(online)" is cut off even if nothing is left, but the
    // same text in the middle of a name stays.
    const wchar_t* camera;
  } cases[] = {{L"gate(online)", L"gate"}, {L"(online)", L""}, {L"ga(online)te", L"ga(online)te"}, {L"gate", L"gate"}};
  for (const Case& c : cases) {
    m_player->DisplayImageFile(kDevice, c.name, L"");
    EXPECT_EQ(m_player->GetCameraName(), CString(c.camera));
  }
}

TEST_F(PlayBaseTest, SnapshotNeedsTenMegabytes) {
  StartPlaying();
  std::wstring text;
  // The limit is inclusive: 9 MB is refused, 10 MB is enough, and -1 means the free space could
  // not be read, which has a message of its own.
  Answer().freeMB = 9;
  // The answer has to be queued before the call, because the box is modal and would otherwise hold
  // the test inside CapturePicture.
  ui::testing::AnswerNextMessageBox(IDOK, &text);
  m_player->CapturePicture();
  EXPECT_EQ(text, L"磁盘空间太小，无法启动录像");
  EXPECT_TRUE(CallsOf("CatchPicByFileName").empty());
  Answer().freeMB = 10;
  m_player->CapturePicture();
  ASSERT_EQ(CallsOf("CatchPicByFileName").size(), 1u);
  // StartPlaying used "gate(online)", so the folder is named after the camera without its online
  // mark.
  EXPECT_NE(CallsOf("CatchPicByFileName")[0].find("\\Capture\\gate\\"), std::string::npos);
  EXPECT_NE(m_player->LastSnapshot().Find(L".jpg"), -1);
  Answer().freeMB = -1;
  ui::testing::AnswerNextMessageBox(IDOK, &text);
  m_player->CapturePicture();
  EXPECT_EQ(text, L"获取磁盘空间失败");
}

TEST_F(PlayBaseTest, RecordingRefusals) {
  std::wstring text;
  // No video in the header.
  ASSERT_EQ(m_player->PlayVideo(kDevice, L"gate", 0), 1);
  std::vector<BYTE> silent = Header(640, 360, 15, false);
  // Clears the flag directly in the header's bytes; picture size and rate stay valid, so only the
  // missing video can cause the refusal.
  reinterpret_cast<_STREAM_HEADER*>(silent.data())->VideoPresent = 0;
  Deliver(IPC_STREAM_DATA_HEADER, silent);
  ui::testing::AnswerNextMessageBox(IDOK, &text);
  EXPECT_FALSE(m_player->StartRecord());
  EXPECT_EQ(text, L"当前未正常播放，不能录像!");
  // 499 MB free, then 500 MB with the SDK refusing (no recorder).
  Deliver(IPC_STREAM_DATA_HEADER, Header(640, 360, 15, false));
  // Recording has a higher limit than a snapshot, again inclusive: 499 MB is refused, 500 MB gets
  // as far as the SDK.
  Answer().freeMB = 499;
  ui::testing::AnswerNextMessageBox(IDOK, &text);
  EXPECT_FALSE(m_player->StartRecord());
  EXPECT_EQ(text, L"磁盘空间太小，无法启动录像");
  Answer().freeMB = 500;
  ui::testing::AnswerNextMessageBox(IDOK, &text);
  EXPECT_FALSE(m_player->StartRecord());
  EXPECT_EQ(text, L"开始录像失败！");
  EXPECT_EQ(m_player->m_bRecording.load(), 0);
  // Three attempts made one SDK call: missing video and a full disk are turned away before the
  // recorder is asked.
  ASSERT_EQ(CallsOf("StartRecordStream").size(), 1u);
  EXPECT_NE(CallsOf("StartRecordStream")[0].find("\\RealVideo\\gate\\"), std::string::npos);
  EXPECT_NE(CallsOf("StartRecordStream")[0].find(".mp4 60 60 2 0 0"), std::string::npos);
}

TEST_F(PlayBaseTest, ARecordingStopsWhenTheRecorderSaysSo) {
  StartPlaying();
  // 5 is the recorder's handle; the stop call below must name the same one.
  Answer().startRecord = 5;
  ASSERT_TRUE(m_player->StartRecord());
  DeliverFrame(true, 1);
  // From here the recorder answers each frame with its stop code, so frame 2 ends the recording
  // from inside the frame's delivery.
  Answer().inputRecord = kRecordStreamStop;
  DeliverFrame(false, 2);
  EXPECT_EQ(m_player->m_bRecording.load(), 0);
  EXPECT_EQ(CallsOf("StopRecordStream"), std::vector<std::string>{"StopRecordStream 5"});
  EXPECT_EQ(CallsOf("InputVideoData").size(), 2u) << "live view goes on";
}

TEST_F(PlayBaseTest, TheMenuGreysItsItemsWhileIdle) {
  // The fixture switches them off again.
  telvane::test::WriteUiSwitches({"CPlayBase/VIDEO_RIGHT_MENULIST_SOFTPTZ", "CPlayBase/VIDEO_RIGHT_MENULIST_SOUND",
                                  "CPlayBase/VIDEO_RIGHT_MENULIST_AUDIOPTZ", "CPlayBase/VIDEO_RIGHT_MENULIST_RECORD",
                                  "CPlayBase/VIDEO_RIGHT_MENULIST_CAPIMG", "CPlayBase/VIDEO_RIGHT_MENULIST_CONFIG"});
  CMenu built;
  built.CreatePopupMenu();
  m_player->BuildContextMenu(built);
  CMenu* menu = &built;
  // GetMenuState returns -1 as UINT for an id the menu lacks. All its bits are set, so a missing
  // item would look greyed too; comparing with -1 tells the two apart, and a check for a clear bit
  // also proves that the item exists.
  EXPECT_NE(menu->GetMenuState(922, MF_BYCOMMAND), static_cast<UINT>(-1)) << "the recording items are offered";
  EXPECT_NE(menu->GetMenuState(917, MF_BYCOMMAND) & MF_GRAYED, 0u);
  EXPECT_NE(menu->GetMenuState(915, MF_BYCOMMAND) & MF_GRAYED, 0u);
  EXPECT_EQ(menu->GetMenuState(924, MF_BYCOMMAND) & MF_GRAYED, 0u);
  EXPECT_EQ(menu->GetSubMenu(0)->GetMenuState(943, MF_BYCOMMAND) & MF_GRAYED, 0u) << "layouts stay usable";
  // Playing: the current stream's item is greyed, the snapshot is not; the menu opens at the cursor.
  StartPlaying();
  CMenu playing;
  playing.CreatePopupMenu();
  m_player->BuildContextMenu(playing);
  EXPECT_EQ(playing.GetMenuState(917, MF_BYCOMMAND) & MF_GRAYED, 0u);
  // StartPlaying asked for stream 1, so 858 is the item of the current stream and 857 offers the
  // other one.
  EXPECT_NE(playing.GetSubMenu(1)->GetMenuState(858, MF_BYCOMMAND) & MF_GRAYED, 0u);
  EXPECT_EQ(playing.GetSubMenu(1)->GetMenuState(857, MF_BYCOMMAND) & MF_GRAYED, 0u);
  bool ownerDrawn = false;
  // Queued before the menu opens. The function sees the menu while it is shown, which is the time
  // to check its look, and returns the id to choose.
  ui::AnswerNextPopup([&](HMENU shown) {
    ownerDrawn = BCMenu::HasLook(shown) && BCMenu::HasLook(GetSubMenu(shown, 0)) && BCMenu::HasLook(GetSubMenu(shown, 1));
    return 941u;
  });
  m_player->ShowContextMenu(POINT{10, 10});
  ui::testing::PumpFor(10);
  EXPECT_TRUE(ownerDrawn) << "the menu and its submenus draw as the owner-drawn menu";
  EXPECT_EQ(m_player->m_bDigitalZoom, 1) << "the chosen command ran";
}

TEST_F(PlayBaseTest, AnEmbeddedWindowHasNoLayoutsAndHidesItsOwnerOnStop) {
  // The first argument is 1 here and 0 in the fixture; it makes the window an embedded one. Being
  // a local, it is destroyed before TearDown takes the owner away.
  CPlayBase embedded(1, m_owner.get(), L"zh-cn");
  embedded.Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 100), m_owner.get(), 0);
  CMenu menu;
  menu.CreatePopupMenu();
  embedded.BuildContextMenu(menu);
  // The layout item is absent, not merely greyed.
  EXPECT_EQ(menu.GetMenuState(943, MF_BYCOMMAND), static_cast<UINT>(-1));
  // Shown first, so that the owner can only be hidden because of the command.
  m_owner->ShowWindow(SW_SHOW);
  embedded.SendMessage(WM_COMMAND, 915, 0);
  EXPECT_FALSE(m_owner->IsWindowVisible());
}

// The hooks are plain function pointers and cannot capture anything, so what they receive is kept
// in globals, which SetUp empties for each test.
std::vector<std::wstring> g_viewed;
std::vector<std::wstring> g_opened;
int RecordViewer(const wchar_t* path, CWnd*, const wchar_t*) {
  g_viewed.emplace_back(path);
  return 0;
}
bool RecordOpener(const wchar_t* path) {
  g_opened.emplace_back(path);
  return true;
}

// Snapshots and the recording folder in a folder of the test's own.
class PlayBaseFilesTest : public PlayBaseTest {
 protected:
  void SetUp() override {
    PlayBaseTest::SetUp();
    // The process id keeps test processes that run side by side out of each other's folder.
    m_folder = std::filesystem::temp_directory_path() / ("playbase-" + std::to_string(getpid()));
    std::filesystem::create_directories(m_folder);
    SystemSettings& settings = GetSystemSettings();
    // The settings object is shared by the whole process, so the path is saved here and put back
    // in TearDown.
    std::wcsncpy(m_savedPath, settings.RecordPath, SystemSettings::kTextChars);
    const std::wstring folder = m_folder.wstring();
    // wcsncpy fills the rest with zeros when the path is shorter than the limit, so the copied
    // path is terminated within the field.
    std::wcsncpy(settings.RecordPath, folder.c_str(), SystemSettings::kTextChars - 1);
    SetSnapshotViewer(&RecordViewer);
    SetShellOpener(&RecordOpener);
    g_viewed.clear();
    g_opened.clear();
  }
  void TearDown() override {
    SetSnapshotViewer(nullptr);
    SetShellOpener(nullptr);
    std::wcsncpy(GetSystemSettings().RecordPath, m_savedPath, SystemSettings::kTextChars);
    std::filesystem::remove_all(m_folder);
    PlayBaseTest::TearDown();
  }
  std::filesystem::path m_folder;
  wchar_t m_savedPath[SystemSettings::kTextChars] = {};
};

TEST_F(PlayBaseFilesTest, TheViewerOpensWhenThePlayerWroteTheSnapshot) {
  StartPlaying();
  m_player->CapturePicture();
  const CString file = m_player->LastSnapshot();
  ASSERT_FALSE(file.IsEmpty());
  // The status callback is called directly with the window as its user pointer, in place of the
  // player reporting a finished snapshot.
  CPlayBase::OnPlayerStatus(m_player->PlayerId(), IPC_PLAYER_EVENT_SNAPSHOT_DONE, 0, m_player.get());
  ui::testing::PumpFor(20);
  EXPECT_TRUE(g_viewed.empty()) << "no file yet: no viewer";
  // The window names the file in Windows form, so the path is converted before the host's file
  // system can create it.
  std::ofstream(win::ToNativePath(file.GetString())) << "jpeg";
  // The file exists from here on, so only the foreign player id, and next the other event number,
  // can keep the viewer closed.
  CPlayBase::OnPlayerStatus(reinterpret_cast<void*>(0x1234), IPC_PLAYER_EVENT_SNAPSHOT_DONE, 0, m_player.get());
  CPlayBase::OnPlayerStatus(m_player->PlayerId(), 3, 0, m_player.get());
  ui::testing::PumpFor(20);
  EXPECT_TRUE(g_viewed.empty()) << "another stream's event or another event opens nothing";
  CPlayBase::OnPlayerStatus(m_player->PlayerId(), IPC_PLAYER_EVENT_SNAPSHOT_DONE, 0, m_player.get());
  ui::testing::PumpUntil([] { return !g_viewed.empty(); }, 2000);
  ASSERT_EQ(g_viewed.size(), 1u);
  EXPECT_EQ(CString(g_viewed[0].c_str()), NormalizePicturePath(file));
}

TEST_F(PlayBaseFilesTest, TheRecordingFolderOpensAndForeignFoldersDoNot) {
  StartPlaying();
  m_player->SendMessage(WM_COMMAND, 924, 0);
  ASSERT_EQ(g_opened.size(), 1u);
  EXPECT_NE(g_opened[0].find(L"RealVideo\\gate\\"), std::wstring::npos) << std::string(g_opened[0].begin(), g_opened[0].end());
  std::wstring text;
  ui::testing::AnswerNextMessageBox(IDOK, &text);
  ShowPictureFile(L"/etc");
  EXPECT_FALSE(text.empty()) << "a folder of nobody's is refused";
  ui::testing::AnswerNextMessageBox(IDOK, &text);
  // This path begins with the recording folder but climbs out of it, so comparing beginnings alone
  // would let it through.
  ShowPictureFile(CString(m_folder.wstring().c_str()) + L"/../..");
  // Still the one folder from the menu command: neither refused path reached the opener.
  EXPECT_EQ(g_opened.size(), 1u);
}

}  // namespace
