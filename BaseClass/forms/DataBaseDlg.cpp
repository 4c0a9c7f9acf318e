/*
 * Builds a form at run time from an XML or JSON description: each entry becomes a field record
 * plus the windows that show it. Text is tried as XML first and handed to the JSON path when that
 * fails; both paths create the controls out of view and finish with the layout. Records are owned
 * by the map of names and windows by the control list, while the other maps only point to them,
 * keyed by control id or window handle. A name that comes again reuses its record, and a field
 * that already has a control id is updated rather than built twice. ClearForm releases everything
 * and must run before an unrelated form is built.
 */
#include "BaseClass/forms/DataBaseDlg.h"

#include <json/json.h>
#include <tinyxml.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/Lang.h"
#include "core/Globals.h"
#include "BaseClass/PngButton.h"
#include "core/SqlEscape.h"
#include "BaseClass/SkinCheckBox.h"
#include "core/TextConvert.h"
#include "core/WriteLog.h"
#include "platform/ui/combobox.h"
#include "platform/ui/datetime.h"
#include "platform/ui/edit.h"
#include "platform/ui/slider.h"
#include "platform/ui/static.h"

namespace {

// New controls wait above the visible area until the layout places them.
const RECT kHiddenRect = {0, -400, 100, -375};
// A form's controls never pass the id range the host routes: a form that starts this close to its end
// starts again from the first id (the earlier controls are gone by then).
constexpr int kIdHeadroom = 1000;
// Each picture takes two ctrls slots, the button and its path edit, so four pictures fill slots 0
// to 7.
constexpr int kMaxPictures = 4;

// A missing attribute reads as empty text, so callers can compare and parse without a null test.
// The pointer belongs to the element.
const char* Attr(const TiXmlElement* element, const char* name) {
  const char* value = element->Attribute(name);
  return value != nullptr ? value : "";
}

// Decimal, read as far as the digits go; 0 when the text does not start with a number.
int IntAttr(const TiXmlElement* element, const char* name) {
  return static_cast<int>(std::strtol(Attr(element, name), nullptr, 10));
}

CString Wide(const std::string& utf8) { return Utf8ToCString(utf8.c_str()); }

// Needs all six numbers. A year up to 1971 counts as no date, and SetDateTime returns non-zero for
// an impossible one such as 30 February, so that fails too.
bool ReadFullDate(const char* text, COleDateTime& out) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  if (std::sscanf(text, "%04d-%02d-%02d %02d:%02d:%02d", &y, &mo, &d, &h, &mi, &s) != 6 || y <= 1971) return false;
  return out.SetDateTime(y, mo, d, h, mi, s) == 0;
}

// Looser than ReadFullDate: the date alone is enough and absent time parts stay 0, so "2024-05-01"
// means midnight of that day.
bool ReadStartDate(const char* text, COleDateTime& out) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  if (std::sscanf(text, "%04d-%02d-%02d %02d:%02d:%02d", &y, &mo, &d, &h, &mi, &s) < 3 || y <= 1971) return false;
  return out.SetDateTime(y, mo, d, h, mi, s) == 0;
}

const wchar_t* DisplayFormat(const std::string& format) {
  if (format == "date") return L"yyyy-MM-dd";
  if (format == "time") return L"HH:mm:ss";
  if (format == "shorttime") return L"HH:mm";
  // An empty or unknown format falls through to the full date and time.
  return L"yyyy-MM-dd HH:mm:ss";
}

// Turns a value of whatever kind into text. Null gives an empty string, true gives "true", and
// numbers give their digits. Arrays and objects are written as compact JSON, because asString
// would throw on them.
std::string JsonText(const Json::Value& value) {
  if (value.isString()) return value.asString();
  if (value.isNull()) return std::string();
  if (value.isConvertibleTo(Json::stringValue)) return value.asString();
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, value);
}

// A string is parsed even when it holds no number: "12" gives 12 and "abc" gives 0, not the
// fallback. The fallback serves missing values and kinds such as booleans or arrays.
int JsonInt(const Json::Value& value, int fallback) {
  if (value.isInt()) return value.asInt();
  if (value.isString()) return static_cast<int>(std::strtol(value.asCString(), nullptr, 10));
  return fallback;
}

}  // namespace

// The owner window becomes the parent of every generated control; it is not owned here.
CDataBaseDlg::CDataBaseDlg(CWnd* owner) : m_pOwner(owner) {}

CDataBaseDlg::~CDataBaseDlg() { ClearForm(); }

CString CDataBaseDlg::Translate(const CString& text) { return text; }

// On the window thread: never a connection opened or a lock waited for here.
// Every connection speaks utf8mb4 without NO_BACKSLASH_ESCAPES, so the connection-free escape gives the text the
// connection would; the window thread never waits for a connection here.
std::string CDataBaseDlg::EscapeValue(const std::string& utf8) { return EscapeSqlBytes(utf8.data(), utf8.size()); }

// ---------------------------------------------------------------------------------------------------------------
// Texts.

