// The receive path's copy of capture reports into queue items: what is queued and with which lengths, what is
// dropped (after the shutdown began, reports without pictures beyond their limits, hostile lengths and texts), the
// reuse of free items at their capacity boundary, and the alarm queue's cap and head re-queue.
#include "client/shell/RecvQueue.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>

namespace {

// A report as the SDK delivers it: the XML text, its NUL, three bytes, then the extra bytes.
std::string Report(const std::string& xml, const std::string& extra = "") {
  std::string body = xml;
  body.append(4, '\0');
  return body + extra;
}

int Queue(CRecvQueue& queue, DWORD code, const std::string& body, bool receiving = true) {
  return QueueCaptureReport(queue, receiving, 77, code, body.data(), static_cast<LONG>(body.size()));
}

TEST(RecvQueueTest, QueuesWhatTheEventCarriesAndDropsTheRest) {
  const std::string kPicture(300, 'p');
  struct Case {
    const char* name;
    DWORD code;
    std::string body;
    LONG lengthCut;  // bytes the event length falls short of the body
    int expected;
  } cases[] = {
      {"picture report", 201, Report("<r datalen=\"300\" count=\"1\"/>", kPicture), 0, kRecvQueued},
      {"no datalen: text and four bytes", 201, Report("<r count=\"1\"/>"), 0, kRecvQueued},
      {"without pictures at the limit", 200, Report("<r datalen=\"1024\"/>", std::string(1024, 'x')), 0, kRecvQueued},
      {"without pictures over the limit", 200, Report("<r datalen=\"1025\"/>", std::string(1025, 'x')), 0,
       kRecvRefused},
      {"without pictures with packets", 200, Report("<r packcnt=\"1\"/>"), 0, kRecvRefused},
      {"no element", 201, Report("just text"), 0, kRecvNoElement},
      {"datalen beyond the event", 201, Report("<r datalen=\"301\"/>", kPicture), 0, kRecvOutsideEvent},
      {"datalen that would wrap", 201, Report("<r datalen=\"9223372036854775807\"/>", kPicture), 0, kRecvOutsideEvent},
      {"text without terminator", 201, "<r datalen=\"0\"/>", 0, kRecvOutsideEvent},
      {"terminator outside the event length", 201, Report("<r/>"), 4, kRecvOutsideEvent},
      {"three bytes missing", 201, Report("<r/>"), 3, kRecvOutsideEvent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CRecvQueue queue;
    const int result =
        QueueCaptureReport(queue, true, 77, c.code, c.body.data(), static_cast<LONG>(c.body.size()) - c.lengthCut);
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(queue.ReportCount(), c.expected == kRecvQueued ? 1u : 0u);
  }
}

TEST(RecvQueueTest, ItemHoldsTheDocumentTheBytesAndThePicturePointer) {
  CRecvQueue queue;
  const std::string xml = "<r datalen=\"5\" count=\"1\"/>";
  ASSERT_EQ(Queue(queue, 201, Report(xml, "abcde")), kRecvQueued);
  ASSERT_EQ(Queue(queue, 200, Report(xml, "abcde")), kRecvQueued);

  _RECV_ITEM* pictures = queue.PopReport();
  ASSERT_NE(pictures, nullptr);
  EXPECT_EQ(pictures->loginHandle, 77);
  EXPECT_EQ(pictures->length, static_cast<int32_t>(xml.size() + 4 + 5));
  EXPECT_EQ(pictures->capacity, pictures->length + kRecvItemSpare);
  ASSERT_NE(pictures->document, nullptr);
  EXPECT_STREQ(pictures->document->RootElement()->Value(), "r");
  ASSERT_EQ(pictures->picture, pictures->Data() + xml.size() + 4);
  EXPECT_EQ(std::string(pictures->picture, pictures->PictureLength()), "abcde");

  _RECV_ITEM* plain = queue.PopReport();
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->picture, nullptr);
  queue.ReturnItem(pictures);
  queue.ReturnItem(plain);
  EXPECT_EQ(queue.FreeItemCount(), 2u);
}

TEST(RecvQueueTest, FreeItemIsReusedOnlyWhenItHoldsTheLengthAndFourBytes) {
  const std::string xml = "<r datalen=\"10\"/>";
  const int32_t length = static_cast<int32_t>(xml.size() + 4 + 10);
  for (int32_t spare : {4, 3}) {
    SCOPED_TRACE(spare);
    CRecvQueue queue;
    _RECV_ITEM* small = _RECV_ITEM::New(length + spare);
    queue.ReturnItem(small);
    ASSERT_EQ(Queue(queue, 201, Report(xml, std::string(10, 'z'))), kRecvQueued);
    _RECV_ITEM* item = queue.PopReport();
    if (spare == 4) {
      EXPECT_EQ(item, small);
    } else {
      EXPECT_NE(item, small);  // (small was freed; only the pointer value is compared)
      EXPECT_EQ(item->capacity, length + kRecvItemSpare);
    }
    queue.ReturnItem(item);
  }
}

TEST(RecvQueueTest, ReportAfterTheShutdownBeganIsNotQueued) {
  CRecvQueue queue;
  EXPECT_EQ(Queue(queue, 201, Report("<r/>"), false), kRecvNotReceiving);
  EXPECT_EQ(queue.ReportCount(), 0u);
}

TEST(RecvQueueTest, AlarmQueueDropsTheOldestPastItsCapAndTakesBackAtTheHead) {
  CRecvQueue queue;
  int dropped = 0;
  for (size_t i = 0; i <= CRecvQueue::kMaxQueuedAlarms; ++i) {
    _ALARM_ITEM* item = queue.TakeFreeAlarm();
    item->deviceId = static_cast<int64_t>(i);
    dropped += queue.PushAlarm(item);
  }
  EXPECT_EQ(dropped, 1);
  EXPECT_EQ(queue.AlarmCount(), CRecvQueue::kMaxQueuedAlarms);
  _ALARM_ITEM* first = queue.PopAlarm();
  EXPECT_EQ(first->deviceId, 1);  // alarm 0 was the one dropped
  queue.PushAlarmFront(first);
  EXPECT_EQ(queue.PopAlarm(), first);
  queue.ReturnAlarm(first);
}

}  // namespace
