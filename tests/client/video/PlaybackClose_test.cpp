// Closing a playback window while its worker is busy in the player: stop, stop-all and the window's destruction
// at varying moments of play, with seeks and speed changes in flight. Each close waits for the worker, leaves no
// player and nothing plays afterwards; run under the thread sanitizer this also shows that the window, its worker
// and the player share nothing unguarded.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "core/AppMessages.h"
#include "core/Globals.h"
#include "BaseClass/controls/VideoRecordTimeCtrl.h"
#include "client/DataCache.h"
#include "client/video/PlayBackDlg.h"
#include "client/video/PlayBackMngDlg.h"
#include "platform/camsdk/Mp4Writer.h"
#include "platform/camsdk/NetSdk.h"
#include "platform/ui/app.h"
#include "platform/ui/testing.h"
#include "platform/win/codepage.h"
#include "resources/resource.h"
#include "tests/platform/camsdk/H264Clip.h"
#include "tests/support/TimeScale.h"

namespace {

namespace fs = std::filesystem;
using ui::testing::PumpFor;
using ui::testing::PumpUntil;

class CloseCache : public CDataCache {
 public:
  _RECORD_PROJECT plan;
  bool getRecordProject(_RECORD_PROJECT& out, int64_t id) override {
    if (id != plan.ProjID) return false;
    out = plan;
    return true;
  }
};

class PlaybackCloseTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ui::EnsureApplication();
  }
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("telvane-pbclose-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    g_pDataCache = &cache_;
    auto* device = new _DEVICE_INFO;
    device->id = 7;
    device->idText = L"7";
    device->ip = L"10.0.0.7";
    device->name = L"gate";
    device->RecProjId = 3;
    cache_.addDevice(device);
    cache_.plan.ProjID = 3;
    cache_.plan.Dir1 = CString(win::Utf8ToWide(root_.string()).c_str());
    // Three ten-second files a second apart: one segment, and every seek opens another file.
    const fs::path day = root_ / "Record" / "10.0.0.7" / "2021-03-04";
    fs::create_directories(day);
    camsdktest::ClipSpec spec;
    spec.frames = 250;
    spec.keyInterval = 25;
    const auto frames = camsdktest::EncodeClip(spec);
    const auto header = camsdktest::StreamHeader(spec.width, spec.height);
    for (const char* name : {"100000-10.mp4", "100011-10.mp4", "100022-10.mp4"}) {
      camsdk::Mp4Writer writer;
      ASSERT_EQ(writer.Open((day / name).string(), *reinterpret_cast<const _STREAM_HEADER*>(header.data())), 0);
      for (const auto& f : frames) writer.WriteVideo(f.data.data(), f.data.size(), f.key, f.timeStamp);
      writer.Close();
    }
    host_.Create(IDD_FULLSCREEN_DLG, nullptr);
    host_.MoveWindow(0, 0, 800, 600, FALSE);
    page_ = std::make_unique<CPlayBackMngDlg>(nullptr, L"zh-cn");
    page_->Create(IDD_PLAYBACKMNG_DLG, &host_);
    page_->MoveWindow(0, 0, 800, 600, TRUE);
    host_.ShowWindow(SW_SHOW);
    page_->ShowWindow(SW_SHOW);
    PumpFor(20);
  }
  void TearDown() override {
    if (page_ && page_->GetSafeHwnd() != nullptr) page_->DestroyWindow();
    page_.reset();
    host_.DestroyWindow();
    g_pDataCache = nullptr;
    fs::remove_all(root_);
  }
  bool StartPlaying(CPlayBackDlg* window) {
    if (window->PlayDay(7, L"gate", COleDateTime(2021, 3, 4, 0, 0, 0)) != 0) return false;
    const bool playing = PumpUntil([&] { return window->m_nPlayState == CPlayBackDlg::kPlaying; },
                                   telvane::test::Scaled(20000));
    if (!playing) {
      ADD_FAILURE() << "state " << window->m_nPlayState.load() << " tip " << CStringA(window->TipText()).GetString();
    }
    return playing;
  }
  // Nothing of the window runs or plays, now and a little later.
  void ExpectClosed(CPlayBackDlg* window) {
    EXPECT_FALSE(window->IsRunning());
    EXPECT_FALSE(window->HasPlayer());
    EXPECT_EQ(window->m_nPlayState.load(), CPlayBackDlg::kIdle);
    PumpFor(150);
    EXPECT_FALSE(window->HasPlayer());
    EXPECT_EQ(window->m_nPlayState.load(), CPlayBackDlg::kIdle);
    EXPECT_FALSE(page_->TimeBar().IsActive(window->Index()));
  }

  fs::path root_;
  CloseCache cache_;
  CDialog host_{IDD_FULLSCREEN_DLG};
  std::unique_ptr<CPlayBackMngDlg> page_;
};

TEST_F(PlaybackCloseTest, ClosingWhileTheWorkerIsInThePlayerIsClean) {
  enum How { kStop, kStopAll, kSeekThenStop, kSpeedThenStop };
  CPlayBackDlg* window = page_->Window(0);
  for (int round = 0; round < 4; ++round) {  // each way once; slow under the sanitizer
    SCOPED_TRACE(round);
    ASSERT_TRUE(StartPlaying(window));
    PumpFor(round * 37 % 250);
    switch (static_cast<How>(round % 4)) {
      case kStop:
        window->StopPlayback();
        break;
      case kStopAll:
        page_->Window(2)->SendMessage(WM_COMMAND, ID_PLAYBACK_MENU_STOPALL, 0);
        break;
      case kSeekThenStop:
        // The worker opens the picked file in its next pass; the stop may meet it inside that call.
        page_->TimeBar().m_stPicked.wHour = 10;
        page_->TimeBar().m_stPicked.wSecond = static_cast<WORD>(round * 3 % 30);
        window->SendMessage(WM_TIMEBAR_PICK, 0, 0);
        PumpFor(round % 3 * 50);
        window->ClosePlayer();
        break;
      case kSpeedThenStop:
        window->ChangeSpeed(+1);
        window->Step();
        window->ChangeSpeed(-1);
        window->ClosePlayer();
        break;
    }
    ExpectClosed(window);
  }
}

TEST_F(PlaybackCloseTest, DestroyingThePageWhileTwoWindowsPlayStopsBoth) {
  ASSERT_TRUE(StartPlaying(page_->Window(0)));
  ASSERT_TRUE(StartPlaying(page_->Window(3)));
  PumpFor(120);
  page_->DestroyWindow();
  for (int i : {0, 3}) {
    EXPECT_FALSE(page_->Window(i)->IsRunning()) << i;
    EXPECT_FALSE(page_->Window(i)->HasPlayer()) << i;
  }
}

}  // namespace
