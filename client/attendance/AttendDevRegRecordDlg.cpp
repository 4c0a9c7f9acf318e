/*
 * Lists the recognition log kept on a camera and copies it into the database. Requests leave
 * through the SDK, and replies return through OnAuxResponse, which lists page records and saves
 * pictures. A search asks for one page; a sync runs Pull, which asks page after page and stores
 * the records. Records move from m_waiting to m_requested to m_ready and back to a pool under
 * m_queueLock, while m_pageLock guards the page being asked for. SetDeviceRecord has to come
 * before the window opens, since OnInitDialog shows its login and name.
 */
#include "client/attendance/AttendDevRegRecordDlg.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "core/Base64.h"
#include "BaseClass/controls/ListColumns.h"
#include "core/FileNameUtil.h"
#include "core/Md5.h"
#include "core/PictureSize.h"
#include "BaseClass/ShellHelpers.h"
#include "core/SqlEscape.h"
#include "core/TextConvert.h"
#include "core/TextFill.h"
#include "core/WriteLog.h"
#include "client/RecordPageSources.h"
#include "platform/camsdk/CameraXml.h"
#include "platform/camsdk/NetSdk.h"
#include "client/SystemSettings.h"
#include "client/attendance/AttendQueries.h"
#include "client/AppServices.h"
#include "client/FaceRecordCall.h"
#include "mysql/XMysql.h"
#include "platform/ui/dc.h"
#include "platform/win/file.h"
#include "platform/win/path.h"
#include "platform/win/thread.h"
#include "platform/win/time.h"
#include "resources/resource.h"

namespace {

const ListColumn kColumns[] = {{"TIP_REGFACE_DEVIP", L"设备地址", 100}, {"TIP_REGFACE_PID", L"人员ID", 100},
                               {"TIP_REGFACE_FID", L"人脸ID", 160},     {"TIP_REGFACE_NAME", L"人员名称", 140},
                               {"TIP_REGFACE_CARDID", L"时间", 140},    {"TIP_REGFACE_SCORE", L"相似度", 100},
                               {"TIP_REGFACE_ALIVE", L"活体值", 100},   {"TIP_REGFACE_STATE", L"状态", 80},
                               {"TIP_REGFACE_IMG", L"图片", 80}};

// A missing attribute and an empty one both give an empty text; where the difference matters,
// HasAttribute is asked first.
std::string Attribute(const TiXmlElement* element, const char* name) {
  const char* value = element->Attribute(name);
  return value != nullptr ? std::string(value) : std::string();
}
bool HasAttribute(const TiXmlElement* element, const char* name) { return element->Attribute(name) != nullptr; }
// A missing or non-numeric attribute reads as 0, so 0 alone does not prove that the camera sent a
// value.
int IntAttribute(const TiXmlElement* element, const char* name) {
  return static_cast<int>(std::strtol(Attribute(element, name).c_str(), nullptr, 10));
}
// Scores may carry decimals, which are cut off and not rounded: "87.9" becomes 87.
int ScoreAttribute(const TiXmlElement* element, const char* name) {
  return static_cast<int>(std::strtod(Attribute(element, name).c_str(), nullptr));
}
std::string OrZero(const std::string& text) { return text.empty() ? std::string("0") : text; }

// What tells one record of the camera's log from another (never empty for a record).
std::string RecordIdentity(const TiXmlElement* user) {
  // The bars keep empty fields apart. A record with only Id 7 gives "|7||||||", and one with none
  // of the attributes still gives seven bars, so an empty identity can stand for a page without
  // records.
  std::string identity = "|";
  for (const char* name : {"Id", "addtm", "PersonId", "FaceId", "FaceScore", "image_file"})
    identity += Attribute(user, name) + "|";
  return identity;
}

// Camera texts are meant to be UTF-8; other bytes (a camera writing GBK) become U+FFFD.
CString Wide(const std::string& utf8) { return Utf8ToCStringLenient(utf8.c_str()); }

// A record picture on disk. An empty file is none: an earlier pull may have left one for a picture that
// decoded to nothing, and it is fetched again.
bool FileExists(const CString& path) {
  std::error_code error;
  // On failure file_size returns the largest possible number, which is above 0, so the error has
  // to be tested as well.
  return std::filesystem::file_size(win::ToNativePath(path.GetString()), error) > 0 && !error;
}

// Each Replace only halves a longer run, hence the loops: "a////b" becomes "a//b" and then "a/b".
CString SingleSeparators(CString path) {
  while (path.Find(L"//") >= 0) path.Replace(L"//", L"/");
  while (path.Find(L"\\\\") >= 0) path.Replace(L"\\\\", L"\\");
  return path;
}

// Records of one page reply whose time the database cannot read: logged once for the page when it goes.
class UnreadableTimes {
 public:
  // The entry is written by the destructor, so a copy would log the same page twice; copying is
  // therefore ruled out.
  UnreadableTimes() = default;
  UnreadableTimes(const UnreadableTimes&) = delete;
  UnreadableTimes& operator=(const UnreadableTimes&) = delete;
  ~UnreadableTimes() {
    // A page whose times were all readable writes nothing.
    if (m_nCount == 0) return;
    Json::Value entry;
    entry["ac"] = "devrec";
    entry["msg"] = "records without a readable time skipped";
    entry["cnt"] = m_nCount;
    entry["time"] = m_strFirst;
    entry["f"] = "AttendDevRegRecordDlg";
    entry["ln"] = __LINE__;
    entry["func"] = "CAttendDevRegRecordDlg::OnAuxResponse";
    g_WriteLog.Write(entry, 1);
  }
  void Add(const std::string& time) {
    // The first one shows the form: cut, and printable ASCII only (a time needs no more).
    if (m_nCount++ != 0) return;
    m_strFirst = time.substr(0, 64);
    for (char& c : m_strFirst)
      if (c < 0x20 || c > 0x7E) c = '?';
  }

