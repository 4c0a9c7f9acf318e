// The face page's handling of the camera's face-library replies: the list (752), registrations (753), deletes
// (754) and face pictures (761).
#include <cstdio>
#include <fstream>

#include "core/Base64.h"
#include "core/FileNameUtil.h"
#include "core/TextFill.h"
#include "core/WriteLog.h"
#include "client/faces/FaceImportSheetDlg.h"
#include "client/faces/FaceSdkCalls.h"
#include "platform/win/codepage.h"
#include "platform/win/path.h"
#include "platform/win/thread.h"
#include "platform/win/time.h"

using faces::ReplyElement;

// Replies of another login are dropped, also answers to a delete still running on a camera the
// page has left; ForgetOldDeletes removes those batches once they are old enough.
int CFaceImportSheetDlg::OnAuxResponse(int64_t loginHandle, uint32_t value, const char* text) {
  if (loginHandle != m_nLoginHandle.load() || text == nullptr) return 0;
  // The whole value: a reply with a status in its top byte matches no command.
  if (value != 752u && value != 753u && value != 754u && value != 761u) return 0;
  if (value == 752u) {
    // A list of many thousand faces takes seconds to parse: that is done away from this thread.
    m_listParses.push_back({loginHandle, m_nListRead, text});
    // Only the first entry starts a parse; later ones wait until OnFaceListParsed has taken the
    // one before, so the lists stay in order of arrival.
    if (m_listParses.size() == 1) ParseNextList();
    return 0;
  }
  ReplyElement root;
  const bool parsed = faces::ParseReply(text, root);
  switch (value) {
    case 753u: AddReply(parsed ? &root : nullptr); break;
    case 754u:
      if (parsed) DeleteReply(root);
      break;
    case 761u:
      if (parsed) PictureReply(root);
      break;
    default: break;
  }
  return 0;
}

// Parses the oldest waiting text on a thread of its own. The lambda holds copies of the text and
// window handle and a share of the mailbox, not the dialog, so it needs no member while it runs.
// The result is stored before the message is posted, so the handler finds it.
void CFaceImportSheetDlg::ParseNextList() {
  if (m_listParses.empty()) return;
  auto mailbox = std::make_shared<ParsedList>();
  m_parsedList = mailbox;
  const HWND window = GetSafeHwnd();
  auto parse = [mailbox, window, text = m_listParses.front().text] {
    ReplyElement root;
    const bool parsed = faces::ParseReply(text.c_str(), root);
    {
      std::lock_guard<std::mutex> lock(mailbox->lock);
      mailbox->parsed = parsed;
      mailbox->root = std::move(root);
    }
    ::PostMessage(window, WM_FACE_LIST_PARSED, 0, 0);
  };
  // If no thread starts, the text is parsed here and the posted message still brings the result.
  // Without a window no message can reach the handler, so it is called directly.
  if (window == nullptr || !win::RunOnOwnThread(parse)) {
    parse();
    if (window == nullptr) OnFaceListParsed(0, 0);
  }
}

LRESULT CFaceImportSheetDlg::OnFaceListParsed(WPARAM, LPARAM) {
  if (m_listParses.empty() || m_parsedList == nullptr) return 0;
  // The front entry is the one the mailbox belongs to. It is removed before ParseNextList runs,
  // which would otherwise parse the same text again.
  const ListParse asked = std::move(m_listParses.front());
  m_listParses.pop_front();
  std::shared_ptr<ParsedList> mailbox = std::move(m_parsedList);
  {
    std::lock_guard<std::mutex> lock(mailbox->lock);
    if (mailbox->parsed) ListReply(asked.loginHandle, asked.listRead, mailbox->root);
  }
  ParseNextList();
  return 0;
}

void CFaceImportSheetDlg::ListReply(int64_t loginHandle, int listRead, ReplyElement& root) {
  ListCopy copy;
  copy.loginHandle = loginHandle;
  copy.listRead = listRead;
  copy.entries = std::move(root.children);
  m_listCopies.push_back(std::move(copy));
  // A list copied before this one posts the next slice itself.
  if (m_listCopies.size() == 1) PostMessage(WM_FACE_LIST_SLICE, 0, 0);
}

// One slice for each message, so that the window can handle other messages between slices.
// CopyListSlice returns true when entries may remain; false means the copy is finished or given
// up, and the next message starts the copy behind it.
LRESULT CFaceImportSheetDlg::OnFaceListSlice(WPARAM, LPARAM) {
  if (m_listCopies.empty()) return 0;
  if (!CopyListSlice()) EndListCopy();
  if (!m_listCopies.empty()) PostMessage(WM_FACE_LIST_SLICE, 0, 0);
  return 0;
}

