/*
 * Shows capture records as a paged list filtered by kind, device and time range. OnInitDialog
 * prepares the columns, texts and filter controls and then starts the first query. BuildQuery
 * reads the controls afresh each time it runs and yields the query text, while GetCellText turns a
 * returned row into display text. Both depend on LoadText, which fills the kind combo, the kind
 * names and the code tables.
 */
#include "client/capture/AIPVFRecordDlg.h"

#include <vector>

#include "BaseClass/controls/ListColumns.h"
#include "client/RecordPageSources.h"
#include "client/RightsCatalogue.h"
#include "client/capture/CaptureQueries.h"
#include "client/ShellMessages.h"
#include "resources/resource.h"

namespace {

constexpr int kRowPixels = 48;

struct KindName {
  const char* key;
  const wchar_t* text;
};
// The index is the kind number, and LoadText adds the names to the combo in this order, so
// reordering them changes what a selection means.
const KindName kKindNames[CAIPVFRecordDlg::kKindCount] = {
    {"AIPVF_RECTYPE_NAME_0", L"所有"},     {"AIPVF_RECTYPE_NAME_1", L"人脸抓拍"},
    {"AIPVF_RECTYPE_NAME_2", L"人形抓拍"}, {"AIPVF_RECTYPE_NAME_3", L"机动车抓拍"},
    {"AIPVF_RECTYPE_NAME_4", L"车牌识别"}, {"AIPVF_RECTYPE_NAME_5", L"非机动车抓拍"}};

// Order matters: LoadText widens the column at index 1, the capture kind, by position.
const RecordColumn kColumns[] = {{L"RecordID", "STR_ATTEND_RECID", L"记录ID", 210},
                                 {L"FileType", "TITLE_PVFREC_CAPTYPE", L"抓拍类型", 100},
                                 {L"AddTM", "TITLE_PVFREC_RECVTM", L"接收时间", 150},
                                 {L"DevName", "TITLE_PVFREC_CAPDEV", L"抓拍设备", 100},
                                 {L"Vehicle_cycle", "TITLE_PVFREC_VEHICLECICLE", L"机动类型", 150},
                                 {L"Vehicle_type", "TITLE_PVFREC_VEHICLETYPE", L"车类型", 120},
                                 {L"Vehicle_color", "TITLE_PVFREC_VEHICLECOLOR", L"车身/车牌颜色", 120},
                                 {L"Plate_num", "TITLE_PVFREC_CARNUM", L"车牌号码", 120}};

}  // namespace

IMPLEMENT_DYNAMIC(CAIPVFRecordDlg, CAttendRecordBaseDlg)

BEGIN_MESSAGE_MAP(CAIPVFRecordDlg, CAttendRecordBaseDlg)
  ON_MESSAGE(WM_AUX_REPLY, OnAuxReply)
END_MESSAGE_MAP()

CAIPVFRecordDlg::CAIPVFRecordDlg(CWnd* parent, const wchar_t* lang, int initialKind)
    : CAttendRecordBaseDlg(IDD_AIPVFRECORD_DLG, parent, nullptr, lang, ProgramRecordSources()),
      CurrentKind(initialKind) {
  LoadSkinImage(L"titlebg.png", kSkinTitleStrip, 40);
  SetTitle(GetText("AIPVF_RECORD_TITLE", L"机非人记录"), RGB(255, 255, 255));
  m_nRowHeight = kRowPixels;
  m_nPictureWidth = kRowPixels;
  m_strPictureColumn = L"ImagePath";
  m_bCheckBoxes = 0;
}

CAIPVFRecordDlg::~CAIPVFRecordDlg() { Kill(-1); }

void CAIPVFRecordDlg::DoDataExchange(CDataExchange* dx) {
  CAttendRecordBaseDlg::DoDataExchange(dx);
  // MFC may run this exchange again on each UpdateData, so a control is bound only while it has no
  // window handle.
  if (StartTimePicker.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_DATETIME_START, StartTimePicker);
  if (EndTimePicker.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_DATETIME_END, EndTimePicker);
  if (DeviceCombo.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_COMBO_DEVICE, DeviceCombo);
  if (KindCombo.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_COMBO_RECTYPE, KindCombo);
}

