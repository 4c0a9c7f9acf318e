// The filter fills and form lists shared by the record pages: device, department and room combos of the filter
// bars, the user-id filter, the text of a date-time picker, and the rule and department lists of their forms.
#include <cwchar>

#include "BaseClass/AttendRecordBaseDlg.h"
#include "BaseClass/RecordQueries.h"
#include "core/TextConvert.h"
#include "platform/ui/combobox.h"
#include "platform/ui/datetime.h"
#include "platform/win/sync.h"

namespace {

constexpr int kUserIdEditId = 804;
// Item data of the "all" entry. Cast back to a signed 64-bit id it reads as -1, so no row may use
// that id when entries are matched by data.
constexpr DWORD_PTR kAllEntryData = static_cast<DWORD_PTR>(-1);

// An index of -1 means nothing was selected. The data then still equals that of the "all" entry,
// so Restore tests the index before it looks at the data.
struct ComboSelection {
  int index = -1;
  DWORD_PTR data = kAllEntryData;
};

// Has to run before ResetContent, which drops both the selection and the item data read here.
ComboSelection Remember(CComboBox* combo) {
  ComboSelection selection;
  selection.index = combo->GetCurSel();
  if (selection.index >= 0) selection.data = combo->GetItemData(selection.index);
  return selection;
}

// The entry with the remembered item data (when matched by data), else the remembered position, the last entry
// when that is gone, or the first when nothing was selected.
void Restore(CComboBox* combo, const ComboSelection& before, bool byData) {
  const int count = combo->GetCount();
  // An empty combo has nothing to select, and the clamping below would work out position -1.
  if (count == 0) return;
  // Matching by data follows an entry that changed its place: id 7 remembered at position 3 and
  // now found at 2 selects 2. The first match wins if two entries carry the same data.
  if (byData && before.index >= 0) {
    for (int i = 0; i < count; ++i) {
      if (combo->GetItemData(i) == before.data) {
        combo->SetCurSel(i);
        return;
      }
    }
  }
  if (before.index < 0) {
    combo->SetCurSel(0);
  } else {
    // With four entries, a remembered position 2 stays 2 and a remembered 5 becomes 3.
    combo->SetCurSel(before.index < count ? before.index : count - 1);
  }
}

DWORD_PTR IdData(int64_t id) { return static_cast<DWORD_PTR>(id); }

}  // namespace

// Holds the connection's lock for the whole query and releases it on return. Without a database,
// rows and count stay as the caller passed them, so the fills here, which pass empty lists, see no
// rows.
void CAttendRecordBaseDlg::SelectShared(const char* sql, XMysqlRecordList& rows, int64_t& count) {
  if (m_sources.db == nullptr) return;
  win::CritSecLock lock(m_sources.db->GetLock());
  m_sources.db->Select_SQL_V1(sql, rows, count);
}

// An empty edit gives -1 for "no filter". Parsing stops at the first character that is not a
// digit, so "12ab" gives 12 and "ab" gives 0, which is a different answer from the empty case.
int64_t CAttendRecordBaseDlg::GetUserIdFilter() {
  CString text;
  GetDlgItemText(kUserIdEditId, text);
  if (text.IsEmpty()) return -1;
  return std::wcstoll(text.GetString(), nullptr, 10);
}

// Returns the position of the entry added last, or -1 if there was none. Item data is set at the
// position AddString reports, so id and name stay paired even if the combo sorts its entries.
int CAttendRecordBaseDlg::FillDeviceCombo(CComboBox* combo, BOOL withAll) {
  if (combo == nullptr) return -1;
  std::vector<std::pair<int64_t, CString>> devices;
  if (m_sources.devices) m_sources.devices(devices);
  const ComboSelection before = Remember(combo);
  combo->ResetContent();
  int last = -1;
  if (withAll) {
    last = combo->InsertString(0, GetText("GOLD_ALL_RECORD_ITEM", L"--所有--"));
    combo->SetItemData(last, kAllEntryData);
  }
  for (const auto& [id, name] : devices) {
    last = combo->AddString(name);
    combo->SetItemData(last, IdData(id));
  }
  Restore(combo, before, true);
  return last;
}

