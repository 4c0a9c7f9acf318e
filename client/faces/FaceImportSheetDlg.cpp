/*
 * Runs the window-thread side of the face page: buttons, list ticks, the picture and the messages
 * posted by the worker threads. A job button checks the rights, then PrepareJob, then gathers its
 * input and calls StartFaceJob; pressing it again during its own job stops that job. Results
 * return as posted messages, some with a heap payload that the receiving handler takes over and
 * frees. Values shared with the threads are copied under m_stateLock before they are shown.
 */
#include "client/faces/FaceImportSheetDlg.h"

#include <cstdio>

#include "BaseClass/ShellHelpers.h"
#include "core/TextFill.h"
#include "BaseClass/controls/ListColumns.h"
#include "client/AppServices.h"
#include "client/FaceStaffImport.h"
#include "client/faces/FaceReplyRouter.h"
#include "client/faces/FaceSdkCalls.h"
#include "platform/win/file.h"
#include "platform/ui/dc.h"
#include "platform/ui/msgbox.h"
#include "platform/win/time.h"
#include "resources/resource.h"

IMPLEMENT_DYNAMIC(CFaceImportSheetDlg, CHttpRecordTBaseDialog)

BEGIN_MESSAGE_MAP(CFaceImportSheetDlg, CHttpRecordTBaseDialog)
ON_BN_CLICKED(IDC_BTNREADLIST, OnReadList)
ON_BN_CLICKED(IDC_BNT_SELECTALL, OnSelectAll)
ON_BN_CLICKED(IDC_BTN_SELECTOTERH, OnInvertSelection)
ON_BN_CLICKED(IDC_BTNBATDEL, OnBatchDelete)
ON_BN_CLICKED(IDC_BTN_DELETEALL, OnClearAll)
ON_BN_CLICKED(IDC_BNT_SENDUFACE, OnSendUsers)
ON_BN_CLICKED(IDC_BNT_IMPORTIMAGE, OnImportPictures)
ON_BN_CLICKED(IDC_BNT_SYNFACE, OnSyncFaces)
ON_NOTIFY(NM_CLICK, IDC_FACE_LIST, OnListClick)
ON_NOTIFY(LVN_ITEMCHANGED, IDC_FACE_LIST, OnListItemChanged)
ON_MESSAGE(WM_FACE_PROGRESS, OnFaceProgress)
ON_MESSAGE(WM_FACE_ADD_REQUEST, OnFaceAddRequest)
ON_MESSAGE(WM_FACE_ROW_STATUS, OnFaceRowStatus)
ON_MESSAGE(WM_FACE_AUX_REPLY, OnFaceAuxReply)
ON_MESSAGE(WM_FACE_LIST_SLICE, OnFaceListSlice)
ON_MESSAGE(WM_FACE_LIST_PARSED, OnFaceListParsed)
END_MESSAGE_MAP()

namespace {

struct ColumnText {
  const char* key;
  const wchar_t* text;
  int width;
};

// The order is part of the code: handlers address columns by index, with 0 the person id, 1 the
// face id, 5 the state and 6 the picture. Moving an entry means changing those indexes too.
constexpr ColumnText kColumns[] = {
    {"TIP_FACE_PID", L"人员ID", 120},       {"TIP_FACE_FID", L"人脸ID", 160},
    {"TIP_FACE_NAME", L"人员名称", 160},    {"TIP_FACE_CARDID", L"卡号", 140},
    {"TIP_FACE_GNAME", L"组名", 130},       {"TIP_FACE_STATE", L"状态", 140},
    {"TIP_FACE_IMAGE", L"图片", 80},        {"ATTENDEPTDLG_ID", L"部门ID", 80},
    {"IDC_ATTEND_STARTTM", L"开始时间", 80}, {"IDC_ATTEND_ENDTM", L"结束时间", 80},
};

}  // namespace

CDeleteThread::~CDeleteThread() { Kill(-1); }

