// Every reader of camera text in the program against the same forms of each message: the message as a camera
// sends it, the message with 100,000 levels of nesting inside it (and 9,000, which fits every length bound), and
// the message made longer than its bound. The first is read; the others are refused before the parser sees them,
// without harm and with a log line.
// Then the readers of outside text (a record page's names, the import folder's file names, an alarm's text) fed
// bytes that are not UTF-8: they show U+FFFD where the bytes were and keep everything else.
#include <gtest/gtest.h>
#include <json/json.h>
#include <tinyxml.h>

#include <functional>
#include <map>
#include <string>

#include "client/attendance/AttendImportUserDlg.h"
#include "client/attendance/AttendUserDlg.h"
#include "client/CameraToolsModel.h"
#include "client/capture/AlarmWindows.h"
#include "client/devices/ConfigBridgeModel.h"
#include "client/devices/TempConfigModel.h"
#include "client/faces/FaceProtocol.h"
#include "client/shell/RecvQueue.h"
#include "client/video/PlaybackModel.h"
#include "platform/camsdk/CameraXml.h"
#include "platform/camsdk/Protocol.h"
#include "platform/camsdk/SdkSettings.h"
#include "platform/camsdk/config/ConfigCatalogue.h"
#include "platform/win/codepage.h"
#include "tests/client/attendance/RecordPullFixture.h"