 private:
  int m_nCount = 0;
  std::string m_strFirst;
};

// Connection losses: the record waits for the next connection instead of being dropped.
bool ConnectionLost(unsigned int error) {
  return error == 2002 || error == 2003 || error == 2006 || error == 2013 || error == 2055;
}

}  // namespace

IMPLEMENT_DYNAMIC(CAttendDevRegRecordDlg, CAttendRecordBaseDlg)

BEGIN_MESSAGE_MAP(CAttendDevRegRecordDlg, CAttendRecordBaseDlg)
ON_BN_CLICKED(IDC_BTN_SEARCH, OnSearch)
ON_BN_CLICKED(IDC_BTN_PREPAGE, OnPrevPage)
ON_BN_CLICKED(IDC_BTN_NEXTPAGE, OnNextPage)
ON_BN_CLICKED(IDC_BNT_SYNRECORD, OnSyncRecords)
ON_NOTIFY(NM_CLICK, CAttendRecordBaseDlg::kListId, OnListClickMsg)
END_MESSAGE_MAP()

CAttendDevRegRecordDlg::CAttendDevRegRecordDlg(CWnd* parent, const wchar_t* lang)
    : CAttendRecordBaseDlg(IDD_ATTENDDEVREGREC_DLG, parent, nullptr, lang, ProgramRecordSources()) {
  LoadSkinImage(L"titlebg.png", kSkinTitleStrip, 40);
  SetTitle(GetText("ATTEND_DEVREC_TITLE", L"设备刷卡记录"), RGB(255, 255, 255));
  m_bCheckBoxes = 1;
  m_bShowPaging = 0;
}

CAttendDevRegRecordDlg::~CAttendDevRegRecordDlg() { Kill(-1); }

void CAttendDevRegRecordDlg::DoDataExchange(CDataExchange* dx) {
  CAttendRecordBaseDlg::DoDataExchange(dx);
  // The controls are attached at the first data exchange; later exchanges find a window handle and
  // leave them alone.
  if (StartTimePicker.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_DATETIME_START, StartTimePicker);
  if (EndTimePicker.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_DATETIME_END, EndTimePicker);
}

// A null device keeps the Device set before, and name and folder are then derived from that one.
// The login handle is atomic because the job thread and the reply handler read it too.
void CAttendDevRegRecordDlg::SetDeviceRecord(const _DEVICE_INFO* device, LONGLONG loginHandle) {
  if (device != nullptr) Device = *device;
  DeviceName = Device.name;
  LoginHandle.store(loginHandle);
  // A savedir of "D:\cam\" gives "D:\cam\opendoor_rec\" without a doubled separator. ShowRow and
  // OnListDblClick recognise a stored picture by this exact prefix, so paths must be built from
  // the same text.
  PictureFolder = SingleSeparators(Device.savedir + L"\\opendoor_rec\\");
  // Creates the last folder level only; savedir itself has to exist already.
  CreateDirectoryW(PictureFolder, nullptr);
}

BOOL CAttendDevRegRecordDlg::OnInitDialog() {
  TBaseDialog::OnInitDialog();
  m_list.ModifyStyle(LVS_EDITLABELS, LVS_REPORT | LVS_SHOWSELALWAYS | LVS_NOLABELWRAP);
  m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES | LVS_EX_GRIDLINES);
  SetWindowText(GetText("ATTEND_DEVREC_TITLE", L"设备刷卡记录"));
  SetCloseButton();
  InitTodayPickers(StartTimePicker, EndTimePicker);
  // Until this is set OnSize leaves the list alone, so it must come before the OnSize call at the
  // end.
  m_bListReady = true;
  if (CWnd* box = GetDlgItem(IDC_DEVREC_PICTURE)) box->ShowWindow(SW_HIDE);
  LoadText();
  if (LoginHandle.load() == 0) {
    SetDlgItemText(IDC_STATIC_STATUS, GetText("TIP_DEVREC_NOTLOGIN", L"设备未登录"));
  } else {
    SetDlgItemText(IDC_STATIC_STATUS, DeviceName);
  }
  CRect client;
  GetClientRect(&client);
  // Sizes that arrived during creation were ignored for the list, so the layout is run once by
  // hand with the present client area.
  OnSize(0, client.Width(), client.Height());
  return TRUE;
}

int CAttendDevRegRecordDlg::LoadText() {
  if (!::IsWindow(GetSafeHwnd())) return -1;
  SetListColumns(kColumns);
  SetItemText(IDC_BTN_SEARCH, "IDC_BTN_SEARCH", L"搜索");
  SetItemText(IDC_BTN_PREPAGE, "IDC_BTN_PREPAGE", L"上一页");
  SetItemText(IDC_BTN_NEXTPAGE, "IDC_BTN_NEXTPAGE", L"下一页");
  SetItemText(IDC_BNT_SYNRECORD, "IDC_BNT_SYNRECORD", L"同步记录");
  SetItemText(IDC_SIGIN_STARTTM, "IDC_ATTEND_STARTTM", L"开始时间");
  SetItemText(IDC_SIGIN_ENDTM, "IDC_ATTEND_ENDTM", L"结束时间");
  SetItemText(IDC_REC_USERNAME, "IDC_REC_USERNAME", L"用户名");
  SetItemText(IDC_REC_RECTIME, "IDC_REC_RECTIME", L"时间");
  SetItemText(IDC_REC_USERID, "IDC_REC_USERID", L"用户ID");
  SetItemText(IDC_REC_FACEID, "IDC_REC_FACEID", L"人脸ID");
  // Once a row is shown this field holds its face id, which a later change of language must not
  // overwrite with the placeholder.
  if (ShownRow < 0) SetItemText(IDC_REGREC_FACEID, "IDC_REGREC_FACEID", L"--");
  PlaceTexts();
  return 0;
}