// Position 0, no selection and a combo without a window all give 0, meaning no device filter. This
// relies on the combo having been filled with the "all" entry in front.
int64_t CAttendRecordBaseDlg::DeviceFilter(CComboBox& combo) {
  const int index = combo.GetSafeHwnd() != nullptr ? combo.GetCurSel() : -1;
  return index > 0 ? static_cast<int64_t>(combo.GetItemData(index)) : 0;
}

CameraScope CAttendRecordBaseDlg::Cameras() const { return m_sources.cameras ? m_sources.cameras() : CameraScope(); }

// Fills the combo and, in the same pass, the maps that lead from department id to its row and from
// name to id. If two departments share a name, the later row's id stays in the name map. The
// result counts the "all" entry, so a query without rows gives 1, and a null combo gives 0.
int CAttendRecordBaseDlg::FillDepartCombo(CComboBox* combo) {
  if (combo == nullptr) return 0;
  XMysqlRecordList rows;
  int64_t count = 0;
  SelectShared(kDepartRowsQuery, rows, count);
  const ComboSelection before = Remember(combo);
  combo->ResetContent();
  combo->InsertString(0, GetText("GOLD_ALL_RECORD_ITEM", L"--所有--"));
  combo->SetItemData(0, kAllEntryData);
  m_mapDepartRows.clear();
  // Rows start behind the "all" entry. InsertString keeps the order of the query, where AddString
  // could sort.
  int position = 1;
  for (const XMysqlRecord& row : rows) {
    const int64_t id = std::wcstoll(row.GetValue(L"DeptID").c_str(), nullptr, 10);
    const std::wstring name = row.GetValue(L"DeptName");
    combo->InsertString(position, name.c_str());
    combo->SetItemData(position, IdData(id));
    ++position;
    CDataBaseDlg::RowToMap(row, m_mapDepartRows[id]);
    m_mapDepartIds[WstringToUtf8(name)] = id;
  }
  Restore(combo, before, true);
  return combo->GetCount();
}

int CAttendRecordBaseDlg::FillRoomCombo(CComboBox* combo, BOOL withAll) {
  if (combo == nullptr) return 0;
  XMysqlRecordList rows;
  int64_t count = 0;
  SelectShared(kRoomRowsQuery, rows, count);
  const ComboSelection before = Remember(combo);
  combo->ResetContent();
  int position = 0;
  if (withAll) {
    combo->InsertString(position, GetText("GOLD_ALL_RECORD_ITEM", L"--所有--"));
    combo->SetItemData(position++, kAllEntryData);
  }
  for (const XMysqlRecord& row : rows) {
    combo->InsertString(position, row.GetValue(L"RoomName").c_str());
    combo->SetItemData(position++, IdData(std::wcstoll(row.GetValue(L"RoomID").c_str(), nullptr, 10)));
  }
  // The selection comes back by position here, not by room id.
  Restore(combo, before, false);
  return 0;
}

// A null picker or one without a valid date gives "0000-00-00 -1:-1:-1", a text no real time can
// produce. A valid time is padded with zeros, as in "2024-03-05 08:07:09".
CString CAttendRecordBaseDlg::GetDateTimeText(CDateTimeCtrl* picker) {
  SYSTEMTIME time{};
  CString text;
  if (picker == nullptr || picker->GetTime(&time) != GDT_VALID) {
    text.Format(L"%04d-%02d-%02d %02d:%02d:%02d", 0, 0, 0, -1, -1, -1);
    return text;
  }
  text.Format(L"%04d-%02d-%02d %02d:%02d:%02d", time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute,
              time.wSecond);
  return text;
}

// ---------------------------------------------------------------------------------------------------------------
// Form lists.