namespace {

using namespace attend_test;

// Runs one list of readers against each form of a message, then passes damaged bytes through three
// ways into the program. Each reader is wrapped in a function that returns true only when a known
// value from the message arrived, so a refusal and a missed value both count as not read. The
// page, the tools model and the section are built once and shared by these functions, which
// therefore compare with or reset earlier state. A log hook counts refusals during the first test.
// The second test works out its expected texts with the program's own conversion.
constexpr LONGLONG kHandle = 4711;

std::string Nested(int depth) {
  std::string text;
  // Seven bytes a level, three for the opening tag and four for the closing one: 9,000 levels make
  // 63,000 bytes and 100,000 make 700,000. The tags balance, so the text is well formed and depth
  // is the sole difference.
  text.reserve(static_cast<size_t>(depth) * 7);
  for (int i = 0; i < depth; ++i) text += "<a>";
  for (int i = 0; i < depth; ++i) text += "</a>";
  return text;
}

// The message with `inside` in place of "{in}".
std::string Fill(const std::string& message, const std::string& inside) {
  std::string text = message;
  // The message must contain the mark: without it find returns npos and replace throws. Only the
  // first mark is replaced.
  text.replace(text.find("{in}"), 4, inside);
  return text;
}

// A capture report's body: the text, its NUL, three bytes and four picture bytes.
std::string ReportBody(const std::string& xml) { return xml + std::string(4, '\0') + "jpeg"; }

// The hook is a plain function without a context argument, so the counter has to live outside the
// test. It is atomic so that lines logged from another thread are counted correctly.
std::atomic<int> g_refusals{0};
void CountRefusals(int, long long, const char* text) {
  // Recognises a refusal by its wording, so a change to that part of the log text makes the log
  // checks below fail.
  if (std::strstr(text, "; refused") != nullptr) ++g_refusals;
}

class CameraTextsTest : public RecordPullFixture {};

TEST_F(CameraTextsTest, EveryReaderRefusesDeepAndOverlongTexts) {
  TestReader page(m_host.get(), L"zh-cn");
  Open(page, L"10.0.0.9", kHandle);
  CCameraToolsModel tools(nullptr, nullptr);
  _SEARCH_DEVICE_INFO added;
  tools.AddAddedDevice(kHandle, added);
  // This reply gives the added device its serial number, by which Update and CopyBySerial find it
  // in the readers below.
  tools.OnAuxResponse(kHandle, 1019, 0, "<RESPONSE_PARAM SerialNumber=\"SN-T\" />");
  camsdk::config::Section section;
  section.element = "TimeConfig";
  section.fields.push_back({});
  // One field is enough: the block reader looks up TimeMode by this path, and the sample block
  // carries it as an attribute.
  section.fields.back().path = "TimeMode";

  struct Reader {
    const char* name;
    std::string message;  // as a camera sends it, "{in}" inside its root
    std::function<bool(const std::string&)> reads;
    bool logs = true;  // the layer's report check leaves the log line to the session that dropped the report
  } readers[] = {
      {"the camera layer's report check", "<AIReport count=\"1\" datalen=\"4\" filetype=\"1\">{in}<Face/></AIReport>",
       [](const std::string& text) {
         return camsdk::proto::CheckReport(ReportBody(text), true, nullptr) == camsdk::proto::ReportError::None;
       },
       false},
      {"the receive queue", "<AIReport count=\"1\" datalen=\"4\" filetype=\"1\">{in}<Face/></AIReport>",
       [](const std::string& text) {
         CRecvQueue queue;
         const std::string body = ReportBody(text);
         // The length is passed explicitly because the body holds zero bytes after the text and
         // would be cut short as a C string.
         const int queued = QueueCaptureReport(queue, true, kHandle, 201, body.data(), static_cast<LONG>(body.size()));
         // An accepted report is taken out and handed back before the queue goes out of scope. A
         // refused one leaves nothing to pop.
         if (_RECV_ITEM* item = queue.PopReport()) queue.ReturnItem(item);
         return queued == kRecvQueued;
       }},
      {"the camera tools' version reply", "<RESPONSE_PARAM FileSystemVersion=\"V7.7.7.7\">{in}</RESPONSE_PARAM>",
       [&](const std::string& text) {
         tools.Update("SN-T", [](_SEARCH_DEVICE_INFO& r) { r.strOldVersion = L"---"; });
         tools.OnAuxResponse(kHandle, 1012, 0, text.c_str());
         _SEARCH_DEVICE_INFO r;
         return tools.CopyBySerial("SN-T", &r) && r.strOldVersion == L"V7.7.7.7";
       }},
      {"the camera tools' progress event", "<UploadProgress start=\"1\" filesize=\"2\">{in}</UploadProgress>",
       [&](const std::string& text) {
         tools.Update("SN-T", [](_SEARCH_DEVICE_INFO& r) { r.strStateText = L""; });
         tools.OnStatusEvent(kHandle, IPC_EVENT_UPLOAD_PROGRESS, text.c_str());
         _SEARCH_DEVICE_INFO r;
         // Start 1 of file size 2 is half, shown as 50.00. The text was blanked first for the same
         // reason as the version above.
         return tools.CopyBySerial("SN-T", &r) && r.strStateText.Find(L"50.00") >= 0;
       }},
      {"the record page",
       "<RESPONSE_PARAM Page=\"1\">{in}<User Id=\"9\" PersonId=\"11\" FaceId=\"f9\" PersonName=\"n\" "
       "addtm=\"2024-05-06 07:08:09\" Result=\"1\" /></RESPONSE_PARAM>",
       [&](const std::string& text) {
         // Rows from earlier messages stay in the list, so the test is for exactly one more row
         // than before, not for a fixed count.
         const int rows = page.m_list.GetItemCount();
         page.OnAuxResponse(kHandle, CAttendDevRegRecordDlg::kPageCommand, text.c_str());
         return page.m_list.GetItemCount() == rows + 1;
       }},
      {"the playback's record search", "<RESPONSE_PARAM Page=\"0\">{in}<Record Start=\"1\" /></RESPONSE_PARAM>",
       [](const std::string& text) { return ParseRecordSearchReply(text.c_str()).page == 0; }},
      {"the configuration bridge", "<REQUEST_PARAM FileType=\"0\" FilePath=\"/tmp/c.cfg\">{in}</REQUEST_PARAM>",
       [](const std::string& text) { return PlanSystemControl(1022, text.c_str()).kind == ControlKind::kPutConfig; }},
      {"the device information", "<DeviceInfo user=\"operator\" group=\"Operator\">{in}</DeviceInfo>",
       [](const std::string& text) {
         std::string user, group;
         // The size passed counts the closing zero as well.
         ReadDeviceInfoAccount(text.c_str(), text.size() + 1, "admin", user, group);
         return user == "operator";
       }},
      {"the temperature pages", "<AICompensate Temperature=\"1000\">{in}</AICompensate>",
       [](const std::string& text) {
         std::map<std::string, std::string> attributes;
         return ReadConfigReply(text, attributes) && attributes["Temperature"] == "1000";
       }},
      {"the face library page", "<Param FaceId=\"f1\" Status=\"1\">{in}</Param>",
       [](const std::string& text) {
         faces::ReplyElement root;
         return faces::ParseReply(text.c_str(), root) && root.Text("FaceId") == "f1";
       }},
      {"the configuration catalogue",
       "<ConfigCatalogue>{in}<Section Command=\"222\" SetCommand=\"223\" Element=\"TimeConfig\">"
       "<Field Path=\"TimeMode\" Kind=\"text\" MaxLength=\"8\"/></Section></ConfigCatalogue>",
       [](const std::string& text) {
         camsdk::config::Catalogue catalogue;
         std::string error;
         return camsdk::config::ParseCatalogue(text, &catalogue, &error) == 0;
       }},
      {"the configuration window's block", "<TimeConfig TimeMode=\"NTP\">{in}</TimeConfig>",
       [&](const std::string& text) {
         std::map<std::string, std::string> values;
         return camsdk::config::ReadBlock(section, text, &values) == 0 && values["TimeMode"] == "NTP";
       }},
  };
  // Every insert is well-formed XML, so a refusal cannot come from broken syntax. The last one is
  // a flat comment with as many characters as the reply bound plus seven for its marks, so it is
  // too long without being deep.
  const struct {
    const char* name;
    std::string inside;
  } forms[] = {
      {"100,000 levels deep", Nested(100000)},
      {"9,000 levels deep", Nested(9000)},
      {"over-long", "<!--" + std::string(camsdk::proto::kMaxReplyText, 'x') + "-->"},
  };
  camsdk::SetLogHook(&CountRefusals);
  for (const Reader& reader : readers) {
    SCOPED_TRACE(reader.name);
    // Proves first that the reader works at all. Otherwise the false results expected below would
    // mean nothing.
    EXPECT_TRUE(reader.reads(Fill(reader.message, ""))) << "the message as a camera sends it";
    for (const auto& form : forms) {
      SCOPED_TRACE(form.name);
      // Taken just before the call. The check asks for more than this number rather than one more,
      // as a reader may log several lines.
      const int refusals = g_refusals.load();
      EXPECT_FALSE(reader.reads(Fill(reader.message, form.inside)));
      if (reader.logs) {
        EXPECT_GT(g_refusals.load(), refusals) << "the refusal is logged";
      }
    }
  }
  // The hook is global to the camera layer, so it is removed before other tests run.
  camsdk::SetLogHook(nullptr);
}

TEST_F(CameraTextsTest, TextsThatAreNotUtf8ShowReplacementCharacters) {
  TestReader page(m_host.get(), L"zh-cn");
  Open(page, L"10.0.0.9", kHandle);
  CAttendUserDlg owner(m_host.get(), L"zh-cn");
  const fs::path pictures = m_folder / "pictures";
  fs::create_directories(pictures);
  struct Case {
    // The samples put the damage in different places: the whole name, the middle between two good
    // letters, and the very end, where the text stops inside a character.
    const char* name;
    std::string bytes;
  } cases[] = {
      {"GBK", "\xD5\xC5\xC8\xFD"},
      {"lone continuation bytes", "A\x80\xBFZ"},
      {"truncated sequence", "A\xE4\xB8"},
      {"lead byte before the end", "\xD5\xC5\xE4"},
  };
  int id = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CString shown(win::Utf8ToWide(c.bytes).c_str());
    // Guards the comparisons below: if the conversion left no replacement character, they would
    // pass without testing anything.
    ASSERT_GE(shown.Find(L'\xFFFD'), 0);
    // The same repaired text as UTF-8, for the import rows, which hold narrow strings where the
    // list shows wide ones.
    const std::string stored = win::ValidUtf8(c.bytes);

    // A record page row of a camera writing another code page.
    const int row = page.m_list.GetItemCount();
    // Each case gets its own Id, starting at 101, so no row repeats an earlier one.
    const std::string reply = "<RESPONSE_PARAM Page=\"1\"><User Id=\"" + std::to_string(++id) +
                              "\" PersonId=\"11\" FaceId=\"f1\" PersonName=\"" + c.bytes +
                              "\" addtm=\"2024-05-06 07:08:09\" Result=\"1\" /></RESPONSE_PARAM>";
    page.OnAuxResponse(kHandle, CAttendDevRegRecordDlg::kPageCommand, reply.c_str());
    ASSERT_EQ(page.m_list.GetItemCount(), row + 1);
    EXPECT_EQ(page.m_list.GetItemText(row, 3), shown);
    EXPECT_EQ(page.m_list.GetItemText(row, 1), CString(L"11"));
    // This attribute follows the name. A decoder that let an unfinished sequence swallow the next
    // byte would eat the closing quote and lose it.
    EXPECT_EQ(page.m_list.GetItemText(row, 4), CString(L"2024-05-06 07:08:09"));

    // A picture in the import folder named by another system.
    fs::remove_all(pictures);
    // Emptied and made again for each case, so the folder holds exactly one picture and ImportRows
    // must have exactly one entry.
    fs::create_directories(pictures);
    // The part before the underscore becomes the user's name and 1001 the user's ID. The temporary
    // stream closes at the end of this statement, so the file is complete before ReadSource looks
    // for it.
    std::ofstream(pictures / (c.bytes + "_1001.jpg")) << "jpeg";
    CAttendImportUserDlg dialog(&owner, L"zh-cn");
    ASSERT_TRUE(dialog.Create(IDD_ATTENDIMPUSER_DLG, m_host.get()));
    dialog.OnlyPicturesBox.SetCheck(1);
    // The handler is called by hand after the box is set, so that it finds the box already
    // checked.
    dialog.OnOnlyPicturesClicked();
    dialog.PictureFolder = (pictures.wstring() + L"/").c_str();
    EXPECT_EQ(dialog.ReadSource(), 0);
    ASSERT_EQ(owner.ImportRows.size(), 1u);
    EXPECT_EQ(owner.ImportRows[0]["UserName"], stored);
    EXPECT_EQ(owner.ImportRows[0]["UserID"], "1001");
    dialog.DestroyWindow();

    // An alarm's text as the alarm windows show it.
    Json::Value message;
    // The bytes go straight into the value without passing a JSON parser, so AlarmText itself has
    // to cope with them.
    message["data"] = c.bytes;
    EXPECT_EQ(AlarmText(message, "data"), shown);
  }
}

}  // namespace