int CDeleteThread::Thread() {
  if (Owner != nullptr) Owner->DoDeleteFaces();
  return 0;
}

CFaceImportSheetDlg::CFaceImportSheetDlg(CWnd* parent, const wchar_t* language)
    : CHttpRecordTBaseDialog(IDD_FACEIMPORTSHEET_DLG, parent, nullptr, language), m_pSdk(&CFaceSdkCalls::Real()) {
  std::snprintf(m_Name.szName, sizeof m_Name.szName, "%s", "CFaceImportSheetDlg::CFaceImportSheetDlg");
  // Without an owner, CDeleteThread::Thread returns at once and a delete would do nothing.
  m_deleteThread.Owner = this;
}

// Both threads run methods of this object, so they are ended here, while its members still exist,
// and not left to the base destructors.
CFaceImportSheetDlg::~CFaceImportSheetDlg() {
  m_deleteThread.Kill(-1);
  Kill(-1);
}

void CFaceImportSheetDlg::DoDataExchange(CDataExchange* dx) {
  CHttpRecordTBaseDialog::DoDataExchange(dx);
  // Data exchange can run more than once; a control that already has a window is not attached
  // again.
  if (m_list.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_FACE_LIST, m_list);
  if (m_picture.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_FACE_PICTURE, m_picture);
}

BOOL CFaceImportSheetDlg::OnInitDialog() {
  CHttpRecordTBaseDialog::OnInitDialog();
  m_list.ModifyStyle(LVS_TYPEMASK | LVS_EDITLABELS, LVS_REPORT | LVS_SHOWSELALWAYS | LVS_NOLABELWRAP);
  m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES | LVS_EX_SUBITEMIMAGES | LVS_EX_GRIDLINES);
  m_list.SetSortable(TRUE);
  // Set before a prepared send can start, because picture paths are built from this folder.
  m_strProgramFolder = AppServices().ProgramDir().GetString();
  ::CreateDirectory((m_strProgramFolder + L"userface").c_str(), nullptr);
  // Reset before a send starts: the send's thread sets its own starting capacity.
  {
    std::lock_guard<std::mutex> lock(m_stateLock);
    m_nDeviceCapacity = 0;
  }
  // A send dialog prepared with a device and staff starts its send at once.
  const bool prepared = (!m_strStaffQuery.empty() || !m_sendUsers.empty()) && m_nLoginHandle.load() != 0;
  // True only when SetSendTarget or its like has filled in staff and a login handle before the
  // window is created.
  if (prepared) {
    if (!m_strDeviceCaption.empty()) SetDlgItemText(IDC_TIP_SELECTDEVNAME, m_strDeviceCaption.c_str());
    StartFaceJob(kJobSend);
  } else {
    // A handle without staff is dropped. If it stayed, SelectDevice would take a click on that
    // camera for no change and skip reading its list.
    m_nLoginHandle = 0;
  }
  // Comes after the start of a prepared send, so that a job already running gets its stop caption.
  LoadText();
  ApplyRights();
  // From here on the router can post replies to this window; OnDestroy takes the window off its
  // list again.
  ListFaceReplyWindow(GetSafeHwnd());
  return TRUE;
}

int CFaceImportSheetDlg::InitLayout() {
  CHttpRecordTBaseDialog::InitLayout();
  ApplyRights();
  return 0;
}

bool CFaceImportSheetDlg::HasPageRight(const char* module, const char* right) {
  return AppServices().HasRight(module, right);
}