CString CDataBaseDlg::GetFieldCaption(const TiXmlElement* element, const char* suffix) {
  const CString caption = Wide(Attr(element, "cn"));
  if (m_pLang == nullptr) return caption;
  // Form "cam" with element "port" looks up "cam_port", and a suffix is appended directly. The
  // description's own caption goes along as the lookup's second argument and is also the result
  // when no language table is set.
  const std::string key = m_strFormName + "_" + element->Value() + (suffix != nullptr ? suffix : "");
  return m_pLang->GetText(key.c_str(), caption);
}

// Has no caption to fall back on: a null or empty key, or no language table, gives empty text.
CString CDataBaseDlg::GetText(const char* key) {
  if (key == nullptr || *key == '\0' || m_pLang == nullptr) return CString();
  return m_pLang->GetText(key, L"");
}

// Pairs values and texts by position, not by key, and stops at the shorter map, so three values
// with two texts leave two texts. The key is built from the value: prefix "cam_sels_mode" and
// value "1" ask for "cam_sels_mode_1". Without a language table the texts stay untouched and the
// result is 0.
int CDataBaseDlg::TranslateItems(const std::string& prefix, const std::map<int, CString>& values,
                                 std::map<int, CString>& texts) {
  if (m_pLang == nullptr) return 0;
  std::map<int, CString> translated;
  auto value = values.begin();
  auto text = texts.begin();
  for (; value != values.end() && text != texts.end(); ++value, ++text) {
    const std::string key = prefix + "_" + CStringToUtf8(value->second);
    translated[text->first] = m_pLang->GetText(key.c_str(), text->second);
  }
  texts.swap(translated);
  return static_cast<int>(texts.size());
}

// m_bUtf8 tells which encoding the bytes are in: UTF-8, or the ANSI code page that CString
// converts from. Null gives empty text.
CString CDataBaseDlg::ToWide(const char* text) {
  if (text == nullptr) return CString();
  if (m_bUtf8 != 0) return Utf8ToCString(text);
  return CString(CStringA(text));
}

// Empty pieces are dropped and the rest numbered from 0 without gaps, but the result counts
// separators plus one: "a,,b" stores a at 0 and b at 1 and returns 3. Use pieces.size() for the
// number stored. Old content of pieces is always cleared.
int CDataBaseDlg::SplitText(const CString& text, const CString& separator, std::map<int, CString>& pieces) {
  pieces.clear();
  if (text.IsEmpty()) return 0;
  if (separator.IsEmpty()) {
    pieces[0] = text;
    return 1;
  }
  int found = 0, start = 0;
  for (;;) {
    const int at = text.Find(separator, start);
    const int end = at < 0 ? text.GetLength() : at;
    if (end > start) pieces[static_cast<int>(pieces.size())] = text.Mid(start, end - start);
    if (at < 0) break;
    ++found;
    start = at + separator.GetLength();
  }
  return found + 1;
}

// Follows the rules of SplitText on bytes: "1##2" split at "#" stores two pieces and returns 3.
int CDataBaseDlg::SplitTextA(const std::string& text, const std::string& separator,
                             std::map<int, std::string>& pieces) {
  pieces.clear();
  if (text.empty()) return 0;
  // find matches an empty separator at start itself, so without this exit the loop would never
  // move on.
  if (separator.empty()) {
    pieces[0] = text;
    return 1;
  }
  int found = 0;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    const size_t end = at == std::string::npos ? text.size() : at;
    if (end > start) pieces[static_cast<int>(pieces.size())] = text.substr(start, end - start);
    if (at == std::string::npos) break;
    ++found;
    start = at + separator.size();
  }
  return found + 1;
}

// ---------------------------------------------------------------------------------------------------------------
// Records and controls.

_FORM_FIELD* CDataBaseDlg::FindField(const char* name) {
  // A null name is looked up as the empty name.
  const auto found = m_mapFieldsByName.find(name != nullptr ? name : "");
  return found != m_mapFieldsByName.end() ? found->second : nullptr;
}

_FORM_FIELD* CDataBaseDlg::FindFieldByCtrl(int ctrlId) {
  // The maps hold only the ids registered while building. Secondary windows, such as a picture's
  // path edit or the edits of an xywh field, are in none of them and are found by the slower scan
  // over every field's ctrls.
  for (const auto* map : {&m_mapFieldsById, &m_mapCmdFields, &m_mapPictureFields}) {
    const auto found = map->find(ctrlId);
    if (found != map->end()) return found->second;
  }
  for (const auto& entry : m_mapFieldsByName) {
    for (CWnd* control : entry.second->ctrls) {
      if (control != nullptr && control->GetDlgCtrlID() == ctrlId) return entry.second;
    }
  }
  return nullptr;
}

// The new record belongs to m_mapFieldsByName until ClearForm deletes it. It is still blank, with
// its name and type left to the caller.
_FORM_FIELD* CDataBaseDlg::FindOrAddField(const std::string& name, bool* created) {
  _FORM_FIELD* field = FindField(name.c_str());
  *created = field == nullptr;
  if (field == nullptr) {
    field = new _FORM_FIELD;
    m_mapFieldsByName[name] = field;
  }
  return field;
}

// Ids only rise while controls exist; RoutingLimitCheck is the one place that starts them again.
int CDataBaseDlg::TakeId() { return m_nNextId++; }