// The buttons as wide as their texts in a row, the time fields after their labels short of the picture, and the
// record's values after their labels short of the right edge.
void CAttendDevRegRecordDlg::PlaceTexts() {
  static const int kButtons[] = {IDC_BTN_SEARCH, IDC_BTN_PREPAGE, IDC_BTN_NEXTPAGE, IDC_BNT_SYNRECORD, 0};
  static const LabelRow kTimes[] = {{IDC_SIGIN_STARTTM, IDC_DATETIME_START, 0},
                                    {IDC_SIGIN_ENDTM, IDC_DATETIME_END, 0},
                                    {0, 0, 0}};
  static const LabelRow kRecord[] = {{IDC_REC_FACEID, IDC_REGREC_FACEID, 0},
                                     {IDC_REC_USERID, IDC_REGREC_USERID, 0},
                                     {IDC_REC_USERNAME, IDC_REGREC_USERNAME, 0},
                                     {IDC_REC_RECTIME, IDC_REGREC_RECTIME, 0},
                                     {0, 0, 0}};
  constexpr int kGap = 8;
  // The first button and the picture box are the fixed points the rest is measured from; without
  // them nothing is moved.
  if (GetDlgItem(IDC_BTN_SEARCH) == nullptr || GetDlgItem(IDC_DEVREC_PICTURE) == nullptr) return;
  const CRect firstRect = ChildRectOf(this, IDC_BTN_SEARCH);
  const CRect pictureRect = ChildRectOf(this, IDC_DEVREC_PICTURE);
  CRect client;
  GetClientRect(&client);
  WidenToText(this, kButtons);
  PlaceRowListAt(this, kButtons, firstRect.left, firstRect.top, kGap, 0, 0);
  AlignFieldsAfterLabels(this, kTimes, kGap, pictureRect.left - kGap);
  AlignFieldsAfterLabels(this, kRecord, kGap, client.right - 2 * kGap);
}

void CAttendDevRegRecordDlg::OnSize(UINT type, int cx, int cy) {
  TBaseDialog::OnSize(type, cx, cy);
  if (!m_bListReady || !::IsWindow(m_list.GetSafeHwnd())) return;
  // The list starts under the buttons and the picture box, however large the dialog font makes them.
  int top = 150;
  for (int id : {IDC_BTN_SEARCH, IDC_DEVREC_PICTURE}) {
    if (GetDlgItem(id) != nullptr) top = std::max(top, static_cast<int>(ChildRectOf(this, id).bottom) + 4);
  }
  // With a top of 214 and a height of 600 the list is 384 high. In a window shorter than its upper
  // part the height stops at 0 instead of turning negative.
  m_list.MoveWindow(2, top, cx - 4, std::max(cy - top - 2, 0));
}

void CAttendDevRegRecordDlg::OnPaint() { TBaseDialog::OnPaint(); }

int CAttendDevRegRecordDlg::DrawExtra(CDC* memDc, CDC* targetDc, const CRect& client, bool freshlyRendered) {
  TBaseDialog::DrawExtra(memDc, targetDc, client, freshlyRendered);
  // The picture is drawn stretched over the picture box's place (the box itself stays hidden).
  if (!m_bHasPicture || GetDlgItem(IDC_DEVREC_PICTURE) == nullptr || memDc == nullptr) return 0;
  m_picture.Draw(memDc, ChildRectOf(this, IDC_DEVREC_PICTURE));
  return 0;
}

// Draws nothing itself: it marks the window for repainting, and DrawExtra paints m_picture in the
// next pass.
void CAttendDevRegRecordDlg::DrawPicture() {
  if (m_bHasPicture) Invalidate(FALSE);
}

void CAttendDevRegRecordDlg::OnDestroy() {
  Kill(0);
  // Cleared before the base class takes the window down, so a late size message no longer moves
  // the list.
  m_bListReady = false;
  CAttendRecordBaseDlg::OnDestroy();
}

// Keeps the chosen range as text for the job thread, which builds its requests from StartText and
// EndText and does not touch the pickers. The result tells whether AcceptTimeRange took the range.
bool CAttendDevRegRecordDlg::ReadTimeRange() {
  StartText = GetDateTimeText(&StartTimePicker).GetString();
  EndText = GetDateTimeText(&EndTimePicker).GetString();
  return AcceptTimeRange(StartTimePicker, EndTimePicker);
}

bool CAttendDevRegRecordDlg::DeviceReady() {
  if (LoginHandle.load() != 0) return true;
  SetDlgItemText(IDC_STATIC_STATUS, GetText("TIP_DEVREC_NOTLOGIN", L"设备未登录"));
  return false;
}

void CAttendDevRegRecordDlg::StartThread(int page) {
  {
    // Until the thread asks, an answer of an earlier request has nothing to answer.
    std::lock_guard<std::mutex> lock(m_pageLock);
    // Page 0 selects the pull and a number from 1 a single page. The pull's first ask raises the 0
    // to 1.
    PageNumber.store(page);
    m_pageAsk = PageAsk::kAnswered;
    m_listedFirstRecord.clear();
  }
  Start(kJobStackBytes);
}

// Returns the page to request now, or 0 for none. PageState is 0 when the next page may be asked,
// -1 after the last page, and otherwise the time of the open request. From page 0 and state 0 at
// time 500000, it returns 1 and the state becomes 500000; after kPageRetryMs without an answer it
// returns 1 again.
int CAttendDevRegRecordDlg::NextPageToAsk(uint64_t now) {
  std::lock_guard<std::mutex> lock(m_pageLock);
  const int64_t state = PageState.load();
  if (state < 0 || now - static_cast<uint64_t>(state) <= kPageRetryMs) return 0;
  // A new page follows each answer at once; a page without an answer is asked again after kPageRetryMs.
  if (state == 0) {
    PageNumber.fetch_add(1);
    m_pageAsk = PageAsk::kOutstanding;
  }
  PageState.store(static_cast<int64_t>(now));
  return PageNumber.load();
}

