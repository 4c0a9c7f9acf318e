// The receive path's copy of capture reports into queue items: what is queued and with which lengths, what is
// dropped (after the shutdown began, reports without pictures beyond their limits, hostile lengths and texts), the
// reuse of free items at their capacity boundary, the queues' bounds shared fairly between cameras with the drops
// counted and reported per camera, the small free lists, and the alarm queue's head re-queue.
#include "client/shell/RecvQueue.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>
#include <vector>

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

int QueueFrom(CRecvQueue& queue, LONGLONG camera, const std::string& body) {
  return QueueCaptureReport(queue, true, camera, 201, body.data(), static_cast<LONG>(body.size()));
}

// Past its bounds the queue takes a report only from a camera under its share: the flooding camera loses its
// newest reports, counted for it alone, and the cameras that send little lose nothing.
TEST(RecvQueueTest, PastItsBoundsOnlyTheCameraOverItsShareLosesReports) {
  const std::string small = Report("<r datalen=\"100\" count=\"1\"/>", std::string(100, 's'));
  const std::string large = Report("<r datalen=\"60000\" count=\"1\"/>", std::string(60000, 'l'));
  struct Case {
    const char* name;
    RecvQueueBounds bounds;
    const std::string& flood;
    size_t floodKept;
  } cases[] = {
      {"bounded in reports", {8, size_t{1} << 30, 100}, small, 8},
      {"bounded in bytes", {1000, 5 * (60000 + kRecvItemSpare + 200), 100}, large, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CRecvQueue queue(60000, c.bounds);
    int refused = 0;
    for (int i = 0; i < 40; ++i) refused += QueueFrom(queue, 1, c.flood) == kRecvQueueFull ? 1 : 0;
    EXPECT_EQ(queue.ReportCount(), c.floodKept);
    EXPECT_EQ(refused, 40 - static_cast<int>(c.floodKept));
    for (LONGLONG camera : {2, 3})
      for (int i = 0; i < 2; ++i) EXPECT_EQ(QueueFrom(queue, camera, small), kRecvQueued) << camera;
    EXPECT_EQ(QueueFrom(queue, 1, c.flood), kRecvQueueFull);
    EXPECT_EQ(queue.Drops().Total(1, CCameraDrops::kReceive), refused + 1);
    EXPECT_EQ(queue.Drops().Total(2, CCameraDrops::kReceive), 0);
    EXPECT_EQ(queue.Drops().Total(3, CCameraDrops::kReceive), 0);
    // Draining gives the flooding camera room again.
    while (_RECV_ITEM* item = queue.PopReport()) queue.ReturnItem(item);
    EXPECT_EQ(QueueFrom(queue, 1, c.flood), kRecvQueued);
    EXPECT_LE(queue.FreeItemCount(), CRecvQueue::kMaxFreeItems);
  }
}

TEST(RecvQueueTest, FreeListKeepsOnlyAFewItemsSoABurstsMemoryGoesBack) {
  CRecvQueue queue;
  const std::string body = Report("<r datalen=\"10\"/>", std::string(10, 'z'));
  for (int i = 0; i < 200; ++i) ASSERT_EQ(QueueFrom(queue, i % 7, body), kRecvQueued);
  while (_RECV_ITEM* item = queue.PopReport()) queue.ReturnItem(item);
  EXPECT_EQ(queue.FreeItemCount(), CRecvQueue::kMaxFreeItems);
  EXPECT_EQ(queue.ReportBytes(), 0u);
  // One large item is not kept beside the small ones: the free list holds a bounded number of bytes too.
  _RECV_ITEM* large = _RECV_ITEM::New(static_cast<int32_t>(CRecvQueue::kMaxFreeItemBytes));
  queue.TakeFreeItem();
  queue.ReturnItem(large);
  EXPECT_EQ(queue.FreeItemCount(), CRecvQueue::kMaxFreeItems - 1);
}

TEST(RecvQueueTest, AlarmQueuePastItsBoundRefusesOnlyTheCameraOverItsShareAndTakesBackAtTheHead) {
  CRecvQueue queue(60000, RecvQueueBounds{8, size_t{1} << 30, 10});
  const auto push = [&](LONGLONG camera, int64_t id) {
    _ALARM_ITEM* item = queue.TakeFreeAlarm();
    item->loginHandle = camera;
    item->deviceId = id;
    return queue.PushAlarm(item);
  };
  int refused = 0;
  for (int i = 0; i < 15; ++i) refused += push(1, i);
  EXPECT_EQ(refused, 5);
  EXPECT_EQ(push(2, 100), 0);
  EXPECT_EQ(push(2, 101), 0);
  EXPECT_EQ(queue.AlarmCount(), 12u);
  EXPECT_EQ(queue.Drops().Total(1, CCameraDrops::kAlarm), 5);
  EXPECT_EQ(queue.Drops().Total(2, CCameraDrops::kAlarm), 0);
  _ALARM_ITEM* first = queue.PopAlarm();
  EXPECT_EQ(first->deviceId, 0);  // the oldest stay; the newest of the flooding camera went
  queue.PushAlarmFront(first);
  EXPECT_EQ(queue.PopAlarm(), first);
  queue.ReturnAlarm(first);
  while (_ALARM_ITEM* item = queue.PopAlarm()) queue.ReturnAlarm(item);
  EXPECT_LE(queue.FreeAlarmCount(), CRecvQueue::kMaxFreeAlarms);
}

// Drops are reported per camera at most once an interval, each report with what was lost since the last.
TEST(RecvQueueTest, DropsAreReportedPerCameraAtMostOnceAnInterval) {
  CCameraDrops drops(1000);
  drops.Note(1, CCameraDrops::kReceive, 3);
  drops.Note(1, CCameraDrops::kAlarm);
  drops.Note(2, CCameraDrops::kWriter, 2);
  std::vector<CCameraDrops::Report> due = drops.TakeDue(5000);
  ASSERT_EQ(due.size(), 2u);
  EXPECT_EQ(due[0].loginHandle, 1);
  EXPECT_EQ(due[0].counts[CCameraDrops::kReceive], 3);
  EXPECT_EQ(due[0].counts[CCameraDrops::kAlarm], 1);
  EXPECT_EQ(due[1].counts[CCameraDrops::kWriter], 2);
  drops.Note(1, CCameraDrops::kReceive, 7);
  EXPECT_TRUE(drops.TakeDue(5999).empty());
  due = drops.TakeDue(6000);
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0].counts[CCameraDrops::kReceive], 7);
  EXPECT_EQ(due[0].total, 11);
  EXPECT_TRUE(drops.TakeDue(100000).empty()) << "nothing new, nothing reported";
}

}  // namespace
