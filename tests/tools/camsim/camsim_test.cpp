// The simulator's description files, the capture reports it builds and the pictures of its streams.
#include <gtest/gtest.h>
#include <tinyxml.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstring>

#include "platform/camsdk/NetSdk.h"
#include "platform/camsdk/StreamRecords.h"
#include "tools/camsim/Media.h"
#include "tools/camsim/CameraConfig.h"
#include "tools/camsim/Pictures.h"
#include "tools/camsim/RecognitionLog.h"
#include "tools/camsim/Reports.h"

namespace camsim {
namespace {

// Both texts carry the same two cameras, so one set of checks runs over each parse. The second
// camera gives only its type and record version, which leaves the rest to defaults.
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
    // Neither text gives a status, so "Enable" has to come from the default.
    EXPECT_EQ(cameras[0].accounts[0].status, "Enable");
    EXPECT_EQ(cameras[1].type, "BODY-TEMP");
    EXPECT_EQ(cameras[1].recordVersion, 1001);
    EXPECT_EQ(cameras[1].accounts.size(), 1u) << "the default account stays";
  }
}

TEST(CamsimDescription, UnreadableDescriptionsAreReported) {
  // The third text is well-formed JSON whose "cameras" is a number instead of a list; the last
  // closes Cameras while Camera is still open. Every one must yield both a false result and a
  // message.
  for (const char* text : {"", "   ", "{\"cameras\": 5}", "{not json", "<Cameras><Camera></Cameras>"}) {
    std::vector<CameraConfig> cameras;
    int port = 0;
    std::string error;
    EXPECT_FALSE(ParseCameraList(text, &cameras, &port, &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

// The body is XML text, then four bytes, then the raw picture. The checks locate the picture from
// the XML's length and hold its size against the datalen attribute.
TEST(CamsimReports, ReportLayoutMatchesWhatTheClientReads) {
  CaptureSpec spec;
  spec.kind = 4;
  const std::string body = BuildCaptureReport(spec, 1715000000);
  // The body is binary after the XML, so strlen stops at the first zero byte, where the text ends.
  // That zero is the first of the four bytes skipped below, and the parser stops there too.
  const size_t xmlLength = std::strlen(body.c_str());
  TiXmlDocument doc;
  doc.Parse(body.c_str());
  const TiXmlElement* root = doc.RootElement();
  ASSERT_NE(root, nullptr);
  const long datalen = std::atol(root->Attribute("datalen"));
  // datalen counts the picture alone, without the four bytes before it.
  EXPECT_EQ(body.size(), xmlLength + 4 + size_t(datalen));
  EXPECT_EQ(body.substr(xmlLength + 4), PictureFor(4));
  EXPECT_STREQ(root->Attribute("count"), "1");
  EXPECT_STREQ(root->Attribute("filetype"), "4");
  ASSERT_NE(root->FirstChildElement("Face"), nullptr);
  ASSERT_NE(root->FirstChildElement("Plate"), nullptr);
  EXPECT_STREQ(root->FirstChildElement("Plate")->Attribute("num"), spec.plate.c_str());
  // Ten characters of date, one space and eight of time make 19.
  EXPECT_EQ(std::strlen(root->Attribute("time")), 19u);  // "%04d-%02d-%02d %02d:%02d:%02d"
}

TEST(CamsimReports, PicturesAreDistinctJpegs) {
  for (int kind = 0; kind <= 5; ++kind) {
    const std::string& p = PictureFor(kind);
    ASSERT_GT(p.size(), 1000u) << kind;
    // A JPEG starts with FF D8 and ends with FF D9. The casts matter where char is signed: 0xFF
    // would otherwise compare as -1.
    EXPECT_EQ(uint8_t(p[0]), 0xFF);
    EXPECT_EQ(uint8_t(p[1]), 0xD8);
    EXPECT_EQ(uint8_t(p[p.size() - 2]), 0xFF);
    EXPECT_EQ(uint8_t(p[p.size() - 1]), 0xD9);
    // Comparing each picture with the lower kinds only still covers every pair, 15 for the six
    // kinds.
    for (int other = 0; other < kind; ++other) EXPECT_NE(p, PictureFor(other)) << kind << " " << other;
  }
  // A kind without a picture of its own falls back to that of kind 0.
  EXPECT_EQ(PictureFor(1003), PictureFor(0));
}

TEST(CamsimReports, AlarmRecordFields) {
  const std::string record = BuildAlarmRecord(5, std::string(300, 'i'), 1715000000);
  ASSERT_EQ(record.size(), sizeof(_IPC_ALARM_RECORD));
  _IPC_ALARM_RECORD r;
  // The record travels as the raw bytes of the struct. Copying them into a real object avoids
  // reading the string's buffer through a pointer of another type.
  std::memcpy(&r, record.data(), sizeof r);
  EXPECT_EQ(r.AlarmType, 5);
  EXPECT_EQ(std::strlen(r.Info), 127u) << "info cut to its field, terminated";
  // 1715000000 is 2024-05-06 12:53:20 UTC, far enough from New Year that the year holds in any
  // time zone.
  EXPECT_EQ(r.Year, 2024);
}

}  // namespace
}  // namespace camsim

// The streams' pictures: a decoder opened from the stream header alone shows the camera's colour in the block.
namespace camsim {
namespace {

// The recognition log's pages keep to the time range and pages of 20 and end with a page without User; picture
// answers deliver, refuse (Code 1) or carry the oversized text; hostile names leave as attribute values.
TEST(CamsimRecognitionLog, PagesAndPictures) {
  // Fifty records over 245 minutes lie five minutes apart, so rec2 is at 08:05 and rec3 at 08:10.
  std::vector<RecognitionRecord> log = SampleRecognitionLog("2024-05-01", 50);  // 08:00 to 12:05
  // Written out raw, this value would close its attribute and its element and break the reply. It
  // sits on the second record so that it can be read back from the first page.
  log[1].attributes.emplace_back("Extra", "..\\a\"/>\"<b");
  // Lists the Ids in reply order; a reply without a root element gives an empty list.
  auto users = [](const std::string& reply) {
    TiXmlDocument doc;
    doc.Parse(reply.c_str());
    std::vector<std::string> ids;
    for (const TiXmlElement* e = doc.RootElement() ? doc.RootElement()->FirstChildElement("User") : nullptr; e;
         e = e->NextSiblingElement("User"))
      ids.push_back(e->Attribute("Id"));
    return ids;
  };
  auto page = [&](int n, const char* start, const char* end, RecognitionFaults faults = {}) {
    return AnswerRecognitionPage(log, "<Param Page=\"" + std::to_string(n) + "\" StartTM=\"" + start +
                                          "\"  EndTM=\"" + end + "\" />",
                                 "JPEG", faults);
  };
  // Fifty records fill two pages of 20 and leave rec41 to rec50 for page 3. Page 4 lies past the
  // end, and page 0 is empty because pages count from 1. A null first skips the check of the first
  // Id.
  struct Case {
    int page;
    const char* start;
    const char* end;
    size_t count;
    const char* first;
  } cases[] = {
      {1, "2024-05-01 00:00:00", "2024-05-01 23:59:59", 20, "rec1"},
      {3, "2024-05-01 00:00:00", "2024-05-01 23:59:59", 10, "rec41"},
      {4, "2024-05-01 00:00:00", "2024-05-01 23:59:59", 0, nullptr},
      {1, "2024-05-01 08:05:00", "2024-05-01 08:10:00", 2, "rec2"},  // both ends included
      {1, "2024-05-02 00:00:00", "2024-05-02 23:59:59", 0, nullptr},
      {0, "2024-05-01 00:00:00", "2024-05-01 23:59:59", 0, nullptr},
  };
  for (const Case& c : cases) {
    const auto ids = users(page(c.page, c.start, c.end));
    EXPECT_EQ(ids.size(), c.count) << c.page << " " << c.start;
    // The count check above does not stop the test, so front() needs its own guard against an
    // empty list.
    if (c.first != nullptr && !ids.empty()) {
      EXPECT_EQ(ids.front(), c.first);
    }
  }
  TiXmlDocument doc;
  doc.Parse(page(1, "2024-05-01 00:00:00", "2024-05-01 23:59:59").c_str());
  const TiXmlElement* first = doc.RootElement()->FirstChildElement("User");
  ASSERT_NE(first, nullptr);
  // Four bytes encode as one full group of three plus a single byte, hence the two padding signs.
  EXPECT_STREQ(first->Attribute("image_base64"), "SlBFRw==");  // "JPEG"
  // Getting the exact text back after parsing shows that it was escaped on the way out.
  EXPECT_STREQ(first->NextSiblingElement("User")->Attribute("Extra"), "..\\a\"/>\"<b");

  // Flattens a reply to "Code|UserId|image", with "-" when the image attribute is absent. The
  // request's own UserId stays 1, so the 1001 and 1002 below depend on the image name.
  auto picture = [&](const std::string& image, RecognitionFaults faults = {}) {
    TiXmlDocument reply;
    reply.Parse(AnswerRecognitionPicture(log, "<Param UserId=\"1\"  FaceId=\"2\"  Image=\"" + image + "\"  />",
                                         "JPEG", faults)
                    .c_str());
    const TiXmlElement* root = reply.RootElement();
    return std::string(root->Attribute("Code")) + "|" + root->Attribute("UserId") + "|" +
           (root->Attribute("image_base64") ? root->Attribute("image_base64") : "-");
  };
  EXPECT_EQ(picture("pic2"), "0|1001|SlBFRw==");
  EXPECT_EQ(picture("pic3_2"), "0|1002|SlBFRw==") << "the second name when the first is missing";
  EXPECT_EQ(picture("pic4"), "1||-") << "a stranger's picture is refused";
  EXPECT_EQ(picture("unknown"), "1||-");
  RecognitionFaults oversized;
  // The fault swaps the picture for that many 'A's, while the answer still reports Code 0 and the
  // right user.
  oversized.oversizedBase64 = 100;
  EXPECT_EQ(picture("pic2", oversized), "0|1001|" + std::string(100, 'A'));
  EXPECT_EQ(RecognitionRequestKey(kRecognitionPictureCommand, "<Param Image=\"pic2\" />"), "pic2");
  // Two bytes left over give one padding sign, the case that the four-byte "JPEG" does not reach.
  EXPECT_EQ(Base64Encode("ab"), "YWI=");
}

TEST(CamsimMedia, EveryCamerasBlockShowsItsColourInTheDecodedPicture) {
  for (int index : {1, 2}) {
    SCOPED_TRACE(index);
    const uint32_t colour = CameraColour(index);
    auto loop = LoopFor(ShapeFor(1, colour, false));
    ASSERT_TRUE(loop->error.empty()) << loop->error;
    // This is a view into the loop's header bytes, so the loop must outlive its use.
    const auto* h = reinterpret_cast<const _STREAM_HEADER*>(loop->header.data());
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    // The decoder context frees its extradata itself, so the block must come from FFmpeg's
    // allocator. The zeroed padding is required because the bitstream readers may read past the
    // end.
    c->extradata = static_cast<uint8_t*>(av_mallocz(size_t(h->Video.ExtraSize) + AV_INPUT_BUFFER_PADDING_SIZE));
    std::memcpy(c->extradata, h->Video.Extra, size_t(h->Video.ExtraSize));
    c->extradata_size = h->Video.ExtraSize;
    ASSERT_EQ(avcodec_open2(c, codec, nullptr), 0);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // The copy gives the packet the padding FFmpeg demands, while its size stays that of the
    // unpadded data. The pointer is taken after the append, which may move the buffer.
    std::string data = loop->video.front().data;
    data.append(AV_INPUT_BUFFER_PADDING_SIZE, '\0');
    packet->data = reinterpret_cast<uint8_t*>(data.data());
    packet->size = int(loop->video.front().data.size());
    ASSERT_EQ(avcodec_send_packet(c, packet), 0);
    // An empty packet starts draining; without it the decoder may hold the only picture back and
    // wait for more input.
    avcodec_send_packet(c, nullptr);
    ASSERT_EQ(avcodec_receive_frame(c, frame), 0);
    EXPECT_EQ(frame->width, 640);
    EXPECT_EQ(frame->height, 360);
    // The block's middle against the colour's own luma and chroma, within the codec's loss.
    const double r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
    // These are the limited-range BT.601 formulas on 0 to 255 input. Pure red, for example, gives
    // y 81, u 90 and v 240.
    const int y = int(16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255);
    const int u = int(128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255);
    const int v = int(128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255);
    const int cx = 320, cy = 180;
    // Rows are linesize bytes apart, which can be more than the width, so the offset must not be
    // built from 640.
    EXPECT_NEAR(frame->data[0][cy * frame->linesize[0] + cx], y, 6);
    // The chroma planes have half the width and height, so the middle is row 90, column 160.
    EXPECT_NEAR(frame->data[1][cy / 2 * frame->linesize[1] + cx / 2], u, 6);
    EXPECT_NEAR(frame->data[2][cy / 2 * frame->linesize[2] + cx / 2], v, 6);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&c);
  }
  // If both cameras had one colour, the loop above could not tell their streams apart.
  EXPECT_NE(CameraColour(1), CameraColour(2));
}

}  // namespace
}  // namespace camsim