// Decides whether a page reply belongs to the open request; a false result means the caller must
// not list it. Answers are matched by page number if the reply names one, otherwise by their first
// record.
bool CAttendDevRegRecordDlg::TakePageAnswer(std::optional<int> namedPage, const std::string& firstRecord) {
  std::lock_guard<std::mutex> lock(m_pageLock);
  // A second copy of an answer, as a repeated request can cause, ends here, as does one that
  // arrives after a new start.
  if (m_pageAsk == PageAsk::kAnswered) return false;
  if (m_pageAsk == PageAsk::kOutstanding) {
    if (namedPage.has_value() && *namedPage != PageNumber.load()) return false;
    // Pages do not share records: an unnamed answer that begins as the last one did is that page again.
    if (!namedPage.has_value() && !firstRecord.empty() && firstRecord == m_listedFirstRecord) return false;
    m_pageAsk = PageAsk::kAnswered;
  }
  m_listedFirstRecord = firstRecord;
  if (firstRecord.empty()) {
    PageState.store(-1);
    // The empty page does not count. If pages 1 to 3 hold records and page 4 is empty, the number
    // goes back to 3, which the closing text then reports.
    PageNumber.fetch_sub(1);
  } else {
    // Lets NextPageToAsk go on to the following page without waiting for the retry time.
    PageState.store(0);
  }
  return true;
}

bool CAttendDevRegRecordDlg::StillEnding() {
  // A stopped pull finishes its record and posts its closing text first; its numbers stay its own until then,
  // and this thread never waits for its statement.
  if (IsExited() != 0) return false;
  SetDlgItemText(IDC_STATIC_STATUS, GetText("STR_MAX_TEXT_EMPTY_ERR", L"正在进行其它操作，请稍候重试!"));
  return true;
}

void CAttendDevRegRecordDlg::OnSearch() {
  // The order matters: ReadTimeRange overwrites the texts a running thread reads, so it may run
  // only after both thread tests have passed.
  if (IsRunning() || StillEnding() || !ReadTimeRange() || !DeviceReady()) return;
  SetDlgItemText(IDC_STATIC_STATUS, DeviceName);
  m_list.DeleteAllItems();
  StartThread(1);
}

void CAttendDevRegRecordDlg::OnPrevPage() {
  // Page 1 has no page before it, and after an empty first page the number is 0.
  if (PageNumber.load() < 2 || IsRunning() || StillEnding() || !ReadTimeRange() || !DeviceReady()) return;
  m_list.DeleteAllItems();
  StartThread(PageNumber.load() - 1);
}

void CAttendDevRegRecordDlg::OnNextPage() {
  // An empty list means that no page is shown to go on from.
  if (m_list.GetItemCount() == 0 || IsRunning() || StillEnding() || !ReadTimeRange() || !DeviceReady()) return;
  m_list.DeleteAllItems();
  StartThread(PageNumber.load() + 1);
}

void CAttendDevRegRecordDlg::OnSyncRecords() {
  // The same button stops a running pull. Kill only asks for the end, so a new pull is refused by
  // StillEnding until the old one is done.
  if (IsRunning()) {
    Kill(0);
    return;
  }
  if (StillEnding() || !ReadTimeRange() || !DeviceReady()) return;
  PicturesSent.store(0);
  Skipped.store(0);
  Saved.store(0);
  SetDlgItemText(IDC_STATIC_STATUS, DeviceName);
  m_list.DeleteAllItems();
  // Page 0 makes the thread run Pull instead of asking for one page.
  StartThread(0);
}

uint64_t CAttendDevRegRecordDlg::NowMs() { return GetTickCount64(); }

void CAttendDevRegRecordDlg::SendPageRequest(const std::string& body) {
  IP_NET_DVR_WriteAUXStringEx(LoginHandle.load(), "SYSTEM_CONFIG_GET_MESSAGE", kPageCommand, 0, body.c_str());
}

void CAttendDevRegRecordDlg::SendPictureRequest(const std::string& body) {
  std::vector<char> buffer(body.begin(), body.end());
  // A vector filled from the string has no terminating zero, so it is added before the buffer is
  // passed on as text.
  buffer.push_back('\0');
  IP_NET_DVR_GetDVRConfig(LoginHandle.load(), kPictureCommand, 0, buffer.data(), 0, nullptr);
}

std::string CAttendDevRegRecordDlg::PageBody(int page) {
  const std::string start = WideToUtf8(StartText);
  const std::string end = WideToUtf8(EndText);
  char buffer[256];
  // snprintf cuts a text that would pass the 256 bytes and still ends it with a zero.
  std::snprintf(buffer, sizeof buffer, "<Param Page=\"%d\" StartTM=\"%s\"  EndTM=\"%s\" />", page, start.c_str(),
                end.c_str());
  return buffer;
}

void CAttendDevRegRecordDlg::SendPage(int page) { SendPageRequest(PageBody(page)); }

// For a single page the thread ends right after the request; the reply is listed later by
// OnAuxResponse. Page 0 keeps the thread in Pull until the log is copied or the pull is stopped.
int CAttendDevRegRecordDlg::Thread() {
  int page = 0;
  {
    std::lock_guard<std::mutex> lock(m_pageLock);
    PageState.store(0);
    page = PageNumber.load();
    // Marked before the request is sent, because a quick reply would otherwise find nothing
    // outstanding and be dropped by TakePageAnswer.
    if (page != 0) m_pageAsk = PageAsk::kOutstanding;
  }
  if (page != 0) {
    SendPage(page);
    return 0;
  }
  const int result = Pull();
  // An answer still on its way belongs to a pull that has ended.
  std::lock_guard<std::mutex> lock(m_pageLock);
  m_pageAsk = PageAsk::kAnswered;
  return result;
}

