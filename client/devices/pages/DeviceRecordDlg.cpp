/*
 * Edits the recording plans: which cameras a plan holds, where and how it records, and its hours
 * over the week. Choosing a plan copies its cached record into the form, the schedule grid and the
 * two camera trees. Changes stay in those controls and in m_timeTable until Save collects them and
 * passes them to SaveRecordPlan. ReloadPlans then reads the plans again and shows the selected
 * one, replacing whatever the form held.
 */
#include "client/devices/pages/DeviceRecordDlg.h"

#include <cstring>

#include "BaseClass/EditLimits.h"
#include "BaseClass/ShellHelpers.h"
#include "client/ColumnWidths.h"
#include "client/DataCache.h"
#include "client/RoleCameras.h"
#include "client/devices/DevDlg.h"
#include "client/devices/RecordPlanModel.h"
#include "client/AppServices.h"
#include "platform/ui/msgbox.h"
#include "resources/resource.h"

namespace {

struct ControlText {
  int id;
  const char* key;
  const wchar_t* text;
};
// The text key is listed separately from the control id because the two can differ:
// IDC_TIP_SELECTDEVICE uses the key IDC_TIP_RECSELECTDEVICE.
const ControlText kTexts[] = {
    {IDC_BTN_SAVE, "IDC_BTN_SAVE", L"修改"},
    {IDC_BTN_ADDRECPRO, "IDC_BTN_ADDRECPRO", L"新增加"},
    {IDC_BTN_DELRECPRO, "IDC_BTN_DELRECPRO", L"删除"},
    {IDC_TIP_RECORDNOSELDEV, "IDC_TIP_RECORDNOSELDEV", L"可选设备"},
    {IDC_TIP_SELECTDEVICE, "IDC_TIP_RECSELECTDEVICE", L"当前策略设备"},
    {IDC_RECGROUP_NAME, "IDC_RECGROUP_NAME", L"策略名称"},
    {IDC_CMB_OVERTYPENAME, "IDC_CMB_OVERTYPENAME", L"存储规则"},
    {IDC_TXT_DIR1NAME, "IDC_TXT_DIR1NAME", L"存储路径1"},
    {IDC_TXT_DIR2NAME, "IDC_TXT_DIR2NAME", L"存储路径2"},
    {IDC_TXT_DIR3NAME, "IDC_TXT_DIR3NAME", L"存储路径3"},
    {IDC_CMB_FILELENNAME, "IDC_CMB_FILELENNAME", L"文件时长"},
    {IDC_CMB_STREAMTYPENAME, "IDC_CMB_STREAMTYPENAME", L"录制码流"},
    {IDC_CMB_FILELENWV, "IDC_CMB_FILELENWV", L"分钟"},
    {IDC_CHK_AUDIO, "IDC_CHK_AUDIO", L"录制音频"},
    {IDC_CHK_ENABLE, "IDC_CHK_ENABLE", L"启动配置"},
};

struct DayText {
  const char* key;
  const wchar_t* text;
};
// The position here is also the day's row in the grid and in m_timeTable, Monday being 0, so
// reordering the entries would put the hours under the wrong day.
const DayText kDays[RECORD_SCHEDULE_DAYS] = {
    {"DEVRECORD_DLG_DAY1", L"星期一"}, {"DEVRECORD_DLG_DAY2", L"星期二"}, {"DEVRECORD_DLG_DAY3", L"星期三"},
    {"DEVRECORD_DLG_DAY4", L"星期四"}, {"DEVRECORD_DLG_DAY5", L"星期五"}, {"DEVRECORD_DLG_DAY6", L"星期六"},
    {"DEVRECORD_DLG_DAY7", L"星期天"}};

// The three defaults are item data values, not list positions; SelectByData looks them up.
constexpr int kDefaultRule = 2;  // "满则替换"
constexpr int kDefaultFileMinutes = 1;
constexpr int kDefaultStream = 0;  // main stream
constexpr int kHourColumns = 24;
constexpr int kRowHeight = 26;
constexpr int kFormLeft = 520;
constexpr int kFormTop = 40;
constexpr int kFormRow = 28;

// Label and field widths by the page's width.
void FormWidths(int width, int& label, int& field) {
  // The upper bounds are exclusive: a width of 799 gives 120 and 160, while 800 gives 140 and 180.
  if (width < 800) {
    label = 120, field = 160;
  } else if (width < 1200) {
    label = 140, field = 180;
  } else if (width < 1300) {
    label = 160, field = 200;
  } else {
    label = 180, field = 240;
  }
}

// Selects the entry whose data is the value, else the one whose data is the fallback.
void SelectByData(CComboBox& combo, int value, int fallback) {
  // The fallback's position is only remembered during the scan, so an exact match further down
  // still wins. With file lengths 1 to 5, a stored 0 matches nothing and the entry for 1 is
  // selected. If neither value is present, -1 clears the selection.
  int fallbackIndex = -1;
  for (int i = 0; i < combo.GetCount(); ++i) {
    const auto data = static_cast<int>(combo.GetItemData(i));
    if (data == value) {
      combo.SetCurSel(i);
      return;
    }
    if (data == fallback) fallbackIndex = i;
  }
  combo.SetCurSel(fallbackIndex);
}

}  // namespace

