// The simulator's description files and the capture reports it builds.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstring>

#include "platform/camsdk/NetSdk.h"
#include "tools/camsim/CameraConfig.h"
#include "tools/camsim/Pictures.h"
#include "tools/camsim/Reports.h"

namespace camsim {
namespace {

TEST(CamsimDescription, JsonAndXmlDescribeTheSameCameras) {
  const std::string json = R"({"searchPort": 40000, "cameras": [
        {"serial": "SN-A", "port": 41000, "version": "V3.0.0.1",
         "accounts": [{"user": "root", "password": "pw", "group": "Operator"}]},
        {"type": "BODY-TEMP", "recordVersion": 1001}]})";
  const std::string xml = R"(<Cameras searchPort="40000">
        <Camera serial="SN-A" port="41000" version="V3.0.0.1"><Account user="root" password="pw" group="Operator"/></Camera>
        <Camera type="BODY-TEMP" recordVersion="1001"/></Cameras>)";
  for (const std::string* text : {&json, &xml}) {
    std::vector<CameraConfig> cameras;
    int searchPort = 0;
    std::string error;
    ASSERT_TRUE(ParseCameraList(*text, &cameras, &searchPort, &error)) << error;
    EXPECT_EQ(searchPort, 40000);
    ASSERT_EQ(cameras.size(), 2u);
    EXPECT_EQ(cameras[0].serial, "SN-A");
    EXPECT_EQ(cameras[0].port, 41000);
    EXPECT_EQ(cameras[0].version, "V3.0.0.1");
    ASSERT_EQ(cameras[0].accounts.size(), 1u);
    EXPECT_EQ(cameras[0].accounts[0].user, "root");
    EXPECT_EQ(cameras[0].accounts[0].group, "Operator");
    EXPECT_EQ(cameras[0].accounts[0].status, "Enable");
    EXPECT_EQ(cameras[1].type, "BODY-TEMP");
    EXPECT_EQ(cameras[1].recordVersion, 1001);
    EXPECT_EQ(cameras[1].accounts.size(), 1u) << "the default account stays";
  }
}

TEST(CamsimDescription, UnreadableDescriptionsAreReported) {
  for (const char* text : {"", "   ", "{\"cameras\": 5}", "{not json", "<Cameras><Camera></Cameras>"}) {
    std::vector<CameraConfig> cameras;
    int port = 0;
    std::string error;
    EXPECT_FALSE(ParseCameraList(text, &cameras, &port, &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

TEST(CamsimReports, ReportLayoutMatchesWhatTheClientReads) {
  CaptureSpec spec;
  spec.kind = 4;
  const std::string body = BuildCaptureReport(spec, 1715000000);
  const size_t xmlLength = std::strlen(body.c_str());
  TiXmlDocument doc;
  doc.Parse(body.c_str());
  const TiXmlElement* root = doc.RootElement();
  ASSERT_NE(root, nullptr);
  const long datalen = std::atol(root->Attribute("datalen"));
  EXPECT_EQ(body.size(), xmlLength + 4 + size_t(datalen));
  EXPECT_EQ(body.substr(xmlLength + 4), PictureFor(4));
  EXPECT_STREQ(root->Attribute("count"), "1");
  EXPECT_STREQ(root->Attribute("filetype"), "4");
  ASSERT_NE(root->FirstChildElement("Face"), nullptr);
  ASSERT_NE(root->FirstChildElement("Plate"), nullptr);
  EXPECT_STREQ(root->FirstChildElement("Plate")->Attribute("num"), spec.plate.c_str());
  EXPECT_EQ(std::strlen(root->Attribute("time")), 19u);  // "%04d-%02d-%02d %02d:%02d:%02d"
}

TEST(CamsimReports, PicturesAreDistinctJpegs) {
  for (int kind = 0; kind <= 5; ++kind) {
    const std::string& p = PictureFor(kind);
    ASSERT_GT(p.size(), 1000u) << kind;
    EXPECT_EQ(uint8_t(p[0]), 0xFF);
    EXPECT_EQ(uint8_t(p[1]), 0xD8);
    EXPECT_EQ(uint8_t(p[p.size() - 2]), 0xFF);
    EXPECT_EQ(uint8_t(p[p.size() - 1]), 0xD9);
    for (int other = 0; other < kind; ++other) EXPECT_NE(p, PictureFor(other)) << kind << " " << other;
  }
  EXPECT_EQ(PictureFor(1003), PictureFor(0));
}

TEST(CamsimReports, AlarmRecordFields) {
  const std::string record = BuildAlarmRecord(5, std::string(300, 'i'), 1715000000);
  ASSERT_EQ(record.size(), sizeof(_IPC_ALARM_RECORD));
  _IPC_ALARM_RECORD r;
  std::memcpy(&r, record.data(), sizeof r);
  EXPECT_EQ(r.AlarmType, 5);
  EXPECT_EQ(std::strlen(r.Info), 127u) << "info cut to its field, terminated";
  EXPECT_EQ(r.Year, 2024);
}

}  // namespace
}  // namespace camsim