// Entries of the oldest copy in order, for as long as its login is the page's; the handle is tested before each
// entry and again before columns 1, 3 and 6 of its row, as the operator may choose another device between slices.
bool CFaceImportSheetDlg::CopyListSlice() {
  ListCopy& copy = m_listCopies.front();
  // ReadFaceList raises m_nListRead: a copy that began under number 4 ends here once the number is
  // 5, as its rows would mix with the new list.
  if (copy.listRead != m_nListRead) return false;
  const CString valid = GetText("STR_TIP_CHKSTATE_OK", L"有效");
  const CString invalid = GetText("STR_TIP_CHKSTATE_ERROR", L"无效");
  auto same = [&] { return copy.loginHandle == m_nLoginHandle.load(); };
  const uint64_t start = GetTickCount64();
  for (size_t copied = 0; copy.next < copy.entries.size(); ++copied) {
    if (copied >= kListSliceRows || GetTickCount64() - start >= kListSliceMs) return true;
    // The position moves on before the entry is handled, so a later slice begins behind it and
    // does not show it twice.
    const ReplyElement& entry = copy.entries[copy.next++];
    if (!same()) return false;
    if (entry.name != "Param") continue;
    // A missing ValidFeature reads as 0 and counts as invalid.
    const bool hasFeature = entry.Number("ValidFeature") != 0;
    {
      std::lock_guard<std::mutex> lock(m_stateLock);
      ++m_nListTotal;
      if (!hasFeature) ++m_nListInvalid;
    }
    auto wide = [&](const char* name) { return win::Utf8ToWide(entry.Text(name)); };
    const int row = m_list.InsertItem(m_list.GetItemCount(), wide("UserId").c_str());
    if (row < 0) return false;
    {
      std::lock_guard<std::mutex> lock(m_stateLock);
      m_faceRows[entry.Text("FaceId")] = row;
    }
    if (!same()) return false;
    m_list.SetItemText(row, 1, wide("FaceId").c_str());
    m_list.SetItemText(row, 2, wide("Username").c_str());
    if (!same()) return false;
    m_list.SetItemText(row, 3, wide("No").c_str());
    m_list.SetItemText(row, 4, wide("Ps").c_str());
    m_list.SetItemText(row, 5, hasFeature ? valid : invalid);
    if (!same()) return false;
    m_list.SetItemText(row, 6, wide("Image").c_str());
    m_list.SetItemText(row, 7, wide("Type").c_str());
    m_list.SetItemText(row, 8, wide("StartTime").c_str());
    m_list.SetItemText(row, 9, wide("EndTime").c_str());
  }
  return false;
}

// The oldest copy is done, also when it ended early for another device. A copy overtaken by a new list read
// leaves the totals to that read.
void CFaceImportSheetDlg::EndListCopy() {
  const bool current = m_listCopies.front().listRead == m_nListRead;
  m_listCopies.pop_front();
  if (!current) return;
  int total, invalidCount;
  {
    // The totals are copied out so that the lock is not held while the message is built and shown.
    std::lock_guard<std::mutex> lock(m_stateLock);
    total = m_nListTotal;
    invalidCount = m_nListInvalid;
  }
  const CString message = FillText(GetText("STR_TIP_STATE_FORMAT", L"搜索记录共:%d条,无效:%d条"),
                                   {NumberText(total), NumberText(invalidCount)});
  SetPageMessage(message.GetString());
}

void CFaceImportSheetDlg::AddReply(const ReplyElement* root) {
  {
    std::lock_guard<std::mutex> lock(m_stateLock);
    m_nLastAddReplyMs = NowMs();
  }
  if (root == nullptr) return;
  // Without a FaceId the reply concerns the camera: a Capacity of 1 or more is stored, while 0 or
  // a missing one is shown as a full image buffer.
  if (root->Text("FaceId").empty()) {
    // A capacity report.
    const int capacity = root->Number("Capacity");
    if (root->Has("Capacity") && capacity >= 1) {
      std::lock_guard<std::mutex> lock(m_stateLock);
      m_nDeviceCapacity = capacity;
    } else {
      SetPageMessage(GetText("STR_TIPINFO_LISTFULL_PAUSE", L"接收图像缓冲已满,暂停发送").GetString());
    }
    return;
  }
  const std::string faceId = root->Text("FaceId");
  const faces::AddOutcome outcome = faces::AddReplyOutcome(root->Number("Status"), root->Number("Reason"));
  {
    std::lock_guard<std::mutex> lock(m_stateLock);
    // Beside a FaceId a capacity of 0 is stored too, but an empty attribute is not, as Number
    // would read it as 0.
    if (root->Has("Capacity") && !root->Text("Capacity").empty() && root->Number("Capacity") >= 0)
      m_nDeviceCapacity = root->Number("Capacity");
    // A failure raises two counters: Status 0 with Reason 2 adds one to kCountFailed and one to
    // kCountPoorQuality.
    if (outcome.counter >= 0) ++m_counters[outcome.counter];
    if (outcome.reasonCounter >= 0) ++m_counters[outcome.reasonCounter];
  }
  PostFaceStatus(faceId.c_str(), GetText(outcome.text.key, outcome.text.text).GetString(), 0);
  if (outcome.confirmed) {
    std::lock_guard<std::mutex> lock(m_stateLock);
    // The entry stays, with -1 in place of its row. Looking it up with find keeps an unknown
    // FaceId from adding an entry.
    auto it = m_faceRows.find(faceId);
    if (it != m_faceRows.end()) it->second = -1;
  }
  if (!IsRunning()) PostMessage(WM_FACE_PROGRESS, 0, 0);
}