void CFaceImportSheetDlg::ApplyRights() {
  if (GetSafeHwnd() == nullptr) return;
  const BOOL list = HasPageRight("device", "devlistface") ? TRUE : FALSE;
  const BOOL remove = HasPageRight("device", "devdelface") ? TRUE : FALSE;
  const BOOL add = HasPageRight("device", "devaddface") ? TRUE : FALSE;
  // Importing and synchronising also create staff, so they need the attendance right besides the
  // camera right. Hiding the buttons is not the only check: their click handlers test the same
  // rights again.
  const BOOL store = add && HasPageRight("attend", "adduser") ? TRUE : FALSE;
  const int listIds[] = {IDC_BTNREADLIST, IDC_BNT_SELECTALL, IDC_BTN_SELECTOTERH};
  ShowControls(listIds, 3, list);
  // "清空数据" stays visible without the delete right: its click says the right is missing.
  const int removeIds[] = {IDC_BTNBATDEL};
  ShowControls(removeIds, 1, remove);
  const int addIds[] = {IDC_BNT_SENDUFACE};
  ShowControls(addIds, 1, add);
  const int storeIds[] = {IDC_BNT_IMPORTIMAGE, IDC_BNT_SYNFACE};
  ShowControls(storeIds, 2, store);
}

int CFaceImportSheetDlg::LoadText() {
  // Does nothing until both the dialog and its list have windows, so an early call does no harm.
  if (GetSafeHwnd() == nullptr || m_list.GetSafeHwnd() == nullptr) return 0;
  m_list.EndEdit(TRUE);
  SetColumnTitles(m_list, *this, ListColumnsOf(kColumns), LVCFMT_CENTER);
  if (m_device.name.IsEmpty())
    SetItemText(IDC_TIP_SELECTDEVNAME, "IDC_TIP_SELECTDEVNAME", L"请双击左边设备节点选择设备");
  else
    SetDlgItemText(IDC_TIP_SELECTDEVNAME,
                   GetText("STR_TIP_SELECTDEVINFO_INFO", L"选择设备:") + m_device.name);
  SetItemText(IDC_BTNREADLIST, "IDC_BTNREADLIST", L"读取列表");
  SetItemText(IDC_BNT_SELECTALL, "IDC_BNT_SELECTALL", L"全选");
  SetItemText(IDC_BTN_SELECTOTERH, "IDC_BTN_SELECTOTERH", L"反选");
  SetItemText(IDC_BTNBATDEL, "IDC_BTNBATDEL", L"批量删除");
  SetItemText(IDC_BTN_DELETEALL, "IDC_BTN_DELETEALL", L"清空数据");
  SetItemText(IDC_TIP_SHOWMSG, "IDC_TIP_SHOWMSG", L"导入图片");
  SetItemText(IDC_BNT_SENDUFACE, "IDC_BNT_SENDUFACE", L"下发人员");
  SetItemText(IDC_BNT_IMPORTIMAGE, "IDC_BNT_IMPORTIMAGE", L"导入图片");
  SetItemText(IDC_BNT_SYNFACE, "IDC_BNT_SYNFACE", L"同步记录");
  // The idle captions above are written first and the running job's button is then overwritten; in
  // the other order a language change would lose the stop caption.
  if (IsRunning()) {
    if (m_nJobKind == kJobSend) SetJobCaption(IDC_BNT_SENDUFACE, "IDC_BNT_SENDUFACE_STOP", L"停止下发");
    if (m_nJobKind == kJobImport) SetJobCaption(IDC_BNT_IMPORTIMAGE, "IDC_BNT_SENDUFACE_STOP", L"停止下发");
    if (m_nJobKind == kJobSync) SetJobCaption(IDC_BNT_SYNFACE, "IDC_BNT_SYNFACE_STOP", L"停止同步");
  }
  return 0;
}

void CFaceImportSheetDlg::OnSize(UINT type, int cx, int cy) {
  CHttpRecordTBaseDialog::OnSize(type, cx, cy);
  // A size message can arrive before the list is attached.
  if (m_list.GetSafeHwnd() == nullptr) return;
  // The list starts at 120, below the buttons, with a margin of 2: a client height of 600 gives a
  // list height of 478, ending at 598.
  m_list.MoveWindow(2, 120, cx - 4, cy - 122, TRUE);
}