IMPLEMENT_DYNAMIC(CDeviceRecordDlg, CHttpRecordTBaseDialog)

BEGIN_MESSAGE_MAP(CDeviceRecordDlg, CHttpRecordTBaseDialog)
  ON_BN_CLICKED(IDC_BTN_ADDTOGROUP, OnAddToPlan)
  ON_BN_CLICKED(IDC_BTN_PLANDELFROMGROUP, OnRemoveFromPlan)
  ON_BN_CLICKED(IDC_BTN_ADDRECPRO, OnAddPlan)
  ON_BN_CLICKED(IDC_BTN_SAVE, OnModifyPlan)
  ON_BN_CLICKED(IDC_BTN_DELRECPRO, OnDeletePlan)
  ON_BN_CLICKED(IDC_BTNSELECTDIR1, OnBrowseDir1)
  ON_BN_CLICKED(IDC_BTNSELECTDIR2, OnBrowseDir2)
  ON_BN_CLICKED(IDC_BTNSELECTDIR3, OnBrowseDir3)
  ON_CBN_SELCHANGE(IDC_COMBO_RECPROJ, OnPlanSelChange)
END_MESSAGE_MAP()

CDeviceRecordDlg::CDeviceRecordDlg(CWnd* parent, const wchar_t* language)
    : CHttpRecordTBaseDialog(IDD_DEVICERECORD_DLG, parent, nullptr, language) {
  m_grid.m_bCustomDraw = 1;
  m_grid.m_nCurRow = -1;
  m_grid.m_nCurCol = -1;
  m_grid.m_chPaintKind = '1';
  // Stays null until InitScheduleGrid has finished building the grid, and only then names this
  // page.
  m_grid.m_pNotifyWnd = nullptr;
}

CDeviceRecordDlg::~CDeviceRecordDlg() { Kill(-1); }

void CDeviceRecordDlg::DoDataExchange(CDataExchange* dx) {
  CHttpRecordTBaseDialog::DoDataExchange(dx);
  // Data exchange can run many times in a dialog's life, so each control is attached only while it
  // has no window yet.
  if (m_treeFree.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_TREE_FREEDEV, m_treeFree);
  if (m_treePlan.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_TREE_PLANDEV, m_treePlan);
  if (m_cmbPlan.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_COMBO_RECPROJ, m_cmbPlan);
  if (m_cmbRule.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_CMB_OVERTYPE, m_cmbRule);
  if (m_cmbFileLen.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_CMB_FILELEN, m_cmbFileLen);
  if (m_cmbStream.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_CMB_STREAMTYPE, m_cmbStream);
  if (m_grid.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_LIST_SCHEDULE, m_grid);
}

