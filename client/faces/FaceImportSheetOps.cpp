// The face page's requests to the camera: reading the face list, deleting the ticked faces in paced batches on
// the delete thread, clearing the library and registering one face picture.
#include <fstream>
#include <iterator>

#include "core/Base64.h"
#include "BaseClass/ImageEx.h"
#include "client/faces/FaceImportSheetDlg.h"
#include "client/faces/FaceSdkCalls.h"
#include "platform/kits/JpegCheck.h"
#include "platform/win/codepage.h"
#include "platform/win/path.h"
#include "platform/win/thread.h"
#include "resources/resource.h"

namespace {

constexpr size_t kMaxReadBytes = 10485760;

}  // namespace

void CFaceImportSheetDlg::ReadFaceList() {
  if (!HasPageRight("device", "devlistface")) {
    ShowBox(GetText("DEVFACECFG_NO_RIGHT_TO_LISTFACE", L"你没有此权限进行此操作"), L"Telvane", MB_OK);
    return;
  }
  if (!HasDevice()) return;
  // A send or import waits for the camera to confirm the faces it mapped, and the delete walks the rows: the list
  // is theirs until they end.
  if (WorkRunning()) {
    ShowBox(GetText("STR_MAX_TEXT_EMPTY_ERR", L"正在进行其它操作，请稍候重试!"), L"Telvane", MB_OK);
    return;
  }
  ++m_nListRead;  // a list still being copied ends here
  {
    std::lock_guard<std::mutex> lock(m_stateLock);
    m_nListTotal = 0;
    m_nListInvalid = 0;
  }
  m_pSdk->WriteAuxString(m_nLoginHandle.load(), faces::kGetMessage, faces::kCmdFaceList, "<Param Page=\"0\" />");
  {
    std::lock_guard<std::mutex> lock(m_stateLock);
    m_faceRows.clear();
  }
  m_list.DeleteAllItems();
}

// Starts the delete thread for the ticked rows, or stops it when it is already running, so one
// command serves for both.
void CFaceImportSheetDlg::DeleteCheckedFaces() {
  if (!HasPageRight("device", "devdelface")) {
    ShowBox(GetText("DEVFACECFG_NO_RIGHT_TO_DELTEFACE", L"你没有此权限进行此操作"), L"Telvane", MB_OK);
    return;
  }
  m_deleteThread.Owner = this;
  if (!HasDevice()) return;
  if (m_deleteThread.IsRunning()) {
    m_deleteThread.Kill(0);
    return;
  }
  int ticked = 0;
  const int count = m_list.GetItemCount();
  for (int i = 0; i < count; ++i) {
    if (m_list.GetCheck(i)) ++ticked;
    // State 0 under the LVIS_SELECTED mask takes away the highlight only; the tick sits in other
    // state bits and stays.
    m_list.SetItemState(i, 0, LVIS_SELECTED);
  }
  if (ticked > 0) {
    m_nDeleteHandle = m_nLoginHandle.load();  // every batch goes to this camera
    m_deleteThread.Start(kJobStackBytes);
  } else {
    SetItemText(IDC_TIP_SHOWMSG, "IDC_TIP_SHOWMSG_SELNEED_DEL", L"请选择需要删除的人脸");
  }
}

