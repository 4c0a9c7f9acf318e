// Commands and their auxiliary replies; the callback lists with their detach rule and re-entry.
#include <atomic>
#include <thread>

#include "SdkFixture.h"

namespace camsdk::test {
namespace {

using Commands = SdkTest;

// Every row sends one command and waits for its one reply. The return value of the send says only
// that the request went out; whether the camera accepted it comes later, in the status part of the
// reply. Rows with status 1 therefore still expect IPC_OK from the call.
TEST_F(Commands, RepliesCarryTheCommandLowAndTheStatusHigh) {
  camsim::Camera* camera = AddCamera();
  const LONGLONG handle = LoginOk(camera);
  struct Case {
    const char* name;
    std::function<LONG()> send;
    DWORD command;
    DWORD status;
    const char* textPart;
  } cases[] = {
      {"serial number", [&] { return IP_NET_DVR_WriteAUXStringEx(handle, "SYSTEM_CONTROL_MESSAGE", 1019, 0, ""); },
       1019, 0, "SerialNumber=\"TVS"},
      {"version", [&] { return IP_NET_DVR_WriteAUXStringEx(handle, "SYSTEM_CONTROL_MESSAGE", 1012, 0, ""); }, 1012, 0,
       "FileSystemVersion=\"V2.0.1.5\""},
      {"device text", [&] { return IP_NET_DVR_SystemControl(handle, 1020, 0, ""); }, 1020, 0, "<DeviceInfo"},
      {"time",
       [&] {
         return IP_NET_DVR_WriteAUXStringEx(handle, "SYSTEM_CONTROL_MESSAGE", 1005, 0,
                                            "<REQUEST_PARAM Time=\"20240506 12:00:00\" IsUTCTime=\"1\" />");
       },
       1005, 0, ""},
      {"bad time",
       [&] { return IP_NET_DVR_WriteAUXStringEx(handle, "SYSTEM_CONTROL_MESSAGE", 1005, 0, "<REQUEST_PARAM />"); },
       1005, 1, ""},
      {"language",
       [&] {
         return IP_NET_DVR_WriteAUXStringEx(handle, "SYSTEM_CONFIG_SET_MESSAGE", 227, 0,
                                            "<Language Value=\"en-us\" />");
       },
       227, 0, ""},
      {"password of an unknown account",
       [&] {
         return IP_NET_DVR_WriteAUXStringEx(handle, "SYSTEM_CONFIG_SET_MESSAGE", 223, 0,
                                            "<UserConfig><Account Username=\"ghost\" Password=\"x\" /></UserConfig>");
       },
       223, 1, ""},
      {"format", [&] { return IP_NET_DVR_SystemControl(handle, 1017, 0, "<REQUEST_PARAM DevName=\"sd1\" />"); }, 1017,
       0, ""},
      {"user data",
       [&] { return IP_NET_DVR_SystemControl(handle, 1033, 0, "<REQUEST_PARAM UserDevData=\"k&amp;1\" />"); }, 1033, 0,
       "data=\"k&amp;1\""},
      {"unsupported control", [&] { return IP_NET_DVR_SystemControl(handle, 4444, 0, ""); }, 4444, 1, ""},
      {"compensation block", [&] { return IP_NET_DVR_GetDVRConfig(handle, 2110, 0, nullptr, 0, nullptr); }, 2110, 0,
       "<AICompensate"},
      {"fixed position block", [&] { return IP_NET_DVR_GetDVRConfig(handle, 2100, 0, nullptr, 0, nullptr); }, 2100, 0,
       "<TemptureFixPos"},
      {"black body block", [&] { return IP_NET_DVR_GetDVRConfig(handle, 2120, 0, nullptr, 0, nullptr); }, 2120, 0,
       "<ConstantTemperature"},
      {"a block nobody set",
       [&] { return IP_NET_DVR_WriteAUXStringEx(handle, "SYSTEM_CONFIG_GET_MESSAGE", 9876, 0, ""); }, 9876, 0,
       "<RESPONSE_PARAM"},
  };
  for (const Case& c : cases) {
    // Counted before the send, because the reply comes in on its own and may be there before the
    // next statement runs.
    const size_t before = rec_.replies().size();
    ASSERT_EQ(c.send(), IPC_OK) << c.name;
    ASSERT_TRUE(rec_.WaitReplies([&](const auto& rs) { return rs.size() > before; })) << c.name;
    // One command is under way at a time, so the newest reply belongs to this row.
    const Reply r = rec_.replies().back();
    EXPECT_EQ(r.handle, handle) << c.name;
    EXPECT_EQ(IPC_REPLY_COMMAND(r.value), c.command) << c.name;
    EXPECT_EQ(IPC_REPLY_STATUS(r.value), c.status) << c.name;
    // The whole value is compared too, so that no stray bit hides between the parts. The refused
    // time gives (1 << 24) | 1005 = 16778221, a granted one plain 1005.
    EXPECT_EQ(r.value, (c.status << 24) | c.command) << c.name;
    EXPECT_NE(r.data.find(c.textPart), std::string::npos) << c.name << ": " << r.data;
  }
}

TEST_F(Commands, SetThenGetReturnsTheNewBlock) {
  camsim::Camera* camera = AddCamera();
  const LONGLONG handle = LoginOk(camera);
  // Written exactly as the camera hands it back, since the get below compares the two texts
  // character by character.
  const char* block = "<AICompensate Temperature=\"1000\" DisEnable=\"1\" EnvEnable=\"0\" CorrectionTemper=\"-500\" />";
  ASSERT_EQ(IP_NET_DVR_SetDVRConfig(handle, 2111, 0, block, 0), IPC_OK);
  ASSERT_TRUE(rec_.WaitReply(handle, 2111));
  // A status of 0 leaves the high byte empty, so the value equals the command number.
  EXPECT_EQ(rec_.LastReply(handle, 2111).value, 2111u);
  ASSERT_EQ(IP_NET_DVR_GetDVRConfig(handle, 2110, 0, nullptr, 0, nullptr), IPC_OK);
  ASSERT_TRUE(rec_.WaitReply(handle, 2110));
  EXPECT_EQ(rec_.LastReply(handle, 2110).data, block);

  // A request text in the buffer travels with the get.
  char request[] = "<Param UserId=\"7\" FaceId=\"7\" Image=\"a.jpg\" />";
  ASSERT_EQ(IP_NET_DVR_GetDVRConfig(handle, 761, 0, request, 0, nullptr), IPC_OK);
  // The call returns before the camera has noted the request, hence the polling.
  ASSERT_TRUE(Eventually([&] {
    for (const auto& r : camera->ReceivedRequests())
      if (r == "DVR_CONFIG_GET:761") return true;
    return false;
  }));
}

// The session that changes the password stays logged in and receives the reply. Only the logins
// made afterwards are checked against the new password.
TEST_F(Commands, PasswordChangeTakesEffectAtTheNextLogin) {
  camsim::Camera* camera = AddCamera();
  const LONGLONG handle = LoginOk(camera);
  ASSERT_EQ(
      IP_NET_DVR_WriteAUXStringEx(handle, "SYSTEM_CONFIG_SET_MESSAGE", 223, 0,
                                  "<UserConfig><Account Username=\"admin\" Password=\"n3w\" Group=\"Administrator\" "
                                  "Status=\"Enable\" /></UserConfig>"),
      IPC_OK);
  ASSERT_TRUE(rec_.WaitReply(handle, 223));
  EXPECT_EQ(IPC_REPLY_STATUS(rec_.LastReply(handle, 223).value), 0u);
  // Uses the fixture's default password, which the camera has just replaced. Both logins return a
  // handle at once; the verdict arrives as an event for that handle, so the two can run side by
  // side.
  const LONGLONG old = Login(camera);
  const LONGLONG fresh = Login(camera, "admin", "n3w");
  EXPECT_TRUE(rec_.WaitEvent(old, IPC_EVENT_LOGIN_FAILED));
  EXPECT_TRUE(rec_.WaitEvent(fresh, IPC_EVENT_LOGIN_OK));
}

TEST_F(Commands, SlowAnswersStillArriveInOrder) {
  camsim::Camera* camera = AddCamera();
  const LONGLONG handle = LoginOk(camera);
  camera->SetReplyDelay(300);
  // Taken before the first send, so that the whole delay of the first answer falls inside the
  // measured time.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(IP_NET_DVR_SystemControl(handle, 1019, 0, ""), IPC_OK);
  ASSERT_EQ(IP_NET_DVR_SystemControl(handle, 1012, 0, ""), IPC_OK);
  // Exactly two: the login itself must add no auxiliary reply to the list.
  ASSERT_TRUE(rec_.WaitReplies([](const auto& rs) { return rs.size() == 2; }));
  // The delay is 300 ms; the bound of 250 leaves some room for timer granularity while still
  // failing if the delay had no effect.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
  EXPECT_EQ(IPC_REPLY_COMMAND(rec_.replies()[0].value), 1019u);
  EXPECT_EQ(IPC_REPLY_COMMAND(rec_.replies()[1].value), 1012u);
}

TEST_F(Commands, ArgumentsOutOfRangeAreRefused) {
  camsim::Camera* camera = AddCamera();
  const LONGLONG handle = LoginOk(camera);
  EXPECT_EQ(IP_NET_DVR_WriteAUXStringEx(handle, nullptr, 1019, 0, ""), IPC_ERR_INVALID_ARGUMENT);
  // 0x1000000 is the first number that needs a 25th bit. In a reply it would run into the status
  // byte, which starts at bit 24, so it is refused before sending.
  EXPECT_EQ(IP_NET_DVR_WriteAUXStringEx(handle, "SYSTEM_CONTROL_MESSAGE", 0x1000000, 0, ""), IPC_ERR_INVALID_ARGUMENT);
  // The command number 1 is in range here, which leaves the 65 characters of the type as the
  // reason for the refusal.
  EXPECT_EQ(IP_NET_DVR_WriteAUXStringEx(handle, std::string(65, 'T').c_str(), 1, 0, ""), IPC_ERR_INVALID_ARGUMENT);
  EXPECT_GE(IP_NET_DVR_GetSendBufferSize(handle), 0);
}

// ---- callbacks ----

struct Reentry {
  std::atomic<LONGLONG> handle{0};
  // Holds 1 until the callback has sent its command, so that a callback that never ran is not
  // taken for a success.
  std::atomic<LONG> sent{1};
};

// Sends a command from inside the status callback. This works only if the layer holds no lock
// across the call that the send needs too.
LONG SendFromCallback(LONGLONG handle, LONG code, char*, LONG, void* user) {
  auto* r = static_cast<Reentry*>(user);
  if (code == IPC_EVENT_LOGIN_OK) {
    r->handle = handle;
    r->sent = IP_NET_DVR_WriteAUXStringEx(handle, "SYSTEM_CONTROL_MESSAGE", 1019, 0, "");
  }
  return 0;
}

TEST_F(Commands, ACallbackMayCallBackIntoTheLayer) {
  Reentry reentry;
  // Set before the login, because the event it waits for is raised by that login.
  IP_NET_DVR_SetStatusEventCallBack(&SendFromCallback, &reentry);
  camsim::Camera* camera = AddCamera();
  const LONGLONG handle = LoginOk(camera);
  ASSERT_TRUE(rec_.WaitReply(handle, 1019));
  EXPECT_EQ(reentry.sent.load(), IPC_OK);
  // The handler's user pointer leads to a local variable, so it has to be detached before the test
  // returns.
  IP_NET_DVR_SetStatusEventCallBack(nullptr, &reentry);
}

// Runs on the thread that delivers replies and asks that same thread's session to end. A logout
// that simply waited for the delivering thread would wait for itself. The detach that follows has
// the same trap: it normally waits for a running handler, and here the running handler is the
// caller.
LONG LogoutFromCallback(LONGLONG handle, DWORD value, char*, LONG, void* user) {
  if (IPC_REPLY_COMMAND(value) == 1019) {
    static_cast<std::atomic<LONG>*>(user)->store(IP_NET_DVR_Logout(handle));  // blocking call, on an SDK thread
    IP_NET_DVR_SetAUXResponseCallBack(nullptr, user);                         // detaching itself
  }
  return 0;
}

TEST_F(Commands, ALogoutFromItsOwnCallbackDoesNotDeadlock) {
  std::atomic<LONG> result{1};
  IP_NET_DVR_SetAUXResponseCallBack(&LogoutFromCallback, &result);
  camsim::Camera* camera = AddCamera();
  const LONGLONG handle = LoginOk(camera);
  ASSERT_EQ(IP_NET_DVR_SystemControl(handle, 1019, 0, ""), IPC_OK);
  // The result becomes IPC_OK only when the logout has returned inside the callback; a deadlock
  // shows as the time-out of this wait.
  ASSERT_TRUE(Eventually([&] { return result.load() == IPC_OK; }));
  // Asks the camera's side as well: the connection has to be gone there, not just forgotten by the
  // layer.
  EXPECT_TRUE(Eventually([&] { return camera->LoggedInConnections() == 0; }));
}

struct Counter {
  std::atomic<int> calls{0};
};

LONG CountStatus(LONGLONG, LONG, char*, LONG, void* user) {
  static_cast<Counter*>(user)->calls++;
  return 0;
}

// Handlers are told apart by their user value, not by their function: both entries use
// CountStatus, and only the pointer to the counter differs.
TEST_F(Commands, DetachingOneHandlerLeavesTheOthers) {
  Counter first, second;
  IP_NET_DVR_SetStatusEventCallBack(&CountStatus, &first);
  IP_NET_DVR_SetStatusEventCallBack(&CountStatus, &second);
  camsim::Camera* camera = AddCamera();
  const LONGLONG handle = LoginOk(camera);
  // One login raises three status events, and each handler must get all of them. Waiting for the
  // full three keeps a late one from being counted as the alarm below.
  ASSERT_TRUE(Eventually([&] { return first.calls == 3 && second.calls == 3; }));

  IP_NET_DVR_SetStatusEventCallBack(nullptr, &first);  // detach by user value
  SubscribeAll(handle, camera);
  camera->SendAlarm(1, "one");
  // The fixture's recorder is a further handler. Once it has seen the alarm, the event is known to
  // have been delivered.
  ASSERT_TRUE(rec_.WaitEvent(handle, IPC_EVENT_ALARM));
  EXPECT_TRUE(Eventually([&] { return second.calls == 4; }));
  // Still the three from the login: the alarm went past the detached handler.
  EXPECT_EQ(first.calls.load(), 3);

  // Setting a handler again for a user value replaces it rather than adding a second one.
  IP_NET_DVR_SetStatusEventCallBack(&CountStatus, &second);
  camera->SendAlarm(1, "two");
  ASSERT_TRUE(rec_.WaitEvents([&](const auto& es) { return Recorder::Count(es, handle, IPC_EVENT_ALARM) == 2; }));
  // 3 from the login and 1 for each of the two alarms make 5. Had the second registration been
  // added beside the first, the alarm would count twice and end at 6.
  EXPECT_TRUE(Eventually([&] { return second.calls == 5; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a window for a wrong second call to show
  EXPECT_EQ(second.calls.load(), 5);
  IP_NET_DVR_SetStatusEventCallBack(nullptr, &second);
}

struct Slow {
  // Both flags are atomic because the handler sets them on an SDK thread while the test reads them
  // on its own.
  std::atomic<bool> inside{false};
  std::atomic<bool> returned{false};
};

LONG SlowStatus(LONGLONG, LONG code, char*, LONG, void* user) {
  auto* s = static_cast<Slow*>(user);
  // Only the alarm is slow; the events of the login pass at once and do not hold up LoginOk.
  if (code == IPC_EVENT_ALARM) {
    s->inside = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // a slow handler: the detach comes meanwhile
    s->returned = true;
  }
  return 0;
}

// The guarantee callers build on: once the detach returns, the handler is not running any more and
// its user data may be destroyed. Here that data is a local variable.
TEST_F(Commands, ADetachWaitsForTheHandlerToReturn) {
  Slow slow;
  IP_NET_DVR_SetStatusEventCallBack(&SlowStatus, &slow);
  camsim::Camera* camera = AddCamera();
  const LONGLONG handle = LoginOk(camera);
  SubscribeAll(handle, camera);
  camera->SendAlarm(1, "slow");
  // The detach must come while the handler is inside, otherwise there would be nothing to wait
  // for.
  ASSERT_TRUE(Eventually([&] { return slow.inside.load(); }));
  IP_NET_DVR_SetStatusEventCallBack(nullptr, &slow);
  // About 200 ms of sleep were left when the detach began, so a detach that did not wait would
  // find this still false.
  EXPECT_TRUE(slow.returned.load()) << "the detach returned while the handler still ran";
}

}  // namespace
}  // namespace camsdk::test