// Turns a name from the camera into one usable on disk. A valid name within the length limit
// stays; an empty, long or invalid one, such as "a/b", becomes the 32 hex digits of its MD5. The
// same name gives the same file each time, so a later pull finds the picture.
std::string CAttendDevRegRecordDlg::SafePictureName(const std::string& name) {
  if (!name.empty() && name.size() <= kMaxPictureNameBytes && IsValidFileName(Wide(name))) return name;
  Md5Context context;
  Md5Init(&context);
  Md5Update(&context, reinterpret_cast<const unsigned char*>(name.data()), static_cast<unsigned int>(name.size()));
  unsigned char digest[16];
  Md5Final(digest, &context);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : digest) {
    // The high half of the byte comes first: 0x3F gives "3" and then "f".
    hex += kHex[byte >> 4];
    hex += kHex[byte & 15];
  }
  return hex;
}

// A picture named 123 is kept as rec_123.jpg in PictureFolder. Looking up and writing both use
// this path, so a change here makes pictures already stored look absent.
CString CAttendDevRegRecordDlg::PicturePath(const std::string& name) const {
  return PictureFolder + L"rec_" + Wide(SafePictureName(name)) + L".jpg";
}

// Decodes a picture and writes it; false means that no picture can be relied on at the path. Text
// above the limit is refused before any memory is taken for it.
bool CAttendDevRegRecordDlg::WritePicture(const CString& path, const char* base64) {
  const size_t n = std::strlen(base64);
  if (n > kMaxPictureBase64) return false;
  // Base64 shrinks to about three quarters, so this has room to spare: 4000 characters decode to
  // at most 3000 bytes, and the buffer holds 6357.
  std::vector<unsigned char> bytes(4 * n / 3 + 1024);
  const int count = Base64Decode(base64, static_cast<int>(n), bytes.data());
  if (count <= 0 || CheckPictureBytes(bytes.data(), static_cast<size_t>(count)) == kPictureTooLarge) return false;
  FILE* file = std::fopen(win::ToNativePath(path.GetString()).c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, static_cast<size_t>(count), file) == static_cast<size_t>(count);
  std::fclose(file);
  // A partly written file would pass FileExists and never be fetched again, so it is removed.
  if (!written) std::remove(win::ToNativePath(path.GetString()).c_str());
  return written;
}

// Hands out a blank record from the pool, or a new one if the pool is empty. m_records owns the
// objects; the queues hold plain pointers, which stay valid when m_records grows because the
// objects themselves do not move.
_CAPTURE_RECORD* CAttendDevRegRecordDlg::TakeFree() {
  std::lock_guard<std::recursive_mutex> lock(m_queueLock);
  if (!m_free.empty()) {
    _CAPTURE_RECORD* record = m_free.front();
    m_free.pop_front();
    *record = _CAPTURE_RECORD();
    return record;
  }
  m_records.push_back(std::make_unique<_CAPTURE_RECORD>());
  return m_records.back().get();
}

// Returns a record for reuse without deleting it. The caller must have taken it out of the other
// queues first, since TakeFree wipes it for its next user.
void CAttendDevRegRecordDlg::PutFree(_CAPTURE_RECORD* record) {
  std::lock_guard<std::recursive_mutex> lock(m_queueLock);
  m_free.push_back(record);
}

size_t CAttendDevRegRecordDlg::WaitingCount() {
  std::lock_guard<std::recursive_mutex> lock(m_queueLock);
  return m_waiting.size();
}
size_t CAttendDevRegRecordDlg::RequestedCount() {
  std::lock_guard<std::recursive_mutex> lock(m_queueLock);
  return m_requested.size();
}
size_t CAttendDevRegRecordDlg::ReadyCount() {
  std::lock_guard<std::recursive_mutex> lock(m_queueLock);
  return m_ready.size();
}

int CAttendDevRegRecordDlg::OnAuxResponse(LONGLONG loginHandle, DWORD command, const char* text) {
  // Replies for another login are ignored, as are empty ones and commands other than the two this
  // window sends.
  if (loginHandle != LoginHandle.load() || text == nullptr) return 0;
  if (command != kPageCommand && command != kPictureCommand) return 0;
  TiXmlDocument document;
  camsdk::ReadCameraXml(document, text, {loginHandle, command == kPageCommand ? "record page" : "record picture"});
  const TiXmlElement* root = document.RootElement();  // also what a malformed reply held before its fault
  if (root == nullptr) return 0;
  if (command == kPageCommand) {
    PageReply(root);
  } else {
    PictureReply(root);
  }
  return 0;
}