BOOL CAIPVFRecordDlg::OnInitDialog() {
  CAttendRecordBaseDlg::OnInitDialog();
  m_list.ModifyStyleEx(WS_EX_NOPARENTNOTIFY, 0);
  SetColumnFields(kColumns);
  InitTodayPickers(StartTimePicker, EndTimePicker);
  static const int kFilterRow[] = {IDC_AIPVF_RECTYPE, IDC_COMBO_RECTYPE, IDC_ATTEND_DEVIDNAME, IDC_COMBO_DEVICE,
                                   IDC_SIGIN_STARTTM, IDC_DATETIME_START, IDC_SIGIN_ENDTM, IDC_DATETIME_END,
                                   IDC_BNT_FINDLOG, 0};
  PlaceFilterRow(kFilterRow);
  SetCloseButton();
  // LoadText selects the starting kind and InitLayout fills the device combo; both come before
  // Query because BuildQuery takes its filters from these controls.
  LoadText();
  InitLayout();
  Query();
  return TRUE;
}

int CAIPVFRecordDlg::InitLayout() {
  // Names this base directly, so an InitLayout override in CAttendRecordBaseDlg would not run.
  CHttpRecordTBaseDialog::InitLayout();
  FillDeviceCombo(&DeviceCombo, TRUE);
  return 0;
}

// Returns an empty string when the right is not held or the time range is refused; CurrentKind
// then keeps its previous value.
CString CAIPVFRecordDlg::BuildQuery(int page) {
  if (!HandlerRightHeld("ai", "aipvfrec", "CAIPVFRecordDlg::BuildQuery")) return CString();
  if (!CheckTimeRange()) return CString();
  const CString start = GetDateTimeText(&StartTimePicker);
  const CString end = GetDateTimeText(&EndTimePicker);
  // Remembered so that a later LoadText, which empties the combo, can select the same kind again.
  CurrentKind = KindCombo.GetCurSel();
  const int64_t device = DeviceFilter(DeviceCombo);
  const int size = m_nPageSize > 0 ? m_nPageSize : kDefaultPageSize;
  return CaptureRecordPageQuery(CurrentKind, device, Cameras(), start.GetString(), end.GetString(), page, size).c_str();
}

CString CAIPVFRecordDlg::GetCellText(int, int column, const XMysqlRecord* row, const std::wstring&) {
  if (row == nullptr) return CString();
  return CaptureRecordCellText(column, *row, CaptureKindNames, Codes);
}

int CAIPVFRecordDlg::LoadText() {
  if (!::IsWindow(GetSafeHwnd())) return -1;
  SetListColumns(kColumns);
  KindCombo.ResetContent();
  CaptureKindNames.clear();
  CaptureKindNames[-1] = CString();
  for (int kind = 0; kind < kKindCount; ++kind) {
    CaptureKindNames[kind] = GetText(kKindNames[kind].key, kKindNames[kind].text);
    KindCombo.AddString(CaptureKindNames[kind]);
  }
  // The item index must equal the kind, so the combo must not sort. CurrentKind 3 selects the
  // fourth item, 机动车抓拍; 6 or -1 leaves nothing selected, and BuildQuery then reads -1.
  KindCombo.SetCurSel(CurrentKind >= 0 && CurrentKind < kKindCount ? CurrentKind : -1);
  std::vector<CString> kinds;
  // Starts at 1 because kind 0 is the combo's "所有" choice.
  for (int kind = 1; kind < kKindCount; ++kind) kinds.push_back(CaptureKindNames[kind]);
  GrowColumnToTexts(m_list, 1, kinds);  // the capture kind, named in this language
  FillCaptureCodeTables(*this, Codes, false);
  SetPagingTexts();
  SetItemText(IDC_AIPVF_RECTYPE, "IDC_AIPVF_RECTYPE", L"记录类型");
  SetItemText(IDC_ATTEND_DEVIDNAME, "IDC_ATTEND_DEVIDNAME", L"设备ID");
  SetItemText(IDC_SIGIN_STARTTM, "IDC_ATTEND_STARTTM", L"开始时间");
  SetItemText(IDC_SIGIN_ENDTM, "IDC_ATTEND_ENDTM", L"结束时间");
  return 0;
}

// Takes ownership of the buffer in lParam: it must come from new char[], and the sender must not
// use it after posting. Null is harmless.
LRESULT CAIPVFRecordDlg::OnAuxReply(WPARAM, LPARAM lParam) {
  delete[] reinterpret_cast<char*>(lParam);
  return 0;
}

bool CAIPVFRecordDlg::CheckTimeRange() { return AcceptTimeRange(StartTimePicker, EndTimePicker); }

void CAIPVFRecordDlg::GoToPage() {
  // A running job ends the call before the time range is even checked.
  if (JobBusy() || !CheckTimeRange()) return;
  CAttendRecordBaseDlg::GoToPage();
}