BOOL CDeviceRecordDlg::OnInitDialog() {
  CHttpRecordTBaseDialog::OnInitDialog();
  LimitEditTexts(*this, {{IDC_EDIT_DIR1, column_width::kPlanDir},
                         {IDC_EDIT_DIR2, column_width::kPlanDir},
                         {IDC_EDIT_DIR3, column_width::kPlanDir},
                         {IDC_COMBO_RECPROJ, column_width::kPlanName, true}});
  InitScheduleGrid();
  LayoutControls();
  const struct {
    CComboBox* combo;
    const char* key;
    const wchar_t* text;
    int data;
  } items[] = {{&m_cmbRule, "DEVRECORDCFG_FULLSTOP", L"满则停止", 1},
               {&m_cmbRule, "DEVRECORDCFG_RECOVER", L"满则替换", 2},
               {&m_cmbStream, "DEVRECORDCFG_MAINSTREAM", L"主码流", 0},
               {&m_cmbStream, "DEVRECORDCFG_SUBSTREAM", L"子码流", 1}};
  for (const auto& item : items) {
    const int index = item.combo->AddString(GetText(item.key, item.text));
    // The data goes to the index AddString returns, because a sorted box may place the entry
    // elsewhere. The rest of the page works with this data and never with positions.
    item.combo->SetItemData(index, static_cast<DWORD_PTR>(item.data));
  }
  for (int minutes = 1; minutes <= 5; ++minutes) {
    CString text;
    text.Format(L"%d", minutes);
    m_cmbFileLen.SetItemData(m_cmbFileLen.AddString(text), static_cast<DWORD_PTR>(minutes));
  }
  SelectByData(m_cmbRule, kDefaultRule, kDefaultRule);
  SelectByData(m_cmbFileLen, kDefaultFileMinutes, kDefaultFileMinutes);
  SelectByData(m_cmbStream, kDefaultStream, kDefaultStream);
  // These folders remain only when no plan can be shown; otherwise ReloadPlans below replaces them
  // with the plan's own.
  SetDlgItemText(IDC_EDIT_DIR1, L"d:\\");
  SetDlgItemText(IDC_EDIT_DIR2, L"e:\\");
  SetDlgItemText(IDC_EDIT_DIR3, L"f:\\");
  // The first plan shows with its own values once the boxes have their entries.
  ReloadPlans();
  LoadText();
  return TRUE;
}

int CDeviceRecordDlg::InitLayout() {
  CHttpRecordTBaseDialog::InitLayout();
  // Fills the form from the cached plan again, so edits that were not saved are lost here.
  OnPlanSelChange();
  return 0;
}

void CDeviceRecordDlg::OnSize(UINT type, int cx, int cy) {
  TBaseDialog::OnSize(type, cx, cy);
  // A size message can arrive before the controls are attached; LayoutControls then returns
  // without moving anything.
  LayoutControls();
}

int CDeviceRecordDlg::LoadText() {
  if (GetSafeHwnd() == nullptr) return 0;
  for (const ControlText& item : kTexts) SetItemText(item.id, item.key, item.text);
  return 0;
}

// Builds seven day rows under a name column and 24 hour columns, so hour h stands in column h + 1
// and hour 23 in column 24.
void CDeviceRecordDlg::InitScheduleGrid() {
  m_grid.InsertColumn(0, CString(L"      ") + GetText("DEVRECORD_DLG_TIP_DAYHOURE", L"天/时"), LVCFMT_CENTER, 80);
  for (int hour = 0; hour < kHourColumns; ++hour) {
    CString heading;
    heading.Format(L"%d", hour);
    m_grid.InsertColumn(hour + 1, heading, LVCFMT_CENTER, 31);
  }
  for (int day = 0; day < RECORD_SCHEDULE_DAYS; ++day) {
    unsigned char* row = m_timeTable + day * RECORD_SCHEDULE_ROW_BYTES;
    std::memset(row, 0, RECORD_SCHEDULE_ROW_BYTES);
    const int item = m_grid.InsertItem(day, GetText(kDays[day].key, kDays[day].text));
    // Each row carries a pointer to its day's part of m_timeTable; Wednesday, row 2, starts at 2 *
    // RECORD_SCHEDULE_ROW_BYTES. The table must therefore outlive the rows and be refilled in
    // place.
    m_grid.SetItemData(item, reinterpret_cast<DWORD_PTR>(row));
    for (int hour = 1; hour <= kHourColumns; ++hour) m_grid.SetItemText(item, hour, L"");
  }
  PrepareScheduleForGrid(m_timeTable);
  m_grid.m_nRowCount = RECORD_SCHEDULE_DAYS;
  // Counts the name column too, which makes 25.
  m_grid.m_nColCount = kHourColumns + 1;
  m_grid.SetExtendedStyle(m_grid.GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  m_grid.ModifyStyle(0, LVS_SHOWSELALWAYS);
  m_grid.m_nRowHeight = kRowHeight;
  // A position-changed notice makes the list measure its rows again with the new height.
  WINDOWPOS position{};
  position.hwnd = m_grid.GetSafeHwnd();
  position.flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER;
  m_grid.SendMessage(WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&position));
  m_grid.m_pNotifyWnd = this;
  // A disabled header takes no mouse input, so the user cannot drag the hour columns to other
  // widths.
  if (CHeaderCtrl* header = m_grid.GetHeaderCtrl()) header->EnableWindow(FALSE);
}