void CFaceImportSheetDlg::OnPaint() {
  CHttpRecordTBaseDialog::OnPaint();
  // The picture is drawn straight onto the control's surface and does not survive a repaint, so it
  // is drawn again after the base has painted.
  DrawFacePicture();
}

void CFaceImportSheetDlg::OnDestroy() {
  // Unlisted first, while the window handle is still valid, so that the router stops posting here
  // before the threads are told to stop and the window goes.
  UnlistFaceReplyWindow(GetSafeHwnd());
  m_deleteThread.Kill(0);
  Kill(0);
  CHttpRecordTBaseDialog::OnDestroy();
}

int CFaceImportSheetDlg::OnText(int id, const wchar_t* text) {
  if (text != nullptr && id == IDC_TIP_SHOWMSG) SetDlgItemText(IDC_TIP_SHOWMSG, text);
  // For the two workbook ids the text is the file's path: a saved file is named in the status line
  // and its folder opened, an unsaved one is reported in a box.
  if (text != nullptr && id == kRegFailExportedId) {
    const CString done = GetText("TIP_REGFAIL_EXPORTED", L"未注册成功的人脸已导出");
    SetDlgItemText(IDC_TIP_SHOWMSG, WrittenFileText(*this, done, text));
    OpenWrittenFileFolder(this, *this, text);
  }
  if (text != nullptr && id == kRegFailUnsavedId) {
    const CString failed = GetText("TABSERECORD_EXPSAVE_ERROR", L"导出失败：文件无法写入");
    ShowBox(WrittenFileText(*this, failed, text), L"Telvane", MB_OK | MB_ICONWARNING);
  }
  return 0;
}

uint64_t CFaceImportSheetDlg::NowMs() { return GetTickCount64(); }

int CFaceImportSheetDlg::ShowBox(const wchar_t* text, const wchar_t* caption, UINT type) {
  return ::MessageBox(GetSafeHwnd(), text, caption, type);
}

bool CFaceImportSheetDlg::HasDevice() {
  if (m_nLoginHandle.load() != 0) return true;
  ShowBox(GetText("STR_TIP_DBCL_SELECT_DEV", L"请先双击左边设备进行选择"),
          GetText("STR_TIP_TITLE_SELECT_DEVFIRST", L"选择设备错误"), MB_OK);
  return false;
}

int CFaceImportSheetDlg::SelectDevice(_DEVICE_INFO* device, bool) {
  if (device == nullptr) return 0;
  const int64_t handle = DeviceLoginHandle(device->id);
  // Handle 0 means the camera has no login and the click is ignored. The same camera is also
  // ignored, before the busy check, so clicking it again during a job brings no refusal.
  if (handle == 0 || handle == m_nLoginHandle.load()) return 0;
  if (WorkRunning()) {
    ShowBox(GetText("TIP_STR_DEVICENOALLOW_CHANGE", L"正在更新数据，不允许切换设备"), L"Telvane", MB_OK);
    return 0;
  }
  m_nLoginHandle = handle;
  // The whole record is kept because LoadText rebuilds the caption from its name when the texts
  // are loaded again.
  m_device = *device;
  SetDlgItemText(IDC_TIP_SELECTDEVNAME, GetText("STR_TIP_SELECTDEVINFO_INFO", L"选择设备:") + device->name);
  ReadFaceList();
  return 0;
}

void CFaceImportSheetDlg::SetJobCaption(int buttonId, const char* key, const wchar_t* text) {
  SetItemText(buttonId, key, text);
}

void CFaceImportSheetDlg::RestoreJobCaptions() {
  // Resets the three captions together, so the caller need not know which job ended.
  SetItemText(IDC_BNT_SENDUFACE, "IDC_BNT_SENDUFACE", L"下发人员");
  SetItemText(IDC_BNT_IMPORTIMAGE, "IDC_BNT_IMPORTIMAGE", L"导入图片");
  SetItemText(IDC_BNT_SYNFACE, "IDC_BNT_SYNFACE", L"同步记录");
}

