// The configuration window's system controls as a table: decoder commands, file puts (configuration, upgrade,
// the end of an upgrade, incomplete requests), file gets in order until one is incomplete, everything else
// passed on; and the device information's user and group read within the buffer, with their defaults.
#include "client/devices/ConfigBridgeModel.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(ConfigBridgeModel, SystemControlDispatchTable) {
  struct Case {
    long command;
    const char* data;
    ControlKind kind;
    std::string path;
    size_t gets;
  } cases[] = {
      {6003, nullptr, ControlKind::kDecoder, "", 0},
      {5002, "x", ControlKind::kDecoder, "", 0},
      {1007, nullptr, ControlKind::kPlain, "", 0},
      {1022, nullptr, ControlKind::kNothing, "", 0},
      {1022, "<REQUEST_PARAM FilePath=\"c.bin\" FileType=\"0\" />", ControlKind::kPutConfig, "c.bin", 0},
      {1022, "<REQUEST_PARAM FilePath=\"fw.bin\" FileType=\"1\" FileStatus=\"1\" />", ControlKind::kUpgrade, "fw.bin",
       0},
      {1022, "<REQUEST_PARAM FileType=\"1\" FileStatus=\"0\" />", ControlKind::kCloseUpgrade, "", 0},
      {1022, "<REQUEST_PARAM FileType=\"1\" FileStatus=\"1\" />", ControlKind::kNothing, "", 0},
      {1022, "<REQUEST_PARAM FileType=\"1\" FilePath=\"fw.bin\" />", ControlKind::kNothing, "", 0},
      {1022, "<OTHER FileType=\"0\" FilePath=\"c\" />", ControlKind::kNothing, "", 0},
      {1023,
       "<REQUEST_PARAM FileType=\"0\" FileName=\"a\" SavePath=\"d:\\a\" />"
       "<REQUEST_PARAM FileType=\"2\" SavePath=\"d:\\cfg\" />",
       ControlKind::kGetFiles, "", 2},
      {1023,
       "<REQUEST_PARAM FileType=\"1\" FileName=\"a\" SavePath=\"d\" /><REQUEST_PARAM FileType=\"0\" SavePath=\"d\" />"
       "<REQUEST_PARAM FileType=\"2\" SavePath=\"d\" />",
       ControlKind::kGetFiles, "", 1},
      {1023, "<REQUEST_PARAM SavePath=\"d\" />", ControlKind::kNothing, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.command << " " << (c.data ? c.data : "null"));
    const ControlPlan plan = PlanSystemControl(c.command, c.data);
    EXPECT_EQ(plan.kind, c.kind);
    EXPECT_EQ(plan.path, c.path);
    EXPECT_EQ(plan.gets.size(), c.gets);
  }
}

TEST(ConfigBridgeModel, DeviceInformationAccount) {
  struct Case {
    const char* text;
    std::string user, group;
  } cases[] = {
      {"<DeviceInfo user=\"op\" group=\"Operator\" />", "op", "Operator"},
      {"<DeviceInfo />", "admin", "Administrator"},
      {"<DeviceInfo group=\"\" />", "admin", "Administrator"},
      {"garbage", "admin", "Administrator"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string user, group;
    ReadDeviceInfoAccount(c.text, std::strlen(c.text) + 1, "admin", user, group);
    EXPECT_EQ(user, c.user);
    EXPECT_EQ(group, c.group);
  }
  // A buffer the camera filled to the brim without a NUL is read only within it.
  char full[32];
  std::memset(full, 'x', sizeof full);
  std::string user, group;
  ReadDeviceInfoAccount(full, sizeof full, "admin", user, group);
  EXPECT_EQ(group, "Administrator");
}

}  // namespace