int CDeviceRecordDlg::LayoutControls() {
  if (m_grid.GetSafeHwnd() == nullptr) return 0;
  CRect client;
  GetClientRect(&client);
  const int w = client.Width();
  const int h = client.Height();
  int label = 0;
  int field = 0;
  FormWidths(w, label, field);
  // The folder boxes take what the width leaves, between 40 and 420. A page 1000 wide gives 1000 -
  // 140 - 620 = 240; one 1300 wide would give 500 and is cut to 420.
  const int dirWidth = std::min(std::max(w - label - 620, 40), 420);
  // The lower limits here and below keep the sizes positive when the page is very small.
  m_treeFree.MoveWindow(10, 40, 220, std::max(h - 50, 20));
  MoveCtrl(IDC_TIP_RECORDNOSELDEV, 10, 16, 220, 20);
  MoveCtrl(IDC_BTN_ADDTOGROUP, 237, 120, 42, 24);
  MoveCtrl(IDC_BTN_PLANDELFROMGROUP, 237, 160, 42, 24);
  m_treePlan.MoveWindow(285, 40, 235, std::max(h - 275, 20));
  MoveCtrl(IDC_TIP_SELECTDEVICE, 285, 16, 235, 20);

  const int fieldX = kFormLeft + 10 + label;
  int y = kFormTop;
  // Places a label and its field at the current y, which is captured by reference; the caller
  // moves y on between rows.
  const auto row = [&](int labelId, int fieldId, int fieldWidth) {
    MoveCtrl(labelId, kFormLeft + 10, y + 4, label, 20);
    MoveCtrl(fieldId, fieldX, y, fieldWidth, 24);
  };
  row(IDC_RECGROUP_NAME, IDC_COMBO_RECPROJ, field);
  MoveCtrl(IDC_BTN_ADDRECPRO, fieldX + field + 10, y, 90, 24);
  y += kFormRow;
  row(IDC_CMB_OVERTYPENAME, IDC_CMB_OVERTYPE, field);
  const int dirIds[3][3] = {{IDC_TXT_DIR1NAME, IDC_EDIT_DIR1, IDC_BTNSELECTDIR1},
                            {IDC_TXT_DIR2NAME, IDC_EDIT_DIR2, IDC_BTNSELECTDIR2},
                            {IDC_TXT_DIR3NAME, IDC_EDIT_DIR3, IDC_BTNSELECTDIR3}};
  for (const auto& dir : dirIds) {
    y += kFormRow;
    row(dir[0], dir[1], dirWidth);
    MoveCtrl(dir[2], fieldX + dirWidth + 6, y, 30, 24);
  }
  y += kFormRow;
  row(IDC_CMB_FILELENNAME, IDC_CMB_FILELEN, field);
  MoveCtrl(IDC_CMB_FILELENWV, fieldX + field + 6, y + 4, 40, 20);
  MoveCtrl(IDC_CHK_AUDIO, fieldX + field + 50, y + 2, 120, 20);
  y += kFormRow;
  row(IDC_CMB_STREAMTYPENAME, IDC_CMB_STREAMTYPE, field);
  MoveCtrl(IDC_CHK_ENABLE, fieldX + field + 50, y + 2, 120, 20);
  y += kFormRow + 10;
  MoveCtrl(IDC_BTN_SAVE, 810, y, 90, 26);
  MoveCtrl(IDC_BTN_DELRECPRO, 910, y, 90, 26);
  // The grid hangs from the bottom edge, as the plan tree's height does. At a height of 800 the
  // tree ends at 565 and the grid runs from 575 to 790, leaving 10 pixels between them and 10
  // below.
  m_grid.MoveWindow(245, h - 225, std::max(w - 250, 20), 215);
  return 0;
}