bool CFaceImportSheetDlg::WorkRunning() {
  // A stopped job or delete whose body is still ending counts: it may still send or read the list.
  return IsRunning() || IsExited() == 0 || m_deleteThread.IsRunning() || m_deleteThread.IsExited() == 0;
}

// Makes one button both start and stop. The first press returns true; a second press during the
// same job calls Kill, restores the idle caption and returns false, so the caller starts nothing.
// A third press before the thread has ended finds m_bStop set and gets the busy box.
bool CFaceImportSheetDlg::PrepareJob(int kind, int buttonId, const char* captionKey, const wchar_t* caption) {
  if (!HasDevice()) return false;
  if (IsRunning()) {
    if (m_nJobKind == kind && m_bStop.load() == 0) {
      Kill(0);
      SetItemText(buttonId, captionKey, caption);
    } else {
      // Another job, or a stopped one whose thread has not ended yet.
      ShowBox(GetText("STR_MAX_TEXT_EMPTY_ERR", L"正在进行其它操作，请稍候重试!"), L"Telvane", MB_OK);
    }
    return false;
  }
  return true;
}

void CFaceImportSheetDlg::OnReadList() {
  if (!HasPageRight("device", "devlistface")) {
    ShowBox(GetText("DEVFACECFG_NO_RIGHT_TO_LISTFACE", L"你没有此权限进行此操作"), L"Telvane", MB_OK);
    return;
  }
  ReadFaceList();
}

void CFaceImportSheetDlg::OnBatchDelete() { DeleteCheckedFaces(); }

void CFaceImportSheetDlg::OnClearAll() { ClearDeviceFaces(); }

void CFaceImportSheetDlg::OnSelectAll() {
  if (!HasPageRight("device", "devlistface")) return;
  const int count = m_list.GetItemCount();
  for (int i = 0; i < count; ++i) {
    m_list.SetCheck(i, TRUE);
    m_list.KeepSingleCheck(i);
  }
}

void CFaceImportSheetDlg::OnInvertSelection() {
  if (!HasPageRight("device", "devlistface")) return;
  const int count = m_list.GetItemCount();
  for (int i = 0; i < count; ++i) {
    const BOOL ticked = m_list.GetCheck(i);
    m_list.SetCheck(i, !ticked);
    if (!ticked) m_list.KeepSingleCheck(i);
  }
}

void CFaceImportSheetDlg::OnListClick(NMHDR* notify, LRESULT* result) {
  if (result != nullptr) *result = 0;
  const auto* item = reinterpret_cast<NMITEMACTIVATE*>(notify);
  // The item is -1 when the click hits no row.
  if (item == nullptr || item->iItem < 0 || item->iItem >= m_list.GetItemCount()) return;
  const std::wstring userId = m_list.GetItemText(item->iItem, 0).GetString();
  const std::wstring faceId = m_list.GetItemText(item->iItem, 1).GetString();
  // Noted before ShowFacePicture, which may ask the camera for the picture, so the name of the
  // last clicked face is in place before an answer can come.
  m_strAwaitedPicture = faces::FacePictureName(userId, faceId);
  ShowFacePicture(userId, faceId, m_list.GetItemText(item->iItem, 6).GetString(), 1);
}

