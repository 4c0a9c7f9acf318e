// Alarm records and capture reports pushed by a camera as status events.
#include <tinyxml.h>

#include <cstring>
#include <set>
#include <string>

#include "SdkFixture.h"
#include "tools/camsim/Pictures.h"

namespace camsdk::test {
namespace {

using Reports = SdkTest;

// The -1 defaults tell a value that was not parsed from a real 0, which a report without pictures
// states. The document is kept here because it owns its nodes: a root element taken from doc stays
// valid only as long as this struct lives.
struct ParsedReport {
  std::string root;
  long datalen = -1;
  long filetype = -1;
  std::string picture;
  TiXmlDocument doc;
};

// Splits a capture report the way the program reads it: XML up to its NUL, three bytes, the picture.
void Parse(const std::string& data, ParsedReport* out) {
  // A std::string ends in a NUL of its own, so data without an embedded one gives xmlLength ==
  // data.size(), and the next check fails instead of reading a picture that is not there.
  const size_t xmlLength = std::strlen(data.c_str());
  ASSERT_LT(xmlLength, data.size());
  out->doc.Parse(data.c_str());
  const TiXmlElement* root = out->doc.RootElement();
  // A fatal assertion in a helper leaves only the helper. The calling test goes on with whatever
  // the struct holds by then, so callers still check the fields or the root.
  ASSERT_NE(root, nullptr);
  out->root = root->Value();
  out->datalen = std::atol(root->Attribute("datalen"));
  out->filetype = std::atol(root->Attribute("filetype"));
  // The 4 is the NUL plus the three bytes after it: 300 bytes of XML with datalen 5000 must make
  // 5304 bytes in all. A report that states datalen 0 and still carries bytes fails here.
  ASSERT_EQ(data.size(), xmlLength + 4 + size_t(out->datalen));
  out->picture = data.substr(xmlLength + 4);
}

TEST_F(Reports, AlarmArrivesAsThe168ByteRecord) {
  camsim::Camera* camera = AddCamera();
  const LONGLONG handle = LoginOk(camera);
  SubscribeAll(handle, camera);
  ASSERT_EQ(camera->SendAlarm(2, "motion in zone 1", "MOTION_ALARM"), 1);
  ASSERT_TRUE(rec_.WaitEvent(handle, IPC_EVENT_ALARM));
  const StatusEvent e = rec_.Last(handle, IPC_EVENT_ALARM);
  ASSERT_EQ(e.data.size(), sizeof(_IPC_ALARM_RECORD));
  // Copied out rather than cast, since the string's buffer need not be aligned for the struct.
  _IPC_ALARM_RECORD r;
  std::memcpy(&r, e.data.data(), sizeof r);
  EXPECT_EQ(r.AlarmType, 2);
  EXPECT_STREQ(r.Info, "motion in zone 1");
  EXPECT_GE(r.Year, 2024);
  EXPECT_TRUE(r.Month >= 1 && r.Month <= 12);
  // Fields sit where the program reads them.
  int32_t type = 0;
  // The literal offsets 28 and 40 do not depend on the struct's declaration. If a member moved,
  // sender and test would move together and the checks above would still pass; these would not.
  std::memcpy(&type, e.data.data() + 28, 4);
  EXPECT_EQ(type, 2);
  EXPECT_STREQ(e.data.data() + 40, "motion in zone 1");
}

TEST_F(Reports, UnsubscribedKindsAreNotSent) {
  camsim::Camera* camera = AddCamera();
  const LONGLONG handle = LoginOk(camera);
  ASSERT_EQ(IP_NET_DVR_SetRecvIPCAlarmType(handle, 0, "IO_ALARM"), IPC_OK);
  ASSERT_EQ(IP_NET_DVR_SetRecvReportTypeList(handle, "0,1,2001,3,2003"), IPC_OK);
  // Waits until the camera itself holds the subscription. Without it the zeros expected below
  // could come from a camera that has no subscription yet, and would prove nothing about the
  // filter.
  ASSERT_TRUE(Eventually([&] { return camera->Subscribed(3); }));
  EXPECT_EQ(camera->SendAlarm(2, "motion", "MOTION_ALARM"), 0);
  camsim::CaptureSpec body;
  body.kind = 2;
  EXPECT_EQ(camera->SendCapture(body), 0);
  // The counter-check: a default capture is of a listed kind and gets through on the same
  // connection, so the two zeros above come from the lists and not from a dead link.
  camsim::CaptureSpec face;
  EXPECT_EQ(camera->SendCapture(face), 1);
  EXPECT_TRUE(rec_.WaitEvent(handle, IPC_EVENT_REPORT_PICTURES));
}

TEST_F(Reports, CapturesOfEveryKindArriveWithIntactPictures) {
  camsim::Camera* camera = AddCamera();
  const LONGLONG handle = LoginOk(camera);
  SubscribeAll(handle, camera);
  const int kinds[] = {1, 2, 3, 4, 5, 1001};
  for (size_t i = 0; i < std::size(kinds); ++i) {
    const int kind = kinds[i];
    camsim::CaptureSpec spec;
    spec.kind = kind;
    spec.temperature = 372;
    ASSERT_EQ(camera->SendCapture(spec), 1) << kind;
    // Last would return the previous kind's report if it were read too early, so each round waits
    // for its own: at i = 2 the third report must be in before it is parsed.
    ASSERT_TRUE(rec_.WaitEvents([&](const auto& es) {
      return Recorder::Count(es, handle, IPC_EVENT_REPORT_PICTURES) == i + 1;
    })) << kind;
    ParsedReport report;
    Parse(rec_.Last(handle, IPC_EVENT_REPORT_PICTURES).data, &report);
    EXPECT_EQ(report.filetype, kind);
    EXPECT_EQ(report.picture, camsim::PictureFor(kind)) << "picture of kind " << kind << " changed on the way";
    // FF D8 is the marker that opens a JPEG. The cast matters where char is signed, as 0xFF would
    // otherwise compare as -1.
    EXPECT_EQ(uint8_t(report.picture[0]), 0xFF);
    EXPECT_EQ(uint8_t(report.picture[1]), 0xD8);
    const TiXmlElement* root = report.doc.RootElement();
    if (kind == 1) {
      const TiXmlElement* ext = root->FirstChildElement("FaceExt");
      ASSERT_NE(ext, nullptr);
      EXPECT_STREQ(ext->Attribute("Temperature"), "372");
    }
    if (kind == 4) {
      EXPECT_NE(root->FirstChildElement("Plate"), nullptr);
    }
    if (kind == 3) {
      EXPECT_NE(root->FirstChildElement("Vehicle"), nullptr);
    }
  }
}

// The demo program's "--users": the generator's recognised faces carry the chosen users, in turn, with a picture.
TEST_F(Reports, GeneratedRecognitionsCarryTheChosenUsers) {
  camsim::CameraConfig config;
  config.captureIntervalMs = 20;
  camsim::Camera* camera = AddCamera(config);
  const LONGLONG handle = LoginOk(camera);
  SubscribeAll(handle, camera);
  // Set before the generators start, so that no recognised face is made with other users; the
  // comparison at the end allows exactly these two.
  sim_->SetRecognisedUsers({{"11", "Ann"}, {"12", "Bo"}});
  sim_->StartGenerators();
  std::set<std::string> seen;
  // Every poll scans the recorded events from the start again. Collecting into a set makes the
  // repeated reading harmless.
  ASSERT_TRUE(Eventually([&] {
    for (const StatusEvent& event : rec_.events()) {
      if (event.handle != handle || event.code != IPC_EVENT_REPORT_PICTURES) continue;
      ParsedReport report;
      Parse(event.data, &report);
      const TiXmlElement* root = report.doc.RootElement();
      const TiXmlElement* ext = root != nullptr ? root->FirstChildElement("FaceExt") : nullptr;
      if (ext == nullptr || std::string(ext->Attribute("Result")) != "1") continue;
      const TiXmlElement* rec = root->FirstChildElement("FaceRec");
      // A recognised face without its FaceRec or picture ends the poll with false. As later polls
      // meet the same event again, one such report makes the wait time out and the test fail.
      if (rec == nullptr || report.picture.empty()) return false;
      seen.insert(std::string(rec->Attribute("UserId")) + ":" + rec->Attribute("UserName"));
    }
    return seen.size() >= 2;
  }, 10000));
  EXPECT_EQ(seen, (std::set<std::string>{"11:Ann", "12:Bo"}));
}

TEST_F(Reports, ReportWithoutPicturesIsEvent200) {
  camsim::Camera* camera = AddCamera();
  const LONGLONG handle = LoginOk(camera);
  SubscribeAll(handle, camera);
  camsim::CaptureSpec spec;
  spec.withPicture = false;
  ASSERT_EQ(camera->SendCapture(spec), 1);
  ASSERT_TRUE(rec_.WaitEvent(handle, IPC_EVENT_REPORT));
  ParsedReport report;
  // Parse accepts datalen 0 only if the data ends right after the NUL and the three bytes, so this
  // also proves that no stray picture bytes follow.
  Parse(rec_.Last(handle, IPC_EVENT_REPORT).data, &report);
  EXPECT_EQ(report.datalen, 0);
}

TEST_F(Reports, LargePicturesArriveWhole) {
  camsim::Camera* camera = AddCamera();
  const LONGLONG handle = LoginOk(camera);
  SubscribeAll(handle, camera);
  camsim::CaptureSpec spec;
  // The loop below adds pictures, picked by the size reached so far, until there are at least
  // 921600 bytes.
  spec.picture = camsim::PictureFor(0);
  while (spec.picture.size() < 900 * 1024) spec.picture += camsim::PictureFor(spec.picture.size() % 5);
  ASSERT_EQ(camera->SendCapture(spec), 1);
  ASSERT_TRUE(rec_.WaitEvent(handle, IPC_EVENT_REPORT_PICTURES));
  ParsedReport report;
  Parse(rec_.Last(handle, IPC_EVENT_REPORT_PICTURES).data, &report);
  EXPECT_EQ(report.picture, spec.picture);
}

}  // namespace
}  // namespace camsdk::test