void CAttendDevRegRecordDlg::PageReply(const void* rootPointer) {
  const auto* root = static_cast<const TiXmlElement*>(rootPointer);
  const TiXmlElement* user = root->FirstChildElement("User");
  std::optional<int> namedPage;
  // A missing or non-numeric Page leaves namedPage empty, and TakePageAnswer falls back on the
  // first record.
  if (int page = 0; root->QueryIntAttribute("Page", &page) == TIXML_SUCCESS) namedPage = page;
  // Runs before the test for an empty page, because it is this call that records the end of the
  // log.
  if (!TakePageAnswer(namedPage, user != nullptr ? RecordIdentity(user) : std::string())) return;
  if (user == nullptr) {
    SetDlgItemText(IDC_STATIC_STATUS, GetText("STR_TIP_NORECORD_FOUND", L"暂无记录"));
    return;
  }
  const bool tempSwitch = AppServices().UiConfig().IsEnabled("CRanvikClientDlg", "TEMPERTURE_CHECK_VALUE_OK") != 0;
  UnreadableTimes unreadable;
  for (; user != nullptr; user = user->NextSiblingElement("User")) {
    const std::string addtm = Attribute(user, "addtm");
    // Stored, such a record would be dated at the pull and stored again at every pull.
    if (!attend::IsStorableRecordTime(addtm)) {
      unreadable.Add(addtm);
      Skipped.fetch_add(1);
      continue;
    }
    const std::string id = Attribute(user, "Id");
    const std::string personId = OrZero(Attribute(user, "PersonId"));
    const std::string faceId = OrZero(Attribute(user, "FaceId"));
    const std::string name = Attribute(user, "PersonName");
    const int result = IntAttribute(user, "Result");
    std::string pictureName = Attribute(user, "image_file");
    // The second name is used only when the first is missing or empty.
    if (pictureName.empty()) pictureName = Attribute(user, "image_file_2");
    const int row = m_list.InsertItem(m_list.GetItemCount(), DeviceName);
    _CAPTURE_RECORD* record = TakeFree();
    record->UserId = Wide(personId);
    record->FaceId = Wide(faceId);
    record->UserName = Wide(name);
    record->AddTM = Wide(addtm);
    record->Similar = ScoreAttribute(user, "FaceScore");
    record->Alive = ScoreAttribute(user, "LiveScore");
    record->Result = result;
    record->DoorOpen = IntAttribute(user, "DoorOpen");
    record->FaceMask = IntAttribute(user, "FaceMask");
    record->Hat = IntAttribute(user, "Hat");
    record->Temperature = IntAttribute(user, "Temp");
    record->TemperatureOk = IntAttribute(user, "TempOk");
    if (tempSwitch) {
      const int temp = record->Temperature;
      // With the switch on, the camera's own TempOk is replaced: 0 or less gives -1, 1 to 372
      // gives 1, and 373 or more gives 0. A reading of 365 gives 1 and one of 380 gives 0.
      record->TemperatureOk = temp <= 0 ? -1 : temp < 373 ? 1 : 0;
    }
    record->Device = Device;
    record->DeviceID = Device.id;
    record->DeviceIp = Device.ip;
    bool hasPicture = false;
    if (HasAttribute(user, "image_base64") && HasAttribute(user, "Id")) {
      // A picture sent along with the page is filed under the record's Id, while one fetched
      // separately is filed under its picture name. A file already on disk is not written again.
      const CString path = PicturePath(id);
      if (FileExists(path) || WritePicture(path, user->Attribute("image_base64"))) {
        record->ImagePath = path;
        hasPicture = true;
      } else if (!pictureName.empty()) {
        // The record waits for its picture by name: the row shows it when it comes.
        PictureRows[pictureName] = row;
      }
    } else if (!pictureName.empty()) {
      const CString path = PicturePath(pictureName);
      if (FileExists(path)) {
        record->ImagePath = path;
        hasPicture = true;
      } else {
        // PictureReply looks the row up by this name to replace the name in the cell with the path
        // of the saved file.
        PictureRows[pictureName] = row;
      }
    }
    const bool recognised = result == 1;
    // The list hides the ids and name of someone not recognised, but the record keeps them, as
    // StoreRecord may be set to write them.
    m_list.SetItemText(row, 1, recognised ? Wide(personId) : CString(L"-"));
    m_list.SetItemText(row, 2, recognised ? Wide(faceId) : CString(L"-"));
    m_list.SetItemText(row, 3, recognised ? Wide(name) : CString(L"-"));
    m_list.SetItemText(row, 4, Wide(addtm));
    m_list.SetItemText(row, 5, Wide(Attribute(user, "FaceScore")));
    m_list.SetItemText(row, 6, Wide(Attribute(user, "LiveScore")));
    const CString state = result == 1   ? GetText("STR_TIP_REGOK_INFO", L"识别成功")
                          : result == 3 ? GetText("STR_TIP_LOWLIVE_INFO", L"活体低")
                                        : GetText("STR_TIP_LOWSCORE_INFO", L"比分低");
    m_list.SetItemText(row, 7, state);
    GrowColumnToTexts(m_list, 7, {state});
    std::lock_guard<std::recursive_mutex> lock(m_queueLock);
    // A record that has its picture, or has no name to fetch one by, can be stored at once. The
    // others wait in m_waiting until PicturePass requests their picture.
    if (hasPicture || pictureName.empty()) {
      if (hasPicture) m_list.SetItemText(row, 8, record->ImagePath);
      m_ready.push_back(record);
      continue;
    }
    m_list.SetItemText(row, 8, Wide(pictureName));
    // For now the path field holds the camera's name for the picture; PictureReply clears it or
    // replaces it with a path.
    record->ImagePath = Wide(pictureName);
    const auto waiting = m_waiting.find(pictureName);
    // The map has one entry per picture name. If the name is already waiting, its entry takes the
    // new values and the spare object goes back to the pool, so no object is left outside the
    // queues.
    if (waiting != m_waiting.end()) {
      *waiting->second = *record;
      m_free.push_back(record);
    } else {
      m_waiting[pictureName] = record;
    }
  }
}

void CAttendDevRegRecordDlg::PictureReply(const void* rootPointer) {
  const auto* root = static_cast<const TiXmlElement*>(rootPointer);
  int sent = PicturesSent.load();
  // Lowers the count but never below 0: PicturePass or a new start may have set it to 0 while this
  // reply was on its way. A failed exchange reloads sent, and the loop tests it again.
  while (sent > 0 && !PicturesSent.compare_exchange_weak(sent, sent - 1)) {}
  if (!HasAttribute(root, "Image")) return;
  const std::string image = Attribute(root, "Image");
  const std::string userId = Attribute(root, "UserId");
  _CAPTURE_RECORD* record = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(m_queueLock);
    // Found and removed under one lock, so from here on this call alone holds the record until it
    // is put into m_ready. A picture asked for by ShowRow may belong to a record still waiting, or
    // to none.
    auto found = m_requested.find(image);
    if (found != m_requested.end()) {
      record = found->second;
      m_requested.erase(found);
    } else if ((found = m_waiting.find(image)) != m_waiting.end()) {
      record = found->second;
      m_waiting.erase(found);
    }
  }
  if (record != nullptr) {
    // The reply's user id when it carries one; the page's temperature stays.
    if (!userId.empty()) record->UserId = Wide(userId);
    // If the reply brings no usable picture the path stays empty, and the record is stored without
    // one instead of with a camera name.
    record->ImagePath.Empty();
  }
  // A missing Code would read as 0, which means success here, so its presence is tested first.
  if (HasAttribute(root, "Code") && IntAttribute(root, "Code") == 0 && HasAttribute(root, "image_base64")) {
    const CString path = PicturePath(image);
    if (WritePicture(path, root->Attribute("image_base64"))) {
      const auto row = PictureRows.find(image);
      if (row != PictureRows.end()) {
        m_list.SetItemText(row->second, 8, path);
        // The picture on view changes only if its row is the one the user last chose.
        if (row->second == ShownRow) {
          m_bHasPicture = m_picture.Load(path);
          DrawPicture();
        }
      }
      if (record != nullptr) record->ImagePath = path;
    }
  }
  // Reached with or without a picture, so a failed fetch does not hold the record back.
  if (record != nullptr) {
    std::lock_guard<std::recursive_mutex> lock(m_queueLock);
    m_ready.push_back(record);
  }
}

