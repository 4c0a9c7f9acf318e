// The face page's handling of the camera's face-library replies: the list (752), registrations (753), deletes
// (754) and face pictures (761).
#include <cstdio>
#include <fstream>

#include "BaseClass/Base64.h"
#include "BaseClass/FileNameUtil.h"
#include "BaseClass/TextFill.h"
#include "BaseClass/WriteLog.h"
#include "client/faces/FaceImportSheetDlg.h"
#include "client/faces/FaceSdkCalls.h"
#include "platform/win/codepage.h"
#include "platform/win/path.h"

using faces::ReplyElement;

int CFaceImportSheetDlg::OnAuxResponse(int64_t loginHandle, uint32_t value, const char* text) {
  if (loginHandle != m_nLoginHandle.load() || text == nullptr) return 0;
  // The whole value: a reply with a status in its top byte matches no command.
  if (value != 752u && value != 753u && value != 754u && value != 761u) return 0;
  ReplyElement root;
  const bool parsed = faces::ParseReply(text, root);
  switch (value) {
    case 752u:
      if (parsed) ListReply(loginHandle, root);
      break;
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

void CFaceImportSheetDlg::ListReply(int64_t loginHandle, const ReplyElement& root) {
  const CString valid = GetText("STR_TIP_CHKSTATE_OK", L"有效");
  const CString invalid = GetText("STR_TIP_CHKSTATE_ERROR", L"无效");
  auto same = [&] { return loginHandle == m_nLoginHandle.load(); };
  for (const ReplyElement& entry : root.children) {
    if (!same()) break;
    if (entry.name != "Param") continue;
    const bool hasFeature = entry.Number("ValidFeature") != 0;
    {
      std::lock_guard<std::mutex> lock(m_stateLock);
      ++m_nListTotal;
      if (!hasFeature) ++m_nListInvalid;
    }
    auto wide = [&](const char* name) { return win::Utf8ToWide(entry.Text(name)); };
    const int row = m_list.InsertItem(m_list.GetItemCount(), wide("UserId").c_str());
    if (row < 0) break;
    {
      std::lock_guard<std::mutex> lock(m_stateLock);
      m_faceRows[entry.Text("FaceId")] = row;
    }
    if (!same()) break;
    m_list.SetItemText(row, 1, wide("FaceId").c_str());
    m_list.SetItemText(row, 2, wide("Username").c_str());
    if (!same()) break;
    m_list.SetItemText(row, 3, wide("No").c_str());
    m_list.SetItemText(row, 4, wide("Ps").c_str());
    m_list.SetItemText(row, 5, hasFeature ? valid : invalid);
    if (!same()) break;
    m_list.SetItemText(row, 6, wide("Image").c_str());
    m_list.SetItemText(row, 7, wide("Type").c_str());
    m_list.SetItemText(row, 8, wide("StartTime").c_str());
    m_list.SetItemText(row, 9, wide("EndTime").c_str());
  }
  int total, invalidCount;
  {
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
    if (root->Has("Capacity") && !root->Text("Capacity").empty() && root->Number("Capacity") >= 0)
      m_nDeviceCapacity = root->Number("Capacity");
    if (outcome.counter >= 0) ++m_counters[outcome.counter];
    if (outcome.reasonCounter >= 0) ++m_counters[outcome.reasonCounter];
  }
  PostFaceStatus(faceId.c_str(), GetText(outcome.text.key, outcome.text.text).GetString(), 0);
  if (outcome.confirmed) {
    std::lock_guard<std::mutex> lock(m_stateLock);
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
    if (outcome.answered) AnswerDelete();
  }
}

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

int CFaceImportSheetDlg::RequestFacePicture(const std::wstring& userId, const std::wstring& faceId,
                                            const std::wstring& image) {
  const std::string body = faces::FacePictureRequest(userId, faceId, image);
  return static_cast<int>(
      m_pSdk->WriteAuxString(m_nLoginHandle.load(), faces::kGetMessage, faces::kCmdRecordPicture, body.c_str()));
}