// Copies a tick made on one selected row to the whole selection. SetCheck raises this same
// notification, so m_nTickGuard is held at 100 during the loop; without it each change would start
// another pass over the selection.
void CFaceImportSheetDlg::OnListItemChanged(NMHDR* notify, LRESULT* result) {
  if (result != nullptr) *result = 0;
  if (m_nTickGuard == 100) return;
  const auto* change = reinterpret_cast<NMLISTVIEW*>(notify);
  if (change == nullptr || change->iItem < 0) return;
  const UINT newImage = change->uNewState & LVIS_STATEIMAGEMASK;
  const UINT oldImage = change->uOldState & LVIS_STATEIMAGEMASK;
  // State image 1 is an empty box and 2 a ticked one. Selection or focus changes leave the image
  // as it was and stop here.
  if (newImage == oldImage || (newImage != INDEXTOSTATEIMAGEMASK(1) && newImage != INDEXTOSTATEIMAGEMASK(2))) return;
  // A tick on a row outside the selection stays with that row alone.
  if ((m_list.GetItemState(change->iItem, LVIS_SELECTED) & LVIS_SELECTED) == 0) return;
  m_nTickGuard = 100;
  const BOOL ticked = m_list.GetCheck(change->iItem);
  for (int row = m_list.GetNextItem(-1, LVNI_SELECTED); row >= 0; row = m_list.GetNextItem(row, LVNI_SELECTED)) {
    m_list.SetCheck(row, ticked);
    m_list.KeepSingleCheck(row);
  }
  m_nTickGuard = 0;
}

int CFaceImportSheetDlg::ShowFacePicture(const std::wstring& userId, const std::wstring& faceId,
                                         const std::wstring& image, int request) {
  // The userface folder serves as a cache: a file already there is shown without asking the
  // camera. With request 0 a missing file is simply left, so a caller can show a picture without
  // causing a new request.
  const std::wstring path = m_strProgramFolder + L"userface\\" + faces::FacePictureName(userId, faceId);
  if (::PathFileExistsW(path.c_str())) {
    // A failed load clears the flag, and DrawFacePicture then paints nothing.
    m_bHasImage = m_image.Load(path.c_str());
    DrawFacePicture();
  } else if (request != 0) {
    RequestFacePicture(userId, faceId, image);
  }
  return 0;
}

int CFaceImportSheetDlg::DrawFacePicture() {
  if (!m_bHasImage || m_picture.GetSafeHwnd() == nullptr) return 0;
  CClientDC dc(&m_picture);
  CRect rect;
  m_picture.GetClientRect(&rect);
  m_image.Draw(&dc, rect);
  return 0;
}

// The message carries no text, only the code 100; the handler fetches the stored text when it
// runs. Two quick calls may therefore both show the later text. The lock is released before the
// post.
void CFaceImportSheetDlg::SetPageMessage(const std::wstring& text) {
  {
    std::lock_guard<std::mutex> lock(m_stateLock);
    m_strPageMessage = text;
  }
  PostMessage(WM_FACE_PROGRESS, 100, 0);
}

void CFaceImportSheetDlg::ShowProgressText() {
  int c[8];
  {
    std::lock_guard<std::mutex> lock(m_stateLock);
    // Copying the counters in one go gives numbers of the same moment and keeps the lock away from
    // the text and window calls. Their order must match the eight places of the text: 0 is
    // submitted, 1 registered, 2 failed, and so on to 7, other.
    for (int i = 0; i < 8; ++i) c[i] = m_counters[i];
  }
  const CString text = FillText(
      GetText("STR_TIP_REGFACE_FORMAT_INFO",
              L"提交成功:%d,注册成功:%d,失败:%d,无人脸:%d,质量差:%d,分辨率大:%d,文件无效:%d,其它:%d"),
      {NumberText(c[0]), NumberText(c[1]), NumberText(c[2]), NumberText(c[3]), NumberText(c[4]), NumberText(c[5]),
       NumberText(c[6]), NumberText(c[7])});
  SetDlgItemText(IDC_TIP_SHOWMSG, text);
}

LRESULT CFaceImportSheetDlg::OnFaceProgress(WPARAM wParam, LPARAM) {
  // 100 shows the page message and leaves the counters alone; other values refresh the counters,
  // and 1 also puts the idle captions back.
  if (wParam == 100) {
    SetDlgItemText(IDC_TIP_SHOWMSG, PageMessage().c_str());
    return 0;
  }
  ShowProgressText();
  if (wParam == 1) RestoreJobCaptions();
  return 0;
}