// Walks the rows once and sends the ticked ones in batches of at most kMaxDeleteBatch (25), so 60
// ticked rows go out as 25, 25 and 10. Between batches it waits while too many users are
// unanswered; DeleteReply lowers that number through AnswerDelete. It ends when no further ticked
// row is found or m_bStop is set.
int CFaceImportSheetDlg::DoDeleteFaces() {
  {
    std::lock_guard<std::mutex> lock(m_stateLock);
    m_nUnansweredDeletes = 0;
    m_deleteBatches.clear();
  }
  const int rows = m_list.GetItemCount();
  for (int i = 0; i < rows; ++i) PostRowStatus(i, L"", 0);
  const std::wstring posted = GetText("STR_TIP_POST_DEL", L"提交删除").GetString();
  int next = 0;
  while (m_deleteThread.m_bStop.load() == 0) {
    // Without this, users the camera never answers would keep the number above the limit and the
    // loop would wait until it is stopped.
    ForgetOldDeletes();
    if (UnansweredDeletes() > kDeleteHoldBack) {
      // Five naps of 100 ms instead of one of 500, so a stop is noticed within about 100 ms.
      for (int step = 0; step < 5 && m_deleteThread.m_bStop.load() == 0; ++step) Sleep(100);
      continue;
    }
    std::vector<std::pair<std::string, std::string>> batch;
    const int last = m_list.GetItemCount();
    int row = next;
    // A stop ends the gathering, but rows already gathered still go out below: their text already
    // says they were posted.
    for (; row < last && m_deleteThread.m_bStop.load() == 0; ++row) {
      if (!m_list.GetCheck(row)) continue;
      PostRowStatus(row, posted, 0);
      batch.emplace_back(win::WideToUtf8(m_list.GetItemText(row, 0).GetString()),
                         win::WideToUtf8(m_list.GetItemText(row, 1).GetString()));
      if (static_cast<int>(batch.size()) == faces::kMaxDeleteBatch) {
        // The break skips the loop's own increment. Without this step the next batch would begin
        // with the row that closed this one and request its deletion twice.
        ++row;
        break;
      }
    }
    next = row;
    if (batch.empty()) break;
    const std::string body = faces::FaceDeleteBody(batch);
    const long result =
        m_pSdk->WriteAuxString(m_nDeleteHandle.load(), faces::kSetMessage, faces::kCmdFaceDelete, body.c_str());
    if (result != 0) {
      PostText(IDC_TIP_SHOWMSG, L"%ls", GetText("IDC_TIP_SHOWMSG_DELERROR", L"提交批量删除失败").GetString());
      continue;  // a refused batch waits for no answer
    }
    PostText(IDC_TIP_SHOWMSG, L"%ls", GetText("IDC_TIP_SHOWMSG_DELOK", L"提交批量删除成功").GetString());
    std::lock_guard<std::mutex> lock(m_stateLock);
    if (m_nUnansweredDeletes < 0) m_nUnansweredDeletes = 0;
    // Counter and batch record rise by the same number under one lock, so ForgetOldDeletes can
    // later take off what the batch still lacks.
    m_nUnansweredDeletes += static_cast<int>(batch.size());
    m_deleteBatches.push_back({NowMs(), static_cast<int>(batch.size())});
  }
  return 0;
}

// Clears the camera's library only: the rows and m_faceRows stay as they are. The message shown
// tells whether the command was sent, not whether the faces are gone.
void CFaceImportSheetDlg::ClearDeviceFaces() {
  if (!HasPageRight("device", "devdelface")) {
    ShowBox(GetText("DEVFACECFG_NO_RIGHT_TO_DELTEFACE", L"你没有此权限进行此操作"), L"Telvane", MB_OK);
    return;
  }
  if (!HasDevice()) return;
  if (ShowBox(GetText("STR_DELINFO_NEEDDEL", L"确定要清空记录吗？删除后不能恢复数据"),
              GetText("STR_DELINFO_TITLE_NEED", L"确定删除吗"), MB_YESNO) != IDYES)
    return;
  const long result = m_pSdk->WriteAuxString(m_nLoginHandle.load(), faces::kSetMessage, faces::kCmdFaceClear, "");
  if (result < 0)
    SetItemText(IDC_TIP_SHOWMSG, "IDC_TIP_SHOWMSG_CLEAERROR", L"发送清空记录命令失败");
  else
    SetItemText(IDC_TIP_SHOWMSG, "IDC_TIP_SHOWMSG_CLEAROK", L"发送清空记录命令成功");
}