void CFaceImportSheetDlg::DeleteReply(const ReplyElement& root) {
  for (const ReplyElement& user : root.children) {
    if (user.name != "User") continue;
    const faces::DeleteOutcome outcome = faces::DeleteReplyOutcome(user.Number("Status"));
    PostFaceStatus(user.Text("FaceId").c_str(), GetText(outcome.text.key, outcome.text.text).GetString(),
                   outcome.code);
    // Status 2 only reports that the delete is under way, so that user keeps counting as
    // unanswered until another status comes.
    if (outcome.answered) AnswerDelete();
  }
}

// The answer is charged to the oldest batch that still waits, without looking at the face. With
// batches of 2 and 25 open, three answers remove the first batch and leave 24 in the second, and
// the counter goes from 27 to 24.
void CFaceImportSheetDlg::AnswerDelete() {
  std::lock_guard<std::mutex> lock(m_stateLock);
  for (DeleteBatch& batch : m_deleteBatches) {
    if (batch.remaining > 0) {
      --batch.remaining;
      break;
    }
  }
  while (!m_deleteBatches.empty() && m_deleteBatches.front().remaining <= 0) m_deleteBatches.pop_front();
  if (m_nUnansweredDeletes > 0) --m_nUnansweredDeletes;
}

// Batches stand in the order they were sent, so the loop can stop at the first young one. Only the
// unanswered rest is taken off: of 25 users with 20 answered, 5.
void CFaceImportSheetDlg::ForgetOldDeletes() {
  const uint64_t now = NowMs();
  std::lock_guard<std::mutex> lock(m_stateLock);
  while (!m_deleteBatches.empty() && now - m_deleteBatches.front().sentMs >= kForgetDeleteMs) {
    m_nUnansweredDeletes -= m_deleteBatches.front().remaining;
    m_deleteBatches.pop_front();
  }
  if (m_nUnansweredDeletes < 0) m_nUnansweredDeletes = 0;
}

void CFaceImportSheetDlg::PictureReply(const ReplyElement& root) {
  if (!root.Has("image_base64")) return;
  const std::wstring userId = win::AnsiToWide(root.Text("UserId"));
  const std::wstring faceId = win::AnsiToWide(root.Text("FaceId"));
  const std::wstring name = faces::FacePictureName(userId, faceId);
  if (!StaysInFolder(CString(name.c_str()))) {
    // A camera's ids that could leave the picture folder name no file.
    Json::Value entry;
    entry["ac"] = "facepicture";
    entry["msg"] = "picture name refused";
    entry["name"] = win::WideToUtf8(name);
    WRITE_LOG(entry, 1);
    return;
  }
  const std::string base64 = root.Text("image_base64");
  // Three bytes for each four characters, with 3 to spare for an incomplete last group: 10
  // characters give 3 * 2 + 3 = 9.
  std::string bytes(3 * (base64.size() / 4) + 3, '\0');
  const int count =
      Base64Decode(base64.c_str(), static_cast<int>(base64.size()), reinterpret_cast<unsigned char*>(bytes.data()));
  if (count > 0) {
    const std::wstring path = m_strProgramFolder + L"userface\\" + name;
    std::ofstream out(win::ToNativePath(path), std::ios::binary | std::ios::trunc);
    if (out) out.write(bytes.data(), count);
  }
  if (name == m_strAwaitedPicture) ShowFacePicture(userId, faceId, L"", 0);
}

// Only sends the request: the picture comes later as a 761 reply to PictureReply. The returned
// number is the result of the send.
int CFaceImportSheetDlg::RequestFacePicture(const std::wstring& userId, const std::wstring& faceId,
                                            const std::wstring& image) {
  const std::string body = faces::FacePictureRequest(userId, faceId, image);
  return static_cast<int>(
      m_pSdk->WriteAuxString(m_nLoginHandle.load(), faces::kGetMessage, faces::kCmdRecordPicture, body.c_str()));
}