// Takes ownership and returns a plain pointer that stays valid until ClearForm, since the object
// does not move when the list grows. The font is applied here, so m_pFont has to be set before the
// first control is made.
CWnd* CDataBaseDlg::Own(std::unique_ptr<CWnd> control) {
  if (m_pFont != nullptr && control->GetSafeHwnd() != nullptr) control->SetFont(m_pFont, FALSE);
  m_lstCtrls.push_back(std::move(control));
  return m_lstCtrls.back().get();
}

// Without WS_VISIBLE in style the window is hidden as well as placed off the visible area.
CWnd* CDataBaseDlg::AddStatic(const CString& text, unsigned long style) {
  auto control = std::make_unique<CStatic>();
  control->Create(text, WS_CHILD | style, kHiddenRect, m_pOwner, static_cast<UINT>(TakeId()));
  return Own(std::move(control));
}

CWnd* CDataBaseDlg::AddCaption(_FORM_FIELD* field, bool leftAligned) {
  field->label = AddStatic(field->caption, leftAligned ? SS_LEFT : SS_RIGHT);
  return field->label;
}

CEdit* CDataBaseDlg::AddEdit(unsigned long style) {
  auto control = std::make_unique<CEdit>();
  control->Create(WS_CHILD | WS_TABSTOP | style, kHiddenRect, m_pOwner, static_cast<UINT>(TakeId()));
  return static_cast<CEdit*>(Own(std::move(control)));
}

CWnd* CDataBaseDlg::AddCombo() {
  auto control = std::make_unique<CComboBox>();
  // A drop-down combo's height at creation includes its opened list, hence 200 here instead of the
  // 25 of kHiddenRect. The bottom edge at -200 is still out of view.
  control->Create(WS_CHILD | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, CRect(0, -400, 100, -200), m_pOwner,
                  static_cast<UINT>(TakeId()));
  return Own(std::move(control));
}

// Command buttons are owner-drawn; they paint as the skin's normal button with their text on it.
CButton* CDataBaseDlg::AddButton(const CString& text, unsigned long style) {
  auto control = std::make_unique<CPngButton>(0);
  control->Create(text, WS_CHILD | WS_TABSTOP | style | BS_OWNERDRAW, kHiddenRect, m_pOwner,
                  static_cast<UINT>(TakeId()));
  control->LoadImage(g_strSkinDir + L"normbnt.png", 20120);
  return static_cast<CButton*>(Own(std::move(control)));
}

// Fills slot and slot + 1, so the caller must leave both free. The path lives as the text of the
// companion edit, and the button's id leads back to the field through m_mapPictureFields.
CWnd* CDataBaseDlg::AddPictureButton(_FORM_FIELD* field, int slot, const CString& path) {
  auto button = std::make_unique<CPngButton>(CPngButton::kModeStretch);
  button->Create(L"", WS_CHILD | BS_OWNERDRAW, kHiddenRect, m_pOwner, static_cast<UINT>(TakeId()));
  CWnd* picture = Own(std::move(button));
  CEdit* pathEdit = AddEdit(ES_AUTOHSCROLL);
  // AddEdit gives every edit a tab stop; it is taken away so that the keyboard skips the path.
  pathEdit->ModifyStyle(WS_TABSTOP, 0);
  pathEdit->SetWindowText(path);
  field->ctrls[slot] = picture;
  field->ctrls[slot + 1] = pathEdit;
  m_mapPictureFields[picture->GetDlgCtrlID()] = field;
  ShowPicture(picture, path);
  return picture;
}