// Returns an empty text when the request went out, otherwise the message. resultCode becomes 0,
// -10001 (no usable picture), -10003 (too large) or -1 (send failed); without a login both
// resultCode and listRow stay untouched. A negative listRow asks for a new row, whose index is
// handed back through the reference.
std::wstring CFaceImportSheetDlg::SendFaceAddRequest(const std::wstring& faceId, const std::wstring& userId,
                                                     const std::wstring& picturePath, const std::wstring& userName,
                                                     int32_t& resultCode, int32_t& listRow, const std::wstring& type,
                                                     const std::wstring& startTime, const std::wstring& endTime,
                                                     const std::wstring& ps, const std::wstring& no) {
  if (m_nLoginHandle.load() == 0) return GetText("STR_TIP_SELECTDEV_FIRST", L"未选设备").GetString();
  auto fail = [&](int32_t code, const char* key, const wchar_t* text) {
    resultCode = code;
    const std::wstring message = GetText(key, text).GetString();
    PostRowStatus(listRow, message, 0);
    return message;
  };
  std::string bytes;
  {
    std::ifstream in(win::ToNativePath(picturePath), std::ios::binary);
    if (in) {
      // Reading past the end of a shorter file fails the stream, but gcount still gives the bytes
      // that came, and the buffer is cut to them.
      bytes.resize(kMaxReadBytes);
      in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      bytes.resize(static_cast<size_t>(in.gcount()));
    }
  }
  // The picture must decode whole as a JPEG of at most 1920 pixels each way before anything is listed or sent: a
  // cut or damaged file, an empty one or one that cannot be opened is no picture.
  int width = 0, height = 0;
  if (!kits::IsWholeJpeg(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), kMaxPictureSide, &width,
                         &height))
    return fail(-10001, "STR_TIP_IMGFILE_ERROR", L"图片文件无效");
  if (listRow < 0) listRow = m_list.InsertItem(m_list.GetItemCount(), userId.c_str());
  // Column 5 is left out: CopyListSlice shows a face's validity there.
  if (listRow >= 0) {
    m_list.SetItemText(listRow, 1, faceId.c_str());
    m_list.SetItemText(listRow, 2, userName.c_str());
    m_list.SetItemText(listRow, 3, no.c_str());
    m_list.SetItemText(listRow, 4, ps.c_str());
    m_list.SetItemText(listRow, 6, picturePath.c_str());
    m_list.SetItemText(listRow, 7, type.c_str());
    m_list.SetItemText(listRow, 8, startTime.c_str());
    m_list.SetItemText(listRow, 9, endTime.c_str());
  }
  {
    // Entered before the send, so that a quick 753 reply finds the face. The same FaceId sent
    // again replaces the earlier row.
    std::lock_guard<std::mutex> lock(m_stateLock);
    m_faceRows[win::WideToAnsi(faceId)] = listRow;
  }
  if (bytes.size() > static_cast<size_t>(kMaxPictureBytes))
    return fail(-10003, "STR_TIP_FILESIZE_ERROR", L"文件过大");
  // Four characters for each started group of three bytes, plus one spare: 10 bytes give 4 * (12 /
  // 3) + 1 = 17. The returned length then cuts the text to size.
  std::string base64(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  base64.resize(static_cast<size_t>(Base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                 static_cast<int>(bytes.size()), base64.data())));
  // Filled by position in the order FaceAddFields declares, which differs from this method's
  // parameters. All are strings, so a swap would still compile.
  faces::FaceAddFields fields{win::WideToUtf8(userId), win::WideToUtf8(ps),        win::WideToUtf8(userName),
                              win::WideToUtf8(faceId), win::WideToUtf8(type),      win::WideToUtf8(startTime),
                              win::WideToUtf8(no),     win::WideToUtf8(endTime)};
  const std::string body = faces::FaceAddBody(fields, base64);
  if (m_pSdk->WriteAuxString(m_nLoginHandle.load(), faces::kSetMessage, faces::kCmdFaceAdd, body.c_str()) < 0)
    return fail(-1, "STR_TIP_REQ_FAIL", L"请求失败");
  resultCode = 0;
  PostRowStatus(listRow, GetText("STR_TIP_REQ_REG", L"请求注册").GetString(), 0);
  return std::wstring();
}

// ResultCode and ListRow are passed by reference, so the outcome and a newly added row are written
// back into the queued request.
std::wstring CFaceImportSheetDlg::SendQueuedFaceAdd(_FACE_ADD_REQUEST& r) {
  return SendFaceAddRequest(r.FaceId, r.UserId, r.PicturePath, r.Username, r.ResultCode, r.ListRow, r.Type,
                            r.StartTime, r.EndTime, r.Ps, r.No);
}