// Returns 1 when the picture is already on disk, with its path set in the record, 0 when a request
// was sent, and -1 when the request would be too long to send.
int CAttendDevRegRecordDlg::RequestRecordPicture(_CAPTURE_RECORD* record, const std::string& name) {
  const CString path = PicturePath(name);
  if (FileExists(path)) {
    record->ImagePath = path;
    return 1;
  }
  const std::string body = "<Param UserId=\"" + WideToUtf8(record->UserId.GetString()) + "\"  FaceId=\"" +
                           WideToUtf8(record->FaceId.GetString()) + "\"  Image=\"" + name + "\"  />";
  if (body.size() > kMaxRequestChars) return -1;
  SendPictureRequest(body);
  return 0;
}

// Keeps picture requests moving, with the queue locked throughout. If none is open it starts new
// ones; if open ones have waited longer than kPictureRetryMs it sends them again; otherwise it
// returns and leaves them time. pictureTime belongs to the caller and holds the time of the last
// pass that got to the end.
void CAttendDevRegRecordDlg::PicturePass(uint64_t now, uint64_t& pictureTime) {
  std::lock_guard<std::recursive_mutex> lock(m_queueLock);
  if (m_requested.empty()) {
    PicturesSent.store(0);
  } else if (now - pictureTime > kPictureRetryMs) {
    PicturesSent.store(0);
    for (auto& [name, record] : m_requested) {
      // The record names its picture by name again for the request.
      RequestRecordPicture(record, name);
      record->ImagePath = Wide(name);
      PicturesSent.fetch_add(1);
    }
  } else {
    return;
  }
  // Tops the open requests up to kMaxPicturesOut, so the camera is not flooded with a whole page
  // of them.
  while (!m_waiting.empty() && PicturesSent.load() < kMaxPicturesOut) {
    const auto first = m_waiting.begin();
    const std::string name = first->first;
    _CAPTURE_RECORD* record = first->second;
    m_waiting.erase(first);
    const int result = RequestRecordPicture(record, name);
    if (result == 0) {
      PicturesSent.fetch_add(1);
      // The lock has been held since before the request went out, so a reply on another thread
      // cannot search m_requested until the record is in it.
      m_requested[name] = record;
    } else if (result == 1) {
      m_ready.push_back(record);
    } else {
      m_free.push_back(record);
    }
  }
  pictureTime = NowMs();
}

// Returns 1 when the record was stored, 0 when it was there already, -1 when the database failed
// and the record should be tried again, and -2 when it is given up. Pull decides by this value
// whether the record goes back into the queue.
int CAttendDevRegRecordDlg::StoreRecord(XMysql& db, _CAPTURE_RECORD* record) {
  const bool allUserIds = AppServices().UiConfig().IsEnabled("CAttendDevRegRecordDlg", "WRITE_ALL_USERID") != 0;
  const bool recognised = record->Result == 1 || allUserIds;
  // Someone not recognised is checked under user 0, unless the setting asks for the camera's id in
  // each case.
  const std::string userId = recognised ? EscapeSqlText(record->UserId) : std::string("0");
  const std::string time = EscapeSqlText(record->AddTM);
  const std::string check = attend::StoredRecordCheck(userId, time, record->Similar, record->DeviceID);
  XMysqlRecord row;
  int64_t count = 0;
  db.GetFirtRecord(check.c_str(), row, count);
  // The check must give exactly one row; anything else counts as a failed query, not as an absent
  // record.
  if (count != 1 || row.IsEmpty()) return -1;
  // The check's value is "0" when no such record is stored; any other value means it is a
  // duplicate.
  if (row.m_Fields.front().second != L"0") return 0;
  const std::string statement = BuildFaceRecordCall(db, *record, allUserIds);
  if (statement.empty()) return -2;
  int64_t value = 0;
  // A refused statement has already been sent once more, on a new connection, by the database class.
  if (db.ExecSql(statement, value)) return 1;
  // A write lost with its connection may have been stored: the record goes back and meets the duplicate check
  // on the next connection instead of being sent again blind.
  if (ConnectionLost(db.GetLastErrno()) || !db.IsOpen()) return -1;
  Json::Value entry;
  entry["ac"] = "writedb";
  entry["sql"] = statement;
  entry["msg"] = "the record could not be stored";
  entry["f"] = "AttendDevRegRecordDlg";
  entry["ln"] = __LINE__;
  entry["func"] = "CAttendDevRegRecordDlg::Thread";
  g_WriteLog.Write(entry, 1);
  return -2;
}