namespace camsdk::test {
namespace {

// Several objects share one picture; in crop mode each object locates its own crop in the picture bytes.
TEST_F(Reports, SeveralObjectsAndCropModeReports) {
  camsim::Camera* camera = AddCamera();
  const LONGLONG handle = LoginOk(camera);
  SubscribeAll(handle, camera);
  camsim::CaptureSpec whole;
  whole.objects = 2;
  ASSERT_EQ(camera->SendCapture(whole), 1);
  camsim::CaptureSpec crops;
  // Different letters and lengths make a wrong offset or length show. Laid end to end in this
  // order, the crops start at 0, 1000 and 3000 and fill 6000 bytes.
  crops.crops = {std::string(1000, 'a'), std::string(2000, 'b'), std::string(3000, 'c')};
  ASSERT_EQ(camera->SendCapture(crops), 1);
  ASSERT_TRUE(
      rec_.WaitEvents([&](const auto& es) { return Recorder::Count(es, handle, IPC_EVENT_REPORT_PICTURES) == 2; }));
  // Index 0 is the shared picture and index 1 the crops: this relies on reports arriving in the
  // order sent, and on the wait above for both.
  std::vector<std::string> bodies;
  for (const StatusEvent& e : rec_.events())
    if (e.code == IPC_EVENT_REPORT_PICTURES) bodies.push_back(e.data);

  TiXmlDocument first;
  first.Parse(bodies[0].c_str());
  const TiXmlElement* root = first.RootElement();
  EXPECT_STREQ(root->Attribute("count"), "2");
  int faces = 0;
  for (const TiXmlElement* f = root->FirstChildElement("Face"); f; f = f->NextSiblingElement("Face")) ++faces;
  EXPECT_EQ(faces, 2);

  TiXmlDocument second;
  second.Parse(bodies[1].c_str());
  root = second.RootElement();
  // The root states 0 although 6000 bytes follow, because the lengths stand on the Face elements.
  // Parse would fail its size check on this report, so the bytes are cut out by hand below.
  EXPECT_STREQ(root->Attribute("datalen"), "0");
  const std::string pictures = bodies[1].substr(std::strlen(bodies[1].c_str()) + 4);
  ASSERT_EQ(pictures.size(), 6000u);
  size_t index = 0;
  for (const TiXmlElement* f = root->FirstChildElement("Face"); f; f = f->NextSiblingElement("Face"), ++index) {
    SCOPED_TRACE(index);
    const std::string crop =
        pictures.substr(size_t(std::atol(f->Attribute("offset"))), size_t(std::atol(f->Attribute("datalen"))));
    EXPECT_EQ(crop, crops.crops[index]);
  }
  // Without this count, a report with too few Face elements would pass the loop with crops left
  // unchecked.
  EXPECT_EQ(index, 3u);
}

}  // namespace
}  // namespace camsdk::test