LRESULT CFaceImportSheetDlg::OnFaceAddRequest(WPARAM wParam, LPARAM) {
  auto* holder = reinterpret_cast<std::shared_ptr<_FACE_ADD_REQUEST>*>(wParam);
  if (holder == nullptr) return 0;
  // The sender allocates a shared pointer just to carry it through wParam. Its content is moved
  // out and the carrier deleted, while the record lives on for as long as either thread holds it.
  std::shared_ptr<_FACE_ADD_REQUEST> request = std::move(*holder);
  delete holder;
  if (request != nullptr) {
    request->MessageText = SendQueuedFaceAdd(*request);
    // Stored last: a thread that sees 0 can rely on MessageText being complete.
    request->State.store(0);
  }
  return 0;
}

int CFaceImportSheetDlg::PostRowStatus(int row, const std::wstring& text, int code) {
  auto* status = new FaceRowStatus{row, text, code};
  // A successful post hands the record to OnFaceRowStatus; after a failed one nobody else would
  // free it.
  if (!::PostMessage(GetSafeHwnd(), WM_FACE_ROW_STATUS, reinterpret_cast<WPARAM>(status), 0)) delete status;
  return row;
}

// Finds the row by face id and returns it, or -1 for a null id and -2 for a face not in the map.
// The lock covers just the lookup, not the post.
int CFaceImportSheetDlg::PostFaceStatus(const char* faceId, const std::wstring& text, int code) {
  if (faceId == nullptr) return -1;
  int row;
  {
    std::lock_guard<std::mutex> lock(m_stateLock);
    auto it = m_faceRows.find(faceId);
    if (it == m_faceRows.end()) return -2;
    row = it->second;
  }
  PostRowStatus(row, text, code);
  return row;
}

LRESULT CFaceImportSheetDlg::OnFaceRowStatus(WPARAM wParam, LPARAM) {
  std::unique_ptr<FaceRowStatus> status(reinterpret_cast<FaceRowStatus*>(wParam));
  // The list may have become shorter between the post and this call, so the row is checked again;
  // the unique_ptr frees the record on the early return too.
  if (status == nullptr || status->row < 0 || status->row >= m_list.GetItemCount()) return 0;
  m_list.EndEdit(TRUE);
  m_list.SetItemText(status->row, 5, status->text.c_str());
  // 1000 clears the tick and 1001 sets it; with other codes only the state text changes.
  if (status->code == 1000) {
    m_list.SetCheck(status->row, FALSE);
  } else if (status->code == 1001) {
    m_list.SetCheck(status->row, TRUE);
    m_list.KeepSingleCheck(status->row);
  }
  return 0;
}

LRESULT CFaceImportSheetDlg::OnFaceAuxReply(WPARAM wParam, LPARAM lParam) {
  // Both pointers are taken over before either is tested, so the text is freed even when the reply
  // record is null. The text came from an array allocation and needs the char[] form.
  std::unique_ptr<char[]> text(reinterpret_cast<char*>(wParam));
  std::unique_ptr<FaceAuxReply> reply(reinterpret_cast<FaceAuxReply*>(lParam));
  if (reply != nullptr) OnAuxResponse(reply->loginHandle, reply->value, text.get());
  return 0;
}

int CFaceImportSheetDlg::Counter(int index) {
  std::lock_guard<std::mutex> lock(m_stateLock);
  // An index out of range reads as 0 and never touches the array.
  return index >= 0 && index < faces::kFaceCounters ? m_counters[index] : 0;
}

int CFaceImportSheetDlg::DeviceCapacity() {
  std::lock_guard<std::mutex> lock(m_stateLock);
  return m_nDeviceCapacity;
}

int CFaceImportSheetDlg::UnansweredDeletes() {
  std::lock_guard<std::mutex> lock(m_stateLock);
  return m_nUnansweredDeletes;
}