// Copies the camera's log in one loop: ask for a page, report progress, ask for pictures, make
// sure of the connection, store one record. Replies fill the queues from outside the loop. Pages
// and pictures come before the connection, so fetching goes on while the database is away.
int CAttendDevRegRecordDlg::Pull() {
  PicturesSent.store(0);
  Skipped.store(0);
  Saved.store(0);
  // One copy of the settings serves the whole pull, on a connection of its own that no other
  // thread uses.
  const DbSettings settings = GetSystemSettings().DbCfg;
  XMysql db;
  bool connected = false;
  uint64_t statusTime = 0;
  uint64_t pictureTime = 0;
  while (IsRunning()) {
    const uint64_t now = NowMs();
    // No further page is asked for while too many records still wait for pictures, which bounds
    // the queue on a long log.
    if (WaitingCount() < kMaxWaiting) {
      const int page = NextPageToAsk(now);
      if (page != 0) SendPage(page);
    }
    if (now - statusTime > kStatusMs) {
      const int unprocessed = static_cast<int>(ReadyCount() + RequestedCount() + WaitingCount());
      const CString state = FillText(GetText("TIPINFO_DEVREC_SYNSTATE", L"当前第%d页，跳过%d条,保存%d条,未处理%d条"),
                                     {NumberText(PageNumber.load()), NumberText(Skipped.load()),
                                      NumberText(Saved.load()), NumberText(unprocessed)});
      // The finished text is passed as an argument and not as the format, so a percent sign in it
      // does no harm.
      PostText(200, L"%ls", state.GetString());
      statusTime = now;
      // The pull ends itself once an empty page has marked the end and no record is left in the
      // three queues. As this sits inside the progress step, it is tested only as often as
      // progress is shown.
      if (PageState.load() == -1 && unprocessed <= 0) Kill(0);
    }
    PicturePass(now, pictureTime);
    if (!connected) {
      connected = db.Open(settings.DbHost.c_str(), settings.DbScheme.c_str(), settings.DbUser.c_str(),
                          settings.DbPass.c_str(), settings.DbPort);
      if (!connected) {
        PostText(200, L"%ls", GetText("CONNECT_DB_ERROR", L"连接数据库失败").GetString());
        // Waits about a second before the next attempt, in steps of 100 ms so that a stop is
        // noticed quickly.
        for (int i = 0; i < 10 && IsRunning(); ++i) Sleep(100);
        statusTime = now;
        continue;
      }
    }
    _CAPTURE_RECORD* record = nullptr;
    {
      // The lock covers only the removal. The database work below runs without it, so replies can
      // go on filling the queues.
      std::lock_guard<std::recursive_mutex> lock(m_queueLock);
      if (!m_ready.empty()) {
        record = m_ready.front();
        m_ready.pop_front();
      }
    }
    if (record == nullptr) {
      Sleep(kIdleWaitMs);
      continue;
    }
    const int stored = StoreRecord(db, record);
    if (stored == -1) {
      // A database failure: the record waits at the front for the next connection.
      {
        std::lock_guard<std::recursive_mutex> lock(m_queueLock);
        m_ready.push_front(record);
      }
      db.Close();
      connected = false;
      // Skips PutFree: the record is back in m_ready and must not be in the pool as well.
      continue;
    }
    if (stored == 1) Saved.fetch_add(1);
    if (stored == 0) Skipped.fetch_add(1);
    // The record is given up, but the next one starts on a fresh connection.
    if (stored == -2) {
      db.Close();
      connected = false;
    }
    PutFree(record);
  }
  // Posted for a completed pull and a stopped one alike, with the counts reached so far.
  const CString finished = FillText(GetText("TIPINFO_DEVREC_SYNSTATE_FINISH", L"同步完成,共%d页，跳过%d条,保存%d条"),
                                    {NumberText(PageNumber.load()), NumberText(Skipped.load()), NumberText(Saved.load())});
  PostText(200, L"%ls", finished.GetString());
  db.Close();
  return 0;
}

void CAttendDevRegRecordDlg::OnListClickMsg(NMHDR* notify, LRESULT* result) {
  if (result != nullptr) *result = 0;
  const auto* activate = reinterpret_cast<const NMITEMACTIVATE*>(notify);
  if (activate != nullptr) ShowRow(activate->iItem);
}

// Copies a row into the detail fields and shows its picture, from disk if it is there. Otherwise
// the camera is asked for it, and PictureReply draws it when it arrives, provided that the row is
// still the one shown.
void CAttendDevRegRecordDlg::ShowRow(int item) {
  if (item < 0 || item >= m_list.GetItemCount()) return;
  ShownRow = item;
  SetDlgItemText(IDC_REGREC_USERID, m_list.GetItemText(item, 1));
  SetDlgItemText(IDC_REGREC_FACEID, m_list.GetItemText(item, 2));
  SetDlgItemText(IDC_REGREC_USERNAME, m_list.GetItemText(item, 3));
  SetDlgItemText(IDC_REGREC_RECTIME, m_list.GetItemText(item, 4));
  CString picture = m_list.GetItemText(item, 8);
  picture.Replace(L"/_", L"_");
  if (picture.IsEmpty()) return;
  // The cell holds either a path in PictureFolder or the camera's name for the picture; only the
  // first kind is opened as a file.
  if (picture.Find(PictureFolder) == 0 && FileExists(picture)) {
    m_bHasPicture = m_picture.Load(picture);
    DrawPicture();
    return;
  }
  if (LoginHandle.load() == 0) return;
  const std::string name = WideToUtf8(picture.GetString());
  const std::string body = "<Param UserId=\"" + WideToUtf8(m_list.GetItemText(item, 1).GetString()) + "\"  FaceId=\"" +
                           WideToUtf8(m_list.GetItemText(item, 2).GetString()) + "\"  Image=\"" + name + "\"  />";
  if (body.size() > kMaxRequestChars) return;
  // Set before the request goes out, so that even an immediate reply finds its row.
  PictureRows[name] = item;
  SendPictureRequest(body);
}

void CAttendDevRegRecordDlg::OnListDblClick(NMHDR* notify, LRESULT* result) {
  if (result != nullptr) *result = 0;
  const auto* activate = reinterpret_cast<const NMITEMACTIVATE*>(notify);
  // A double click beside the rows arrives with item -1 and opens nothing.
  if (activate == nullptr || activate->iItem < 0) return;
  CString picture = m_list.GetItemText(activate->iItem, 8);
  picture.Replace(L"/_", L"_");
  // Only a picture this reader keeps: a name from the camera is never handed to the shell.
  if (picture.Find(PictureFolder) == 0 && FileExists(picture)) ShowPictureFile(picture);
}