int CAttendRecordBaseDlg::OnFormListField(CDataBaseDlg* form, int ctrlId, _FORM_FIELD* field) {
  if (field == nullptr || (field->type != "itemlist" && field->type != "selectlist")) return 0;
  // Copied before any fill, because FillComboFromQuery clears itemTexts. The count test keeps the
  // index operator from adding an empty entry 0.
  const CString firstText = field->itemTexts.count(0) != 0 ? field->itemTexts[0] : CString();
  if (field->name == "RuleID") {
    const char* sql = kRuleNamesQuery;
    // The field's value on entry decides which leading entry the list gets. For "-20000" that
    // entry still carries "-10000", so unless a row has the value "-20000" the search finds no
    // match and position 0 is selected.
    if (field->value == L"-10000" || field->value == L"-20000") {
      FillComboFromQuery(sql, form, ctrlId, field, firstText, L"-10000");
    } else if (field->value == L"-1") {
      FillComboFromQuery(sql, form, ctrlId, field, firstText, L"-1");
    } else {
      // Empty text and value suppress the leading entry, so the list starts with the first row.
      FillComboFromQuery(sql, form, ctrlId, field, CString(), CString());
    }
    auto* combo = dynamic_cast<CComboBox*>(field->ctrls[0]);
    if (field->value == L"-20000" && combo != nullptr) {
      // Keys run from 0 without gaps after a fill, so the size is the next free one: a leading
      // entry and five rows use 0 to 5, and this one becomes 6. The key equals the combo position
      // only while the combo keeps insertion order.
      const int index = static_cast<int>(field->itemValues.size());
      const CString noRule = GetText("ATTEND_RULE_NO_RULE", L"不考勤");
      field->itemValues[index] = L"-1";
      field->itemTexts[index] = noRule;
      combo->AddString(noRule);
    }
  } else if (field->name == "DeptID") {
    const char* sql = attend::kDepartListQuery;
    if (field->value == L"-10000") {
      FillComboFromQuery(sql, form, ctrlId, field, firstText, L"-10000");
    } else {
      FillComboFromQuery(sql, form, ctrlId, field, CString(), CString());
    }
  }
  return 0;
}

// Fills the combo and the field's two maps in step, keyed by position, so a selected position
// leads back to its value. The first column is the value and the second the text; a missing column
// counts as empty.
int CAttendRecordBaseDlg::FillComboFromQuery(const char* sql, CDataBaseDlg*, int, _FORM_FIELD* field,
                                             const CString& firstText, const CString& firstValue) {
  if (field == nullptr) return 0;
  XMysqlRecordList rows;
  int64_t count = 0;
  SelectShared(sql, rows, count);
  auto* combo = dynamic_cast<CComboBox*>(field->ctrls[0]);
  // Leaves before anything is cleared, so without rows the combo and the field's lists keep their
  // former content.
  if (rows.empty() || combo == nullptr) return 0;
  combo->ResetContent();
  field->itemValues.clear();
  field->itemTexts.clear();
  int index = 0;
  if (!firstText.IsEmpty() && !firstValue.IsEmpty()) {
    field->itemValues[index] = firstValue;
    field->itemTexts[index++] = firstText;
    combo->AddString(firstText);
  }
  for (const XMysqlRecord& row : rows) {
    const CString value = row.m_Fields.size() > 0 ? CString(row.m_Fields[0].second.c_str()) : CString();
    const CString text = row.m_Fields.size() > 1 ? CString(row.m_Fields[1].second.c_str()) : CString();
    field->itemValues[index] = value;
    field->itemTexts[index++] = text;
    combo->AddString(text);
  }
  // Position 0 is used when no value equals the field's; among equal values the lowest position
  // wins.
  int selected = 0;
  for (const auto& entry : field->itemValues) {
    if (entry.second == field->value) {
      selected = entry.first;
      break;
    }
  }
  combo->SetCurSel(selected);
  return 0;
}