int CFaceImportSheetDlg::FaceRow(const std::string& faceId) {
  std::lock_guard<std::mutex> lock(m_stateLock);
  auto it = m_faceRows.find(faceId);
  return it != m_faceRows.end() ? it->second : -2;
}

std::wstring CFaceImportSheetDlg::PageMessage() {
  std::lock_guard<std::mutex> lock(m_stateLock);
  return m_strPageMessage;
}

uint64_t CFaceImportSheetDlg::LastAddReplyMs() {
  std::lock_guard<std::mutex> lock(m_stateLock);
  return m_nLastAddReplyMs;
}

void CFaceImportSheetDlg::OnSendUsers() {
  if (!HasPageRight("device", "devaddface")) {
    ShowBox(GetText("DEVFACECFG_NO_RIGHT_TO_ADDFACE", L"你没有此权限进行此操作"), L"Telvane", MB_OK);
    return;
  }
  // Asked before the picker opens, so pressing the button during a send stops it and shows no
  // dialog.
  if (!PrepareJob(kJobSend, IDC_BNT_SENDUFACE, "IDC_BNT_SENDUFACE", L"下发人员")) return;
  UserRowMap picked;
  // Cancelling or picking nobody leaves the previous send target as it was.
  if (!PickStaff(picked) || picked.empty()) return;
  SetSendTarget(picked, nullptr, L"");
  // The stop caption appears only once the start has succeeded; otherwise the button still offers
  // a send.
  if (StartFaceJob(kJobSend) == 0) SetJobCaption(IDC_BNT_SENDUFACE, "IDC_BNT_SENDUFACE_STOP", L"停止下发");
}

bool CFaceImportSheetDlg::PickStaff(UserRowMap& picked) {
  IStaffDialogs* dialogs = StaffDialogs();
  return dialogs != nullptr && dialogs->PickStaffRows(this, GetLanguage(), picked);
}

bool CFaceImportSheetDlg::ChooseImportSource() {
  IStaffDialogs* dialogs = StaffDialogs();
  attend::ImportRowList rows;
  std::wstring folder;
  int checkFaces = 0;
  // The dialog fills local variables, and the page's import source is replaced only after it was
  // accepted.
  if (dialogs == nullptr || !dialogs->ChooseImportSource(GetLanguage(), rows, folder, checkFaces)) return false;
  SetImportSource(rows, folder, checkFaces);
  return true;
}

void CFaceImportSheetDlg::OnImportPictures() {
  if (!HasPageRight("device", "devaddface") || !HasPageRight("attend", "adduser")) {
    ShowBox(GetText("DEVFACECFG_NO_RIGHT_TO_ADDFACE", L"你没有此权限进行此操作"), L"Telvane", MB_OK);
    return;
  }
  if (!PrepareJob(kJobImport, IDC_BNT_IMPORTIMAGE, "IDC_BNT_IMPORTIMAGE", L"导入图片")) return;
  // An accepted source without rows starts no job.
  if (!ChooseImportSource() || m_importRows.empty()) return;
  if (StartFaceJob(kJobImport) == 0) SetJobCaption(IDC_BNT_IMPORTIMAGE, "IDC_BNT_SENDUFACE_STOP", L"停止下发");
}

void CFaceImportSheetDlg::OnSyncFaces() {
  if (!HasPageRight("device", "devaddface") || !HasPageRight("attend", "adduser")) {
    ShowBox(GetText("DEVFACECFG_NO_RIGHT_TO_ADDFACE", L"你没有此权限进行此操作"), L"Telvane", MB_OK);
    return;
  }
  // Needs no input dialog, since the chosen camera is the source; a press during a running
  // synchronisation ends here as a stop.
  if (!PrepareJob(kJobSync, IDC_BNT_SYNFACE, "IDC_BNT_SYNFACE", L"同步记录")) return;
  SetJobCaption(IDC_BNT_SYNFACE, "IDC_BNT_SYNFACE_STOP", L"停止同步");
  StartFaceJob(kJobSync);
}