// The id was stored as item data by ReloadPlans. 0 means that no plan is selected.
int64_t CDeviceRecordDlg::SelectedPlanId() {
  const int selected = m_cmbPlan.GetCurSel();
  return selected >= 0 ? static_cast<int64_t>(m_cmbPlan.GetItemData(selected)) : 0;
}

// Lists the cameras without a plan that the user's role holds. OnPlanSelChange builds the same
// list again along with the plan's tree, so this one matters when there is no plan to show.
void CDeviceRecordDlg::FillFreeTree() {
  m_treeFree.DeleteAllItems();
  CDataCache::DeviceMap devices;
  if (g_pDataCache != nullptr) g_pDataCache->getDeviceMap(devices);
  for (const auto& [key, device] : devices) {
    if (device == nullptr || device->RecProjId != 0 || !RoleHoldsCamera(device->idText)) continue;
    HTREEITEM item = m_treeFree.InsertItem(device->name, TVI_ROOT, TVI_LAST);
    m_treeFree.SetItemData(item, static_cast<DWORD_PTR>(device->id));
  }
}

// Loads the selected plan from the cache into the whole form. With no selection, or a plan the
// cache does not hold, everything stays as it was.
void CDeviceRecordDlg::OnPlanSelChange() {
  if (m_cmbPlan.GetSafeHwnd() == nullptr || m_cmbPlan.GetCurSel() < 0 || g_pDataCache == nullptr) return;
  _RECORD_PROJECT plan;
  if (!g_pDataCache->getRecordProject(plan, SelectedPlanId())) return;
  // Copied into the existing table, because the grid rows point into it; the grid then has to be
  // redrawn, as its row data has not changed.
  std::memcpy(m_timeTable, plan.schedule, RECORD_SCHEDULE_BYTES);
  PrepareScheduleForGrid(m_timeTable);
  m_grid.Invalidate();
  CheckDlgButton(IDC_CHK_AUDIO, plan.AudioOn != 0 ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(IDC_CHK_ENABLE, plan.IsEnabled != 0 ? BST_CHECKED : BST_UNCHECKED);
  // A plan nobody edited yet (the built-in ones) stores no file length and no rule; the boxes then show the
  // page's defaults, which a save stores, so that the plan records once switched on.
  SelectByData(m_cmbFileLen, plan.FileLen, kDefaultFileMinutes);
  SelectByData(m_cmbRule, plan.ProjType, kDefaultRule);
  SelectByData(m_cmbStream, plan.StreamType, kDefaultStream);
  SetDlgItemText(IDC_EDIT_DIR1, plan.Dir1);
  SetDlgItemText(IDC_EDIT_DIR2, plan.Dir2);
  SetDlgItemText(IDC_EDIT_DIR3, plan.Dir3);
  m_treeFree.DeleteAllItems();
  m_treePlan.DeleteAllItems();
  CDataCache::DeviceMap devices;
  g_pDataCache->getDeviceMap(devices);
  for (const auto& [key, device] : devices) {
    if (device == nullptr || !RoleHoldsCamera(device->idText)) continue;
    // A camera of another plan appears in neither tree. With plan 5 shown, a camera with RecProjId
    // 5 goes to the plan tree, 0 to the free tree, and 7 is left out, so it cannot be taken from
    // its plan here.
    CTreeCtrl* tree = device->RecProjId == plan.ProjID ? &m_treePlan : device->RecProjId == 0 ? &m_treeFree : nullptr;
    if (tree == nullptr) continue;
    HTREEITEM item = tree->InsertItem(device->name, TVI_ROOT, TVI_LAST);
    tree->SetItemData(item, static_cast<DWORD_PTR>(device->id));
  }
}

void CDeviceRecordDlg::ReloadPlans() {
  if (g_pDataCache == nullptr) return;
  FillFreeTree();
  // Read before ResetContent, which clears the selection.
  const int remembered = m_cmbPlan.GetCurSel();
  m_cmbPlan.ResetContent();
  g_pDataCache->loadRecordProjects();
  CDataCache::RecordProjectMap plans;
  g_pDataCache->getRecordProjectMap(plans);
  int index = 0;
  for (const auto& [id, plan] : plans) {
    // InsertString keeps the given position even in a sorted box, so index stays in step with the
    // list.
    m_cmbPlan.InsertString(index, plan->ProjName);
    m_cmbPlan.SetItemData(index, static_cast<DWORD_PTR>(id));
    ++index;
  }
  // The selection is kept by position, not by plan id. If the last of three plans is deleted, the
  // remembered 2 is no longer below the count of 2, and the first plan is selected.
  m_cmbPlan.SetCurSel(remembered >= 1 && remembered < index ? remembered : 0);
  // SetCurSel sends no selection notice, so the form has to be filled by this call. With no plans
  // the selection stays at -1 and the call returns at once.
  OnPlanSelChange();
  WakeRecordHousekeeping();
}

// Builds the record to save from the controls. ProjID is 0 when no plan is selected or the cache
// no longer has it; a box without a selection gives 0 as well.
void CDeviceRecordDlg::CollectPlan(_RECORD_PROJECT& plan) {
  _RECORD_PROJECT stored;
  plan.ProjID = m_cmbPlan.GetCurSel() >= 0 && g_pDataCache->getRecordProject(stored, SelectedPlanId()) ? stored.ProjID
                                                                                                     : 0;
  plan.proj_id = AppServices().ProjectId();
  plan.AudioOn = IsDlgButtonChecked(IDC_CHK_AUDIO) == BST_CHECKED ? 1 : 0;
  plan.IsEnabled = IsDlgButtonChecked(IDC_CHK_ENABLE) == BST_CHECKED ? 1 : 0;
  const auto data = [](CComboBox& combo) {
    const int selected = combo.GetCurSel();
    return selected >= 0 ? static_cast<int>(combo.GetItemData(selected)) : 0;
  };
  plan.FileLen = data(m_cmbFileLen);
  plan.ProjType = data(m_cmbRule);
  plan.StreamType = data(m_cmbStream);
  GetDlgItemText(IDC_EDIT_DIR1, plan.Dir1);
  GetDlgItemText(IDC_EDIT_DIR2, plan.Dir2);
  GetDlgItemText(IDC_EDIT_DIR3, plan.Dir3);
  m_cmbPlan.GetWindowText(plan.ProjName);
  std::memcpy(plan.schedule, m_timeTable, RECORD_SCHEDULE_BYTES);
  // Encoded from the same table as the bytes copied above, so both forms of the schedule agree.
  plan.ProjTime = EncodeRecordSchedule(m_timeTable);
  plan.devices.clear();
  // Membership is read from the plan tree, not from the cache, so moved cameras count only from
  // this point. Both trees are flat, and going through the root's siblings reaches every entry.
  for (HTREEITEM item = m_treePlan.GetRootItem(); item != nullptr; item = m_treePlan.GetNextSiblingItem(item)) {
    const auto id = static_cast<int64_t>(m_treePlan.GetItemData(item));
    plan.devices[id] = id;
  }
}

// A refusal or a plan that is not stored returns before the reload, so the user's input stays for
// another try.
void CDeviceRecordDlg::Save(int operation) {
  _RECORD_PROJECT plan;
  CollectPlan(plan);
  const int result = SaveRecordPlan(plan, operation);
  if (result == kRecordPlanNoRight || result == kRecordPlanBeyond) {
    ShowPlanRefusal(result);
    return;
  }
  if (result == kRecordPlanNotStored) {
    ::MessageBox(GetSafeHwnd(), GetText("DEVRECORD_SELECT_PLAN_FIRST", L"请先选择一个已保存的录像策略"), L"Telvane",
                 MB_OK);
    return;
  }
  // Continues to the reload after the message, so the form shows the stored values again and not
  // the ones that failed.
  if (result == kRecordPlanFailed) {
    ::MessageBox(GetSafeHwnd(), GetText("DEVRECORD_SAVE_FAILED", L"保存录像策略失败,数据库未改变"), L"Telvane",
                 MB_OK);
  }
  ReloadPlans();
}

void CDeviceRecordDlg::ShowPlanRefusal(int result) {
  // Any result other than kRecordPlanNoRight gets the second text, so callers must pass only the
  // two refusal codes.
  const CString text = result == kRecordPlanNoRight
                           ? GetText("ADMIN_TIP_NORIGHT", L"您没有此操作权限")
                           : GetText("DEVRECORD_PLAN_BEYOND", L"该录像策略含有您无权管理的设备，不能删除或分配");
  ::MessageBox(GetSafeHwnd(), text, L"Telvane", MB_OK);
}

void CDeviceRecordDlg::OnAddPlan() { Save(RECORD_PROJECT_INSERT); }
void CDeviceRecordDlg::OnModifyPlan() { Save(RECORD_PROJECT_UPDATE); }

void CDeviceRecordDlg::OnDeletePlan() {
  if (m_cmbPlan.GetCurSel() < 0 || g_pDataCache == nullptr) return;
  _RECORD_PROJECT plan;
  // Deletes the plan as the cache holds it; edits in the form play no part.
  if (!g_pDataCache->getRecordProject(plan, SelectedPlanId())) return;
  const int result = SaveRecordPlan(plan, RECORD_PROJECT_DELETE);
  if (result == kRecordPlanNoRight || result == kRecordPlanBeyond) {
    ShowPlanRefusal(result);
    return;
  }
  if (result == kRecordPlanFailed) {
    ::MessageBox(GetSafeHwnd(), GetText("DEVRECORD_SAVE_FAILED", L"保存录像策略失败,数据库未改变"), L"Telvane",
                 MB_OK);
  }
  ReloadPlans();
}

// Moves the ticked cameras between the trees only; nothing is stored until a save, and showing a
// plan again undoes it. Moved cameras go to the end of the other tree.
void CDeviceRecordDlg::MoveChecked(CTreeCtrl& from, CTreeCtrl& to) {
  HTREEITEM item = from.GetRootItem();
  while (item != nullptr) {
    // Fetched before the entry may be deleted, since a deleted item can no longer lead to its
    // sibling.
    HTREEITEM next = from.GetNextSiblingItem(item);
    if (from.GetCheck(item)) {
      const auto id = static_cast<int64_t>(from.GetItemData(item));
      CString name;
      // The name is looked up again by id. A camera that is not found leaves the first tree
      // without entering the other.
      if (g_pDevDlg != nullptr && g_pDevDlg->FindDeviceName(id, name)) {
        HTREEITEM moved = to.InsertItem(name, TVI_ROOT, TVI_LAST);
        to.SetItemData(moved, static_cast<DWORD_PTR>(id));
      }
      from.DeleteItem(item);
    }
    item = next;
  }
}

void CDeviceRecordDlg::OnAddToPlan() { MoveChecked(m_treeFree, m_treePlan); }
void CDeviceRecordDlg::OnRemoveFromPlan() { MoveChecked(m_treePlan, m_treeFree); }
void CDeviceRecordDlg::OnBrowseDir1() { BrowseDirToItem(IDC_EDIT_DIR1, this); }
void CDeviceRecordDlg::OnBrowseDir2() { BrowseDirToItem(IDC_EDIT_DIR2, this); }
void CDeviceRecordDlg::OnBrowseDir3() { BrowseDirToItem(IDC_EDIT_DIR3, this); }
