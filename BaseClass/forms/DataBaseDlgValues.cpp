// The value side of a generated form: record values into the controls, the controls' values back with their
// checks, SQL statements from the values, and the events of generated controls.
#include <cstdio>
#include <cstdlib>

#include "BaseClass/PngButton.h"
#include "core/Globals.h"
#include "BaseClass/SkinCheckBox.h"
#include "core/TextConvert.h"
#include "BaseClass/forms/DataBaseDlg.h"
#include "BaseClass/forms/FormSql.h"
#include "mysql/XMysql.h"
#include "platform/ui/combobox.h"
#include "platform/ui/datetime.h"
#include "platform/ui/edit.h"
#include "platform/ui/filedialog.h"
#include "platform/ui/slider.h"

namespace {

// Picture k uses slot (k - 1) * 2 for its button and the next slot for its path edit, so four
// pictures need eight slots.
constexpr int kMaxPictures = 4;

// A missing control reads as empty text, so callers need no null check.
CString WindowText(CWnd* control) {
  CString text;
  if (control != nullptr) control->GetWindowText(text);
  return text;
}

void SetText(CWnd* control, const CString& text) {
  if (control != nullptr) control->SetWindowText(text);
}

// The entry value of the combo's selection; entry 0's value without a selection or without a value for it.
CString SelectedValue(const _FORM_FIELD* field) {
  const auto* combo = static_cast<const CComboBox*>(field->ctrls[0]);
  const int selected = combo != nullptr ? combo->GetCurSel() : -1;
  // The combo's index is matched to the position in itemValues, not to its key, so the combo has
  // to list its entries in key order. Index -1 matches no position and falls through to the first
  // entry.
  int index = 0;
  for (const auto& value : field->itemValues) {
    if (index++ == selected) return value.second;
  }
  return field->itemValues.empty() ? CString() : field->itemValues.begin()->second;
}

// A value the list does not hold leaves the combo without a selection: collecting then keeps the record's value.
void SelectByValue(_FORM_FIELD* field, const CString& value) {
  auto* combo = static_cast<CComboBox*>(field->ctrls[0]);
  if (combo == nullptr) return;
  // Counts positions the same way as SelectedValue; the two must stay in step.
  int index = 0;
  for (const auto& entry : field->itemValues) {
    if (entry.second == value) {
      combo->SetCurSel(index);
      return;
    }
    ++index;
  }
  combo->SetCurSel(-1);
}

// A picker with DTS_SHOWNONE has a check box with which the user can leave the date unset.
bool AllowsNoDate(const CWnd* picker) { return picker != nullptr && (picker->GetStyle() & DTS_SHOWNONE) != 0; }

// Parts that the text did not supply still hold FillDate's start values and are refused here, so
// the picker keeps its present value. For "2024-05" in the date format the day stays 0 and nothing
// is set.
void SetPicker(CWnd* picker, int y, int mo, int d, int h, int mi, int s) {
  if (picker == nullptr || y <= 1700 || mo <= 0 || d <= 0 || h < 0 || mi < 0 || s < 0) return;
  const COleDateTime time(y, mo, d, h, mi, s);
  // Rejects dates that pass the range test but do not exist, such as 30 February.
  if (time.GetStatus() == COleDateTime::valid) static_cast<CDateTimeCtrl*>(picker)->SetTime(time);
}

void FillDate(_FORM_FIELD* field, const std::string& text) {
  // The start values are out of range on purpose: 0 for the date parts and -1 for the time parts,
  // since 0 is a real hour, minute or second.
  int y = 0, mo = 0, d = 0, h = -1, mi = -1, s = -1;
  const std::string& format = field->format;
  if (format == "datetime") {
    std::sscanf(text.c_str(), "%04d-%02d-%02d %02d:%02d:%02d", &y, &mo, &d, &h, &mi, &s);
  } else if (format == "date") {
    std::sscanf(text.c_str(), "%04d-%02d-%02d", &y, &mo, &d);
    // The format has no time, and the -1 left in these parts would make SetPicker refuse the date.
    h = mi = s = 0;
  } else if (format == "time") {
    // A time alone has no date, but SetPicker requires one after the year 1700, so a fixed day is
    // filled in; CollectDate leaves it out again.
    y = 2015, mo = 1, d = 1;
    std::sscanf(text.c_str(), "%02d:%02d:%02d", &h, &mi, &s);
  } else if (format == "shorttime") {
    static_cast<CDateTimeCtrl*>(field->ctrls[0])->SetFormat(L"HH:mm");
    y = 2015, mo = 1, d = 1, s = 0;
    std::sscanf(text.c_str(), "%02d:%02d", &h, &mi);
  } else {
    return;
  }
  // An empty or unreadable value in a picker that may hold no date shows as no date, so it is saved empty again.
  if (text.empty() && AllowsNoDate(field->ctrls[0])) {
    // A null SYSTEMTIME sets the picker to "no date"; the cast chooses that overload.
    static_cast<CDateTimeCtrl*>(field->ctrls[0])->SetTime(static_cast<const SYSTEMTIME*>(nullptr));
    return;
  }
  SetPicker(field->ctrls[0], y, mo, d, h, mi, s);
}

CString CollectDate(const _FORM_FIELD* field) {
  SYSTEMTIME time{};
  const bool valid = field->ctrls[0] != nullptr &&
                     static_cast<CDateTimeCtrl*>(field->ctrls[0])->GetTime(&time) == GDT_VALID;
  // The counterpart of the empty case in FillDate: an unset picker gives an empty value back.
  if (!valid && AllowsNoDate(field->ctrls[0])) return CString();
  const int y = valid ? time.wYear : -1, mo = valid ? time.wMonth : -1, d = valid ? time.wDay : -1;
  const int h = valid ? time.wHour : -1, mi = valid ? time.wMinute : -1, s = valid ? time.wSecond : -1;
  CString text;
  const std::string& format = field->format;
  if (format == "datetime") {
    text.Format(L"%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
  } else if (format == "shorttime") {
    text.Format(L"%02d:%02d", h, mi);
  } else if (format == "time") {
    text.Format(L"%02d:%02d:%02d", h, mi, s);
  } else {
    // Any format not named above is written as a plain date.
    text.Format(L"%04d-%02d-%02d", y, mo, d);
  }
  return text;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Filling.

int CDataBaseDlg::FillValues(const FormValueMap& record) {
  // Record entries without a field are ignored, and fields the record does not mention keep their
  // content. The record is not stored in m_mapRecord, on which CollectValues relies for some
  // types.
  for (const auto& entry : record) {
    _FORM_FIELD* field = FindField(entry.first.c_str());
    if (field == nullptr) continue;
    const CString value = ToWide(entry.second.c_str());
    const std::string& type = field->type;
    CWnd* main = field->ctrls[0];
    if (type == "checkbox") {
      if (auto* box = dynamic_cast<CSkinCheckBox*>(main)) {
        // Everything except "0" counts as checked, an empty value included.
        const int check = value == L"0" ? 0 : 1;
        if (box->GetCheck() != check) {
          box->SetCheck(check);
          box->Invalidate();
        }
      }
    } else if (type == "checkboxlist") {
      std::map<int, CString> parts;
      SplitText(value, L",", parts);
      // Box numbers start at 1 and slots at 0. Each box is set on or off, so the old state does
      // not survive: with box values a, b and c, the value "a,c" checks the first and third and
      // clears the second.
      for (int number = 1; number <= kFormFieldCtrls; ++number) {
        auto* box = dynamic_cast<CSkinCheckBox*>(field->ctrls[number - 1]);
        if (box == nullptr) continue;
        bool on = false;
        const auto boxValue = field->itemTexts.find(number);
        for (const auto& part : parts) on = on || (boxValue != field->itemTexts.end() && part.second == boxValue->second);
        box->SetCheck(on ? 1 : 0);
        box->Invalidate();
      }
    } else if (type == "switch") {
      if (auto* button = dynamic_cast<CButton*>(main)) button->SetCheck(value == L"0" ? 0 : 1);
    } else if (type == "itemlist" || type == "selectlist") {
      SelectByValue(field, value);
    } else if (type == "date") {
      FillDate(field, CStringToUtf8(value));
    } else if (field->format == "int") {
      CString text;
      // Reads the leading number only: "12abc" shows as 12, and an empty value as 0.
      text.Format(L"%d", static_cast<int>(std::wcstol(value.GetString(), nullptr, 10)));
      SetText(main, text);
    } else if (type == "image") {
      // The path edit holds the value that CollectValues reads back; the button only shows the
      // picture.
      SetText(field->ctrls[1], value);
      ShowPicture(main, value);
    } else if (type == "imagelist") {
      // Filled from name1..name4 below, whether or not the record also holds the field's own name.
    } else if (field->format == "text" || type == "text" || type == "textarea" || type == "string" ||
               type == "password" || type == "showtext") {
      SetText(main, value);
    } else if (type == "int" || type == "intrang") {
      // Moves the slider and writes its value edit together, so both show the same position.
      SetSliderText(field->ctrls[0], field->ctrls[1], static_cast<int>(std::wcstol(value.GetString(), nullptr, 10)));
    } else if (type == "help") {
      SetText(field->label, value);
    }
  }
  // A record row holds the pictures of an "imagelist" field as name1..name4 (Face1 to Face4 for Face).
  for (const auto& entry : m_mapFieldsByName) {
    _FORM_FIELD* field = entry.second;
    if (field->type != "imagelist") continue;
    for (int k = 1; k <= kMaxPictures; ++k) {
      const auto found = record.find(field->name + std::to_string(k));
      if (found == record.end() || field->ctrls[(k - 1) * 2] == nullptr) continue;
      const CString path = ToWide(found->second.c_str());
      SetText(field->ctrls[(k - 1) * 2 + 1], path);
      ShowPicture(field->ctrls[(k - 1) * 2], path);
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Collecting and checking.

CString CDataBaseDlg::CheckValue(const _FORM_FIELD* field, const CString& text) {
  if (field == nullptr) return CString();
  return CheckFormText(field->format, field->minValue, field->maxValue, field->caption, text, m_pLang);
}

// Fields are visited in name order, and the first failed check ends the run with -1. The map then
// holds just the values gathered before that field, so a caller must not use it. The count is of
// stored values, not fields: an image list adds one for each path edit.
int CDataBaseDlg::CollectValues(FormValueMap& values, CString& error) {
  values.clear();
  int count = 0;
  for (const auto& entry : m_mapFieldsByName) {
    const _FORM_FIELD* field = entry.second;
    const std::string& type = field->type;
    CString text;
    if (type == "itemlist" || type == "selectlist" || type == "enum" || type == "bool") {
      const auto* combo = static_cast<const CComboBox*>(field->ctrls[0]);
      const auto own = m_mapRecord.find(field->name);
      // SelectByValue leaves no selection for an unknown value. Without this branch SelectedValue
      // would return the first entry and silently change the record on saving. The first entry is
      // used only if the record has no such value either.
      if (combo != nullptr && combo->GetCurSel() < 0 && own != m_mapRecord.end()) {
        values[field->name] = own->second;  // a value the list does not offer stays as the record holds it
        ++count;
        continue;
      }
      text = SelectedValue(field);
    } else if (type == "text" || type == "textarea" || type == "password" || type == "string" || type == "image") {
      // For an image the text is in the path edit beside the button.
      text = WindowText(type == "image" ? field->ctrls[1] : field->ctrls[0]);
      error = CheckValue(field, text);
      if (!error.IsEmpty()) return -1;
    } else if (type == "imagelist") {
      // Stored under the numbered names that FillValues reads, never under the field's own name.
      for (int k = 1; k <= kMaxPictures; ++k) {
        CWnd* pathEdit = field->ctrls[(k - 1) * 2 + 1];
        if (pathEdit == nullptr) continue;
        const CString path = WindowText(pathEdit);
        error = CheckValue(field, path);
        if (!error.IsEmpty()) return -1;
        values[field->name + std::to_string(k)] = CStringToUtf8(path);
        ++count;
      }
      continue;
    } else if (type == "xywh" || type == "XYWH") {
      // The four edits are joined by slashes, as in "10/20/300/40". One empty edit is enough to
      // turn the whole value into "delete".
      bool anyEmpty = false;
      for (int i = 0; i < 4; ++i) {
        const CString part = WindowText(field->ctrls[i * 2 + 1]);
        anyEmpty = anyEmpty || part.IsEmpty();
        text += (i > 0 ? L"/" : L"") + part;
      }
      if (anyEmpty || text.GetLength() <= 4) text = L"delete";
    } else if (type == "int" || type == "intrang") {
      // Takes the slider's raw position, not the scaled text that SetSliderText shows: with mutVal
      // 100 and position 25 the user sees 2.5 and 25 is stored.
      text.Format(L"%d", field->ctrls[0] != nullptr ? static_cast<CSliderCtrl*>(field->ctrls[0])->GetPos() : 0);
    } else if (type == "date") {
      text = CollectDate(field);
    } else if (type == "checkbox") {
      const auto* box = dynamic_cast<const CSkinCheckBox*>(field->ctrls[0]);
      text = box != nullptr && box->GetCheck() != 0 ? L"1" : L"0";
    } else if (type == "checkboxlist") {
      // The values are joined in box order, whatever order the record had them in.
      for (int number = 1; number <= kFormFieldCtrls; ++number) {
        const auto* box = dynamic_cast<const CSkinCheckBox*>(field->ctrls[number - 1]);
        const auto boxValue = field->itemTexts.find(number);
        if (box == nullptr || box->GetCheck() == 0 || boxValue == field->itemTexts.end()) continue;
        if (!text.IsEmpty()) text += L",";
        text += boxValue->second;
      }
    } else if (type == "switch") {
      const auto* button = dynamic_cast<const CButton*>(field->ctrls[0]);
      text = button != nullptr && button->GetCheck() != 0 ? L"1" : L"0";
    } else if (type == "showtext") {
      // A display field is not read from its control; the record's value is passed through, or an
      // empty one when the record has none.
      const auto own = m_mapRecord.find(field->name);
      values[field->name] = own != m_mapRecord.end() ? own->second : std::string();
      ++count;
      continue;
    } else if (type == "help") {
      continue;
    }
    // Types without a branch above also arrive here and are stored with an empty value.
    values[field->name] = CStringToUtf8(text);
    ++count;
  }
  return count;
}

// Returns -1 and changes nothing unless both windows exist.
int CDataBaseDlg::SetSliderText(CWnd* slider, CWnd* valueEdit, int position) {
  if (slider == nullptr || valueEdit == nullptr || !::IsWindow(slider->GetSafeHwnd()) ||
      !::IsWindow(valueEdit->GetSafeHwnd())) {
    return -1;
  }
  auto* sliderCtrl = static_cast<CSliderCtrl*>(slider);
  // The slider limits a position to its range, so it is read back before the text is made: 300 on
  // a slider ending at 255 shows 255.
  if (sliderCtrl->GetPos() != position) {
    sliderCtrl->SetPos(position);
    position = sliderCtrl->GetPos();
  }
  // Expects the edit's user data to hold its field, or 0 for none. The field must live as long as
  // the edit, since it is read on each call.
  const auto* field = reinterpret_cast<const _FORM_FIELD*>(::GetWindowLongPtr(valueEdit->GetSafeHwnd(), GWLP_USERDATA));
  CString text;
  // The factor is mutVal / 1000, so 1000 means no scaling and is shown as a whole number. With
  // mutVal 10, position 150 shows as 1.50; with 100, position 25 shows as 2.5.
  if (field != nullptr && field->mutVal > 0 && field->mutVal != 1000) {
    const double scaled = static_cast<double>(position) * field->mutVal / 1000.0;
    text.Format(field->mutVal == 10 ? L"%0.2f" : field->mutVal == 100 ? L"%0.1f" : L"%0.3f", scaled);
  } else {
    text.Format(L"%d", position);
  }
  valueEdit->SetWindowText(text);
  return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Statements.

namespace {

// The values a statement is built from: those of the last save, or freshly collected ones.
bool TakeValues(CDataBaseDlg* form, FormValueMap& values, CString& error) {
  // After a save the stored values are used without reading or checking the controls again, so
  // later edits do not enter the statement while m_bSaved is set.
  if (form->m_bSaved != 0) {
    values = form->m_mapValues;
    return true;
  }
  return form->CollectValues(values, error) >= 0;
}

}  // namespace

// Returns -1 with the check's message in error, and sql untouched, when the values cannot be
// collected. Escaping goes through the virtual EscapeValue, so a derived form can supply its own.
int CDataBaseDlg::BuildCallSql(const char* procedure, const char* names, std::string& sql, CString& error) {
  FormValueMap values;
  if (!TakeValues(this, values, error)) return -1;
  return BuildCallStatement(procedure != nullptr ? procedure : "", names != nullptr ? names : "", values,
                            [this](const std::string& v) { return EscapeValue(v); }, sql, error, m_pLang);
}

int CDataBaseDlg::BuildInsertSql(const char* table, std::string& sql, CString& error) {
  FormValueMap values;
  if (!TakeValues(this, values, error)) return -1;
  return BuildInsertStatement(table != nullptr ? table : "", values,
                              [this](const std::string& v) { return EscapeValue(v); }, sql, error, m_pLang);
}

// Besides the new values, the statement builder receives the key names and m_mapRecord.
int CDataBaseDlg::BuildUpdateSql(const char* table, std::string& sql, const std::vector<std::string>& keys,
                                 CString& error) {
  FormValueMap values;
  if (!TakeValues(this, values, error)) return -1;
  return BuildUpdateStatement(table != nullptr ? table : "", keys, values, m_mapRecord,
                              [this](const std::string& v) { return EscapeValue(v); }, sql, error, m_pLang);
}

// ---------------------------------------------------------------------------------------------------------------
// Events of generated controls.

namespace {

// The path edit paired with a picture button of the field (the slot after the button's).
CWnd* PathEditOf(_FORM_FIELD* field, int buttonId) {
  // Only even slots hold buttons; the bound keeps the slot after the button inside the array.
  for (int slot = 0; slot + 1 < kFormFieldCtrls; slot += 2) {
    if (field->ctrls[slot] != nullptr && field->ctrls[slot]->GetDlgCtrlID() == buttonId) return field->ctrls[slot + 1];
  }
  return nullptr;
}

}  // namespace

// Looks the id up as a command, then as a picture, then as any other field, and stops at the first
// match. A command id therefore never opens the file dialog, even without a click callback.
int CDataBaseDlg::OnCtrlClick(int ctrlId) {
  const auto command = m_mapCmdFields.find(ctrlId);
  if (command != m_mapCmdFields.end()) {
    if (m_pfnClick != nullptr) m_pfnClick(this, ctrlId, command->second, m_pClickCtx);
    return 0;
  }
  const auto picture = m_mapPictureFields.find(ctrlId);
  if (picture != m_mapPictureFields.end()) {
    // A picture callback replaces the built-in file dialog completely; it then has to update the
    // path edit and the picture itself.
    if (m_pfnPicture != nullptr) {
      m_pfnPicture(this, ctrlId, picture->second, m_pPictureCtx);
      return 0;
    }
    CFileDialog dialog(TRUE, L"*.jpg", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, L"File(*.jpg)|*.jpg||",
                       m_pOwner);
    if (dialog.DoModal() == IDOK) {
      const CString path = dialog.GetPathName();
      // The path edit must be written too, because collecting reads it and not the button.
      // Cancelling the dialog leaves both as they were.
      SetText(PathEditOf(picture->second, ctrlId), path);
      ShowPicture(m_pOwner->GetDlgItem(ctrlId), path);
    }
    return 0;
  }
  const auto other = m_mapFieldsById.find(ctrlId);
  if (other != m_mapFieldsById.end() && m_pfnClick != nullptr) m_pfnClick(this, ctrlId, other->second, m_pClickCtx);
  return 0;
}

// Without a callback a right click clears the picture. A callback gets the same arguments as for a
// left click and cannot tell the two apart from them.
int CDataBaseDlg::OnCtrlRButtonDown(int ctrlId) {
  const auto picture = m_mapPictureFields.find(ctrlId);
  if (picture == m_mapPictureFields.end()) return 0;
  if (m_pfnPicture != nullptr) {
    m_pfnPicture(this, ctrlId, picture->second, m_pPictureCtx);
    return 0;
  }
  SetText(PathEditOf(picture->second, ctrlId), L"");
  // The empty path brings back the default picture.
  ShowPicture(m_pOwner->GetDlgItem(ctrlId), L"");
  return 0;
}

// Tries the fields by id first and the command fields second; without a field or a callback
// nothing happens.
int CDataBaseDlg::OnFillList(int ctrlId) {
  _FORM_FIELD* field = nullptr;
  if (const auto byId = m_mapFieldsById.find(ctrlId); byId != m_mapFieldsById.end()) {
    field = byId->second;
  } else if (const auto command = m_mapCmdFields.find(ctrlId); command != m_mapCmdFields.end()) {
    field = command->second;
  }
  if (field != nullptr && m_pfnListFill != nullptr) m_pfnListFill(this, ctrlId, field, m_pListFillCtx);
  return 0;
}

// Changes only what the button shows. A path that cannot be loaded displays the default picture
// from the skin directory, but stays in the path edit and is still collected. A control that is
// null or not a CPngButton is ignored.
int CDataBaseDlg::ShowPicture(CWnd* button, const CString& path) {
  auto* picture = dynamic_cast<CPngButton*>(button);
  if (picture == nullptr) return 0;
  if (path.IsEmpty() || picture->LoadImage(path, CPngButton::kModeStretch) != 0) {
    picture->LoadImage(g_strSkinDir + L"head.png", CPngButton::kModeStretch);
  }
  picture->Invalidate();
  return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Rows and maps.

int CDataBaseDlg::RowToMap(const XMysqlRecord& row, RowFieldMap& map) {
  // The old content of the map is dropped; if a field name occurs twice, the last value wins.
  map.clear();
  for (const auto& field : row.m_Fields) map[field.first] = field.second;
  return 0;
}

// Names are converted as well as values, so the result can be looked up with the UTF-8 field names
// that FillValues uses.
int CDataBaseDlg::RowToUtf8Map(const XMysqlRecord& row, FormValueMap& map) {
  map.clear();
  for (const auto& field : row.m_Fields) map[WstringToUtf8(field.first)] = WstringToUtf8(field.second);
  return 0;
}

// The reverse of RowToUtf8Map; the row is emptied first, so it ends up with the map's fields
// alone.
int CDataBaseDlg::Utf8MapToRow(const FormValueMap& map, XMysqlRecord& row) {
  row.Clear();
  for (const auto& entry : map) row.AddField(Utf8ToWstring(entry.first), Utf8ToWstring(entry.second));
  return 0;
}