// Slot 0 is the slider and slot 1 a disabled edit showing its number. The field's id is that of
// the edit, not of the slider; m_mapSliderEdits leads from the slider's handle to the edit, whose
// user data points back to the field.
CWnd* CDataBaseDlg::AddSlider(_FORM_FIELD* field) {
  auto slider = std::make_unique<CSliderCtrl>();
  slider->Create(WS_CHILD | WS_TABSTOP | TBS_NOTICKS, kHiddenRect, m_pOwner, static_cast<UINT>(TakeId()));
  auto* sliderWnd = static_cast<CSliderCtrl*>(Own(std::move(slider)));
  CEdit* valueEdit = AddEdit(0);
  valueEdit->EnableWindow(FALSE);
  ::SetWindowLongPtr(valueEdit->GetSafeHwnd(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(field));
  m_mapSliderEdits[sliderWnd->GetSafeHwnd()] = valueEdit;
  field->ctrls[0] = sliderWnd;
  field->ctrls[1] = valueEdit;
  field->ctrlId = valueEdit->GetDlgCtrlID();
  // The range must come before the position, because a trackbar clamps the position to its current
  // range: with the default 0 to 100, a value of 500 would end at 100.
  sliderWnd->SetRange(field->minValue, field->maxValue);
  sliderWnd->SetPageSize(field->step);
  sliderWnd->SetPos(field->intValue);
  CString text;
  text.Format(L"%d", field->intValue);
  valueEdit->SetWindowText(text);
  return sliderWnd;
}

// Also serves lists that exceed a fixed limit; the first count is then one more than the limit
// passed as the second.
void CDataBaseDlg::LogListCountError(const char* func, size_t values, size_t texts) {
  Json::Value entry;
  entry["ac"] = "cfgdlg";
  entry["msg"] = "listvalue cnt err";
  entry["itemcnt"] = static_cast<Json::UInt>(values);
  entry["langcnt"] = static_cast<Json::UInt>(texts);
  entry["func"] = func;
  WRITE_LOG(entry, 2);
}

// Slot 0 must already hold the combo. Entries are added in key order, and since both maps are
// numbered from 0 without gaps, combo index i matches value i, which SelectListValue relies on.
void CDataBaseDlg::FillCombo(_FORM_FIELD* field, bool) {
  auto* combo = static_cast<CComboBox*>(field->ctrls[0]);
  combo->ResetContent();
  for (const auto& text : field->itemTexts) {
    if (field->itemValues.count(text.first) == 0) continue;  // a text without a value is not used
    combo->AddString(text.second);
  }
  SelectListValue(field);
}

// Compares as text and takes the first match: with values 10, 20, 30 and field value "20" index 1
// is selected. Without a match the first entry is chosen. The count test stops the search where
// values have no entry in the combo.
void CDataBaseDlg::SelectListValue(_FORM_FIELD* field) {
  auto* combo = static_cast<CComboBox*>(field->ctrls[0]);
  int index = 0, selected = 0;
  for (const auto& value : field->itemValues) {
    if (index >= combo->GetCount()) break;
    if (value.second == field->value) {
      selected = index;
      break;
    }
    ++index;
  }
  if (combo->GetCount() > 0) combo->SetCurSel(selected);
}

// ---------------------------------------------------------------------------------------------------------------
// Building from XML.

int CDataBaseDlg::OnCreateShowCtrl(int, const CString& description, RECT& area) {
  if (description.IsEmpty()) return 0;
  // Taken before any control is created, because Own hands this font to each of them.
  m_pFont = m_pOwner->GetFont();
  const std::string utf8 = CStringToUtf8(description);
  TiXmlDocument doc;
  doc.Parse(utf8.c_str(), nullptr, TIXML_ENCODING_UTF8);
  const TiXmlElement* root = doc.Error() ? nullptr : doc.RootElement();
  // Text that is not well-formed XML is not an error yet; the same bytes are tried as JSON.
  if (root == nullptr) return OnCreateShowCtrlByJson(kFormFrameId, utf8, area);

  RoutingLimitCheck();
  m_strFormName = root->Value();
  if (root->Attribute("text") != nullptr) {
    // Form "cam" with resid "5" looks up "cam_5_TITLE".
    const std::string key = m_strFormName + "_" + Attr(root, "resid") + "_TITLE";
    const CString title = Wide(Attr(root, "text"));
    m_mapTexts[kFormFrameId] = m_pLang != nullptr ? m_pLang->GetText(key.c_str(), title) : title;
  }
  if (IntAttr(root, "nogroup") != 0) {
    if (CWnd* frame = m_pOwner->GetDlgItem(kFormFrameId)) frame->ShowWindow(SW_HIDE);
  }
  // A width in the description replaces the caller's right edge: left 10 and width 300 give right
  // 310. The caller sees the change, since area is a reference.
  if (IntAttr(root, "width") > 0) area.right = area.left + IntAttr(root, "width");

  for (const TiXmlElement* element = root->FirstChildElement(); element != nullptr;
       element = element->NextSiblingElement()) {
    bool created = false;
    _FORM_FIELD* field = FindOrAddField(element->Value(), &created);
    field->caption = GetFieldCaption(element, "");
    field->name = element->Value();
    field->type = Attr(element, "type");
    field->defValue = Wide(Attr(element, "defvalue"));
    // Missing, zero and negative sizes are all stored as -1.
    field->height = IntAttr(element, "height") < 1 ? -1 : IntAttr(element, "height");
    field->width = IntAttr(element, "width") < 1 ? -1 : IntAttr(element, "width");
    // The control id decides, not the created flag: it stays 0 until controls exist, so a record
    // that has none yet is still built.
    BuildXmlField(element, field, field->ctrlId == 0);
  }
  return LayoutForm(kFormFrameId, area);
}

// Restarts only when no control is left, since a restart among living controls would give two
// windows the same id.
int CDataBaseDlg::RoutingLimitCheck() {
  if (m_nNextId > kFormLastCtrlId - kIdHeadroom && m_lstCtrls.empty()) m_nNextId = kFormFirstCtrlId;
  return m_nNextId;
}

// Makes the controls of one element, or refreshes them when they exist. Lists and numbers take new
// values on a later pass; other types return early, so what the user has entered in them stays.
void CDataBaseDlg::BuildXmlField(const TiXmlElement* element, _FORM_FIELD* field, bool created) {
  const std::string& type = field->type;
  const CString value = Wide(Attr(element, "value"));
  if (type == "itemlist" || type == "selectlist") {
    BuildListField(element, field, created);
    return;
  }
  if (type == "intrang" || type == "int") {
    field->minValue = IntAttr(element, "min");
    field->maxValue = IntAttr(element, "max");
    field->step = IntAttr(element, "step");
    field->intValue = IntAttr(element, "value");
    // A missing mutval or one below 1 becomes 1000, the value that JSON number fields get as well.
    field->mutVal = IntAttr(element, "mutval") < 1 ? 1000 : IntAttr(element, "mutval");
    if (created) {
      AddCaption(field, false);
      AddSlider(field);
      // Must follow AddSlider, which sets ctrlId.
      m_mapFieldsById[field->ctrlId] = field;
    } else {
      SetSliderText(field->ctrls[0], field->ctrls[1], field->intValue);
    }
    return;
  }
  if (!created) return;
  field->format = Attr(element, "format");
  if (type == "text" || type == "password") {
    field->minValue = IntAttr(element, "min");
    field->maxValue = IntAttr(element, "max");
    AddCaption(field, false);
    CEdit* edit = AddEdit(ES_AUTOHSCROLL | (type == "password" ? ES_PASSWORD : 0));
    if (type == "password") edit->SetPasswordChar(L'*');
    // A text's "max" is the most characters it takes (its column's width); a number's is its largest value.
    if (field->format != "int" && field->maxValue > 0) edit->SetLimitText(static_cast<UINT>(field->maxValue));
    edit->SetWindowText(value);
    field->ctrls[0] = edit;
  } else if (type == "textarea") {
    AddCaption(field, false);
    CEdit* edit = AddEdit(ES_MULTILINE | ES_AUTOVSCROLL | ES_NOHIDESEL);
    edit->SetWindowText(value);
    field->ctrls[0] = edit;
  } else if (type == "showtext") {
    AddCaption(field, false);
    field->ctrls[0] = AddStatic(value, field->format == "center" ? SS_CENTER : SS_LEFT);
  } else if (type == "help") {
    field->label = AddStatic(field->caption.IsEmpty() ? value : field->caption, SS_RIGHT);
    field->ctrlId = m_nNextId;
  } else if (type == "date") {
    BuildDateField(element, field);
  } else if (type == "checkbox") {
    AddCaption(field, false);
    auto box = std::make_unique<CSkinCheckBox>();
    box->Create(L"", WS_CHILD | BS_AUTOCHECKBOX, kHiddenRect, m_pOwner, static_cast<UINT>(TakeId()));
    field->ctrls[0] = Own(std::move(box));
  } else if (type == "checkboxlist") {
    AddCaption(field, false);
    int number = 0;
    for (const TiXmlElement* child = element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
      // Children past the number of ctrls slots are logged and dropped, so the array is never
      // overrun.
      if (number == kFormFieldCtrls) {
        LogListCountError("CDataBaseDlg::OnCreateShowCtrl", number + 1, kFormFieldCtrls);
        break;
      }
      const std::string suffix = std::string(field->name) + Attr(child, "value");
      // Field name and value follow the child's name directly: form "cam", child "opt", field
      // "days" and value "1" give "cam_optdays1".
      const std::string key = m_strFormName + "_" + child->Value() + suffix;
      const CString text =
          m_pLang != nullptr ? m_pLang->GetText(key.c_str(), Wide(Attr(child, "cn"))) : Wide(Attr(child, "cn"));
      auto box = std::make_unique<CSkinCheckBox>();
      box->Create(text, WS_CHILD | BS_OWNERDRAW, kHiddenRect, m_pOwner, static_cast<UINT>(TakeId()));
      box->LoadBitmap(g_strSkinDir + L"checkboxes.bmp");
      field->ctrls[number] = Own(std::move(box));
      // Holds the child's value, not its caption, and is keyed from 1 while ctrls counts from 0:
      // the box in slot 2 has its value under 3.
      field->itemTexts[number + 1] = Wide(Attr(child, "value"));
      ++number;
    }
  } else if (type == "image") {
    AddCaption(field, false);
    AddPictureButton(field, 0, value);
  } else if (type == "imagelist") {
    AddCaption(field, false);
    int picture = 0;
    for (const TiXmlElement* child = element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
      if (picture == kMaxPictures) {
        LogListCountError("CDataBaseDlg::OnCreateShowCtrl", picture + 1, kMaxPictures);
        break;
      }
      // The children only decide how many pictures there are; each starts with the element's own
      // value. Picture 3 uses slots 6 and 7.
      AddPictureButton(field, picture * 2, value);
      ++picture;
    }
  } else if (type == "linebutton" || type == "cmdlist") {
    field->count = IntAttr(element, "count");
    BuildChildButtons(element, field, type == "cmdlist");
  } else if (type == "usercmd") {
    field->minValue = IntAttr(element, "minlen");
    field->maxValue = IntAttr(element, "maxlen");
    field->dataFormat = field->format.empty() ? "hex" : field->format;
    AddCaption(field, true);
    CEdit* edit = AddEdit(ES_AUTOHSCROLL);
    auto* combo = static_cast<CComboBox*>(AddCombo());
    combo->AddString(L"HEX");
    combo->AddString(L"ASCII");
    combo->SetCurSel(1);
    CButton* run = AddButton(m_pLang != nullptr ? m_pLang->GetText("DATABASEDLG_EXECUTE", L"执行") : L"执行", 0);
    field->ctrls[0] = edit;
    field->ctrls[1] = combo;
    field->ctrls[2] = run;
    // The three controls are filed under different keys: the field's own id is the combo's,
    // m_mapFieldsById has the edit's and m_mapCmdFields the run button's. The early return keeps
    // the common registration below from adding another entry.
    field->ctrlId = combo->GetDlgCtrlID();
    m_mapCmdFields[run->GetDlgCtrlID()] = field;
    m_mapFieldsById[edit->GetDlgCtrlID()] = field;
    OnFillList(combo->GetDlgCtrlID());
    return;
  } else if (type == "switch" || type == "cmd") {
    AddCaption(field, false);
    auto button = std::make_unique<CButton>();
    button->Create(L"", WS_CHILD | BS_OWNERDRAW, kHiddenRect, m_pOwner, static_cast<UINT>(TakeId()));
    field->ctrls[0] = Own(std::move(button));
    m_mapSwitchButtons[field->ctrls[0]->GetSafeHwnd()] = static_cast<CButton*>(field->ctrls[0]);
  } else {
    return;  // a type without controls: no id, no row
  }
  // Types that chose their id above keep it; the others take that of slot 0, which for a row of
  // buttons is the first button.
  if (field->ctrlId == 0 && field->ctrls[0] != nullptr) field->ctrlId = field->ctrls[0]->GetDlgCtrlID();
  if (field->ctrlId != 0) m_mapFieldsById[field->ctrlId] = field;
}

void CDataBaseDlg::BuildListField(const TiXmlElement* element, _FORM_FIELD* field, bool created) {
  // The values are read again on an update too, but the combo keeps its entries and only the
  // selection moves.
  SplitText(Wide(Attr(element, "listvalue")), L",", field->itemValues);
  field->value = Wide(Attr(element, "value"));
  if (!created) {
    SelectListValue(field);
    return;
  }
  field->format = Attr(element, "format");
  std::map<int, CString> texts;
  SplitText(Wide(Attr(element, m_strLang != L"zh-cn" ? "enlist" : "cnlist")), L",", texts);
  // Too few texts are logged and the form goes on: values "1,2,3" with texts "On,Off" give a combo
  // of two entries.
  if (texts.size() < field->itemValues.size()) {
    LogListCountError("CDataBaseDlg::OnCreateShowCtrl", field->itemValues.size(), texts.size());
  }
  field->itemTexts = texts;
  TranslateItems(m_strFormName + "_sels_" + field->name, field->itemValues, field->itemTexts);
  AddCaption(field, false);
  field->ctrls[0] = AddCombo();
  field->ctrlId = field->ctrls[0]->GetDlgCtrlID();
  // Registered before OnFillList is called with the id, so a lookup by that id already finds the
  // field.
  m_mapFieldsById[field->ctrlId] = field;
  FillCombo(field, false);
  OnFillList(field->ctrlId);
}

void CDataBaseDlg::BuildDateField(const TiXmlElement* element, _FORM_FIELD* field) {
  AddCaption(field, false);
  const bool upDown = field->format == "time" || field->format == "shorttime";
  // empty='1': the picker may hold no date, and starts without one unless the description gives a value.
  const bool mayBeEmpty = std::string(Attr(element, "empty")) == "1";
  auto picker = std::make_unique<CDateTimeCtrl>();
  picker->Create(WS_CHILD | WS_TABSTOP | (upDown ? DTS_UPDOWN : 0) | (mayBeEmpty ? DTS_SHOWNONE : 0), kHiddenRect,
                 m_pOwner, static_cast<UINT>(TakeId()));
  picker->SetFormat(DisplayFormat(field->format));
  const COleDateTime first(1800, 1, 1, 0, 0, 0), last(2060, 1, 2, 0, 0, 0);
  // Wide default limits, narrowed below only when the description gives a usable minimum.
  picker->SetRange(&first, &last);
  COleDateTime minimum, maximum, value;
  // The maximum counts only together with a minimum. A minimum alone gets an upper limit of 1
  // January 2048.
  if (ReadFullDate(Attr(element, "min"), minimum)) {
    if (ReadFullDate(Attr(element, "max"), maximum)) {
      picker->SetRange(&minimum, &maximum);
    } else {
      const COleDateTime until(2048, 1, 1, 0, 0, 0);
      picker->SetRange(&minimum, &until);
    }
  }
  if (ReadStartDate(Attr(element, "value"), value)) {
    picker->SetTime(value);
  } else if (mayBeEmpty) {
    // A null time clears the picker, which works only with DTS_SHOWNONE, hence the test. The cast
    // picks the SYSTEMTIME overload. Without a value and without empty='1' the picker keeps the
    // time it was created with.
    picker->SetTime(static_cast<const SYSTEMTIME*>(nullptr));
  }
  field->ctrls[0] = Own(std::move(picker));
}

// Two shapes share the child loop: a command list becomes one combo with a single run button,
// otherwise each child gets its own button. itemValues holds the commands in both, keyed by combo
// index in the first and by button id in the second.
void CDataBaseDlg::BuildChildButtons(const TiXmlElement* element, _FORM_FIELD* field, bool asCommandList) {
  AddCaption(field, true);
  CComboBox* combo = nullptr;
  if (asCommandList) {
    combo = static_cast<CComboBox*>(AddCombo());
    field->ctrls[0] = combo;
  }
  int index = 0;
  for (const TiXmlElement* child = element->FirstChildElement(); child != nullptr;
       child = child->NextSiblingElement()) {
    std::string command = Attr(child, "cmd");
    // Only list entries get the default command; a separate button without cmd keeps an empty one.
    if (command.empty() && asCommandList) command = "cmd";
    // Uses the attribute as written, so the default "cmd" never becomes part of the key.
    const std::string key = m_strFormName + "_" + child->Value() + field->name + Attr(child, "cmd");
    const CString text =
        m_pLang != nullptr ? m_pLang->GetText(key.c_str(), Wide(Attr(child, "cn"))) : Wide(Attr(child, "cn"));
    // Entries of a list take no ctrls slot, so the limit below applies to separate buttons only.
    if (asCommandList) {
      combo->AddString(text);
      field->itemValues[index++] = Wide(command);
      continue;
    }
    if (index == kFormFieldCtrls) {
      LogListCountError("CDataBaseDlg::OnCreateShowCtrl", index + 1, kFormFieldCtrls);
      break;
    }
    CButton* button = AddButton(text, 0);
    field->ctrls[index++] = button;
    field->itemValues[button->GetDlgCtrlID()] = Wide(command);
    m_mapCmdFields[button->GetDlgCtrlID()] = field;
  }
  if (asCommandList) {
    if (combo->GetCount() > 0) combo->SetCurSel(0);
    CButton* run = AddButton(m_pLang != nullptr ? m_pLang->GetText("DATABASEDLG_EXECUTE", L"执行") : L"执行", 0);
    field->ctrls[1] = run;
    m_mapCmdFields[run->GetDlgCtrlID()] = field;
    // Set here so that the common end of BuildXmlField keeps the combo's id.
    field->ctrlId = combo->GetDlgCtrlID();
    m_mapFieldsById[field->ctrlId] = field;
    OnFillList(field->ctrlId);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Building from JSON.

int CDataBaseDlg::OnCreateShowCtrlByJson(int frameId, const std::string& utf8, RECT& area) {
  // The font may already be set by the XML path; this covers a direct call.
  if (m_pFont == nullptr) m_pFont = m_pOwner->GetFont();
  Json::Value doc;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  const bool parsed = reader->parse(utf8.data(), utf8.data() + utf8.size(), &doc, &errors);
  // Text that fails to parse adds no fields, yet the layout below still runs for a valid frame id.
  if (parsed && doc.isObject()) {
    RoutingLimitCheck();
    const Json::Value& data = doc["data"];
    // An array holds items that describe their own controls; an object is plain names and values,
    // shown read-only. A missing "data" reads as null and matches neither.
    if (data.isArray()) {
      for (const Json::Value& item : data) {
        if (item.isObject()) BuildJsonItem(item);
      }
    } else if (data.isObject()) {
      for (const std::string& name : data.getMemberNames()) BuildJsonReadOnly(name, JsonText(data[name]));
    }
  }
  // A frame id below 1 builds the controls without placing them and returns 0.
  if (frameId < 1) return 0;
  return LayoutForm(frameId, area);
}

void CDataBaseDlg::BuildJsonItem(const Json::Value& item) {
  // Both the boolean true and the string "true" pass, since JsonText writes them alike; an item
  // without "supp" is skipped.
  if (JsonText(item["supp"]) != "true") return;
  const std::string name = JsonText(item["func"]);
  bool created = false;
  _FORM_FIELD* field = FindOrAddField(name, &created);
  const std::string value = JsonText(item["value"]);
  field->caption = GetText(name.c_str());
  field->name = name;
  field->type = JsonText(item["type"]);
  field->defValue = Wide(value);
  // Unlike the XML path, missing sizes become 20 by 320 here rather than -1.
  field->height = JsonInt(item["height"], 0) < 1 ? 20 : JsonInt(item["height"], 0);
  field->width = JsonInt(item["width"], 0) < 1 ? 320 : JsonInt(item["width"], 0);
  const bool isNew = field->ctrlId == 0;
  const std::string& type = field->type;
  if (type == "int") {
    field->step = JsonInt(item["step"], 1) < 1 ? 1 : JsonInt(item["step"], 1);
    field->mutVal = 1000;
    field->intValue = static_cast<int>(std::strtol(value.c_str(), nullptr, 10));
    int low = 0, high = 0;
    // "0,255" gives 0 to 255. Text with a single number has already changed low when the test
    // fails, so both limits are set again to 0 and 100.
    if (std::sscanf(JsonText(item["range"]).c_str(), "%d,%d", &low, &high) != 2) {
      low = 0;
      high = 100;
    }
    field->minValue = low;
    field->maxValue = high;
    if (isNew) {
      AddCaption(field, false);
      AddSlider(field);
      m_mapFieldsById[field->ctrlId] = field;
    } else {
      SetSliderText(field->ctrls[0], field->ctrls[1], field->intValue);
    }
    return;
  }
  if (type == "enum" || type == "bool") {
    // Values are parted by "#" here, not by commas: "0#1#2" gives three entries.
    SplitText(Wide(JsonText(item["range"])), L"#", field->itemValues);
    field->value = Wide(value);
    if (!isNew) {
      SelectListValue(field);
      return;
    }
    // The item carries no entry texts: each entry shows its value unless the language table has a text.
    field->itemTexts = field->itemValues;
    // The prefix is the item's name alone, without a form name: item "mode" with value "1" asks
    // for "mode_1".
    TranslateItems(name, field->itemValues, field->itemTexts);
    AddCaption(field, false);
    field->ctrls[0] = AddCombo();
    field->ctrlId = field->ctrls[0]->GetDlgCtrlID();
    m_mapFieldsById[field->ctrlId] = field;
    FillCombo(field, false);
    OnFillList(field->ctrlId);
    return;
  }
  // From here on an existing field keeps its controls and what they show.
  if (!isNew) return;
  if (type == "date") {
    field->format = "datetime";
    AddCaption(field, false);
    auto picker = std::make_unique<CDateTimeCtrl>();
    picker->Create(WS_CHILD | WS_TABSTOP, kHiddenRect, m_pOwner, static_cast<UINT>(TakeId()));
    picker->SetFormat(L"yyyy-MM-dd HH:mm:ss");
    const COleDateTime first(1800, 1, 1, 0, 0, 0), last(2060, 1, 1, 0, 0, 0);
    picker->SetRange(&first, &last);
    COleDateTime time;
    if (ReadStartDate(value.c_str(), time)) picker->SetTime(time);
    field->ctrls[0] = Own(std::move(picker));
  } else if (type == "xywh" || type == "XYWH") {
    field->format.clear();
    AddCaption(field, false);
    const CString names[4] = {L"X", L"Y",
                              m_pLang != nullptr ? m_pLang->GetText("DATABASEDLG_XYWH_WIDTH", L"Width") : L"Width",
                              m_pLang != nullptr ? m_pLang->GetText("DATABASEDLG_XYWH_HEIGHT", L"Height")
                                                 : L"Height"};
    std::map<int, CString> parts;
    SplitText(Wide(value), L"/", parts);
    // Captions go to the even slots and edits to the odd ones, eight in all. "0/0/640/480" fills
    // the edits in order; a value without exactly four non-empty parts leaves them blank.
    for (int i = 0; i < 4; ++i) {
      field->ctrls[i * 2] = AddStatic(names[i], SS_LEFT);
      CEdit* edit = AddEdit(WS_BORDER | ES_AUTOHSCROLL);
      if (parts.size() == 4) edit->SetWindowText(parts[i]);
      field->ctrls[i * 2 + 1] = edit;
    }
  } else if (type == "string" || type == "password") {
    field->format.clear();
    AddCaption(field, false);
    CEdit* edit = AddEdit(WS_BORDER | ES_AUTOHSCROLL | (type == "password" ? ES_PASSWORD : 0));
    if (type == "password") edit->SetPasswordChar(L'*');
    edit->SetWindowText(Wide(value));
    field->ctrls[0] = edit;
  } else if (type == "button" || type == "linebutton") {
    field->count = 1;
    AddCaption(field, true);
    CButton* button = AddButton(field->caption, 0);
    field->ctrls[0] = button;
    // The button carries the fixed command "cmd", stored under its id as BuildChildButtons does.
    field->itemValues[button->GetDlgCtrlID()] = L"cmd";
    m_mapCmdFields[button->GetDlgCtrlID()] = field;
  } else {
    return;
  }
  // Every branch that gets here has filled slot 0. For xywh that is the static with "X", so the
  // field's id is a caption's and its edits are found through the scan in FindFieldByCtrl.
  field->ctrlId = field->ctrls[0]->GetDlgCtrlID();
  m_mapFieldsById[field->ctrlId] = field;
}

void CDataBaseDlg::BuildJsonReadOnly(const std::string& name, const std::string& value) {
  bool created = false;
  _FORM_FIELD* field = FindOrAddField(name, &created);
  field->caption = GetText(name.c_str());
  field->name = name;
  field->type = "showtext";
  field->defValue = Wide(value);
  field->height = -1;
  field->width = -1;
  // For a field that already has a control only the record is refreshed.
  if (field->ctrlId != 0) return;
  field->format = "showtext";
  AddCaption(field, false);
  // A read-only edit instead of the static used for XML, so the user can still select, scroll and
  // copy the text.
  CEdit* edit = AddEdit(WS_BORDER | ES_READONLY | ES_AUTOHSCROLL);
  edit->SetWindowText(Wide(value));
  field->ctrls[0] = edit;
  field->ctrlId = edit->GetDlgCtrlID();
  m_mapFieldsById[field->ctrlId] = field;
}

// ---------------------------------------------------------------------------------------------------------------

void CDataBaseDlg::ClearForm() {
  // The windows go first, while the records still exist, because a slider's edit holds a pointer
  // to its record and windows can receive messages while being destroyed. Only then are the
  // records deleted, and the maps that point to either are emptied.
  m_lstCtrls.clear();  // destroys every generated window
  for (auto& entry : m_mapFieldsByName) delete entry.second;
  m_mapFieldsByName.clear();
  m_mapFieldsById.clear();
  m_mapPictureFields.clear();
  m_mapSliderEdits.clear();
  m_mapSwitchButtons.clear();
  m_mapCmdFields.clear();
  m_mapGroupTop.clear();
  m_mapTexts.clear();
  m_mapValues.clear();
  m_mapRecord.clear();
  // The layout measures return to fixed values, so the next form does not inherit changed ones.
  m_nLeft = 20;
  m_nLabelWidth = 140;
  m_nGap = 5;
  m_nCtrlWidth = 160;
  // Has to come after the list is emptied, since ids restart only when no control is left.
  RoutingLimitCheck();
}
