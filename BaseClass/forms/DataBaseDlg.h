// CDataBaseDlg: the form builder. It turns a form description (XML, or JSON as a fallback; the built-in ones are
// in FormDescriptions.h) into child controls of a host window, with ids from 55000 upward in creation order,
// lays them out in rows inside the host's frame 859, fills them from a record, reads them back with their
// checks, and builds escaped SQL from the values. It is mixed into CUpdateDlg, which routes the notifications of
// the generated ids to it.
//
// Ownership: the field records live in m_mapFieldsByName and the controls in m_lstCtrls until ClearForm.
// Locking: none; everything runs on the thread of the host window.
//
// Source: DataBaseDlg.cpp (building), DataBaseDlgValues.cpp (values, checks, SQL, events),
// DataBaseDlgLayout.cpp (rows).
#pragma once

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BaseClass/forms/FormField.h"
#include "platform/win/cstring.h"
#include "platform/win/types.h"

class CButton;
class CEdit;
class CFont;
class CLang;
class CWnd;
class TiXmlElement;
class XMysqlRecord;

namespace Json {
class Value;
}

// The frame control of a form host and the ids the builder hands out.
constexpr int kFormFrameId = 859;
constexpr int kFormFirstCtrlId = 55000;
constexpr int kFormLastCtrlId = 65000;

class CDataBaseDlg {
 public:
  explicit CDataBaseDlg(CWnd* owner);
  // Not virtual: a form is never deleted through this type.
  ~CDataBaseDlg();
  CDataBaseDlg(const CDataBaseDlg&) = delete;
  CDataBaseDlg& operator=(const CDataBaseDlg&) = delete;

  // Layout (DataBaseDlgLayout.cpp).
  virtual int ShowControls(const int* ids, int count, int showCommand);
  virtual int EnableControls(const int* ids, int count, int enable);
  virtual int SetRowY(int y);
  virtual int AdvanceRow(int dy);
  virtual int PlaceRow(CWnd* label, CWnd* ctrl, CWnd* extra, int rowHeight, int labelWidth, int ctrlWidth);
  virtual int PlaceRowPtr(CWnd* label, CWnd* ctrl, int rowHeight, int labelWidth, int ctrlWidth);
  virtual int PlaceRowById(int labelId, int ctrlId, int rowHeight, int labelWidth, int ctrlWidth);
  virtual int PlaceAt(int id, int x, int y);
  virtual int GrowRow(int id, int width);
  virtual int MoveCtrl(int id, int x, int y, int width, int height);
  virtual CString Translate(const CString& text);
  // Escapes a UTF-8 value for a single-quoted SQL literal.
  virtual std::string EscapeValue(const std::string& utf8);

  // Building. Both return the form height, 0 when nothing was built. The frame is always the owner's 859 for
  // XML; the form area is widened or narrowed in place when the root has a width.
  int OnCreateShowCtrl(int frameId, const CString& description, RECT& area);
  // Lays out only when frameId is 1 or more.
  int OnCreateShowCtrlByJson(int frameId, const std::string& utf8, RECT& area);
  int LayoutForm(int frameId, const RECT& area);
  void ClearForm();

  // Texts.
  CString GetFieldCaption(const TiXmlElement* element, const char* suffix);
  CString GetText(const char* key);
  int TranslateItems(const std::string& prefix, const std::map<int, CString>& values, std::map<int, CString>& texts);
  CString ToWide(const char* text);
  // Pieces between separators, numbered from 0, empty ones skipped; 0 for an empty text, 1 for an empty
  // separator, else separators found at a piece's end plus 1.
  static int SplitText(const CString& text, const CString& separator, std::map<int, CString>& pieces);
  static int SplitTextA(const std::string& text, const std::string& separator, std::map<int, std::string>& pieces);

  // Values (DataBaseDlgValues.cpp).
  int FillValues(const FormValueMap& record);
  // The number of values stored, or -1 when a check failed (error holds its message).
  int CollectValues(FormValueMap& values, CString& error);
  CString CheckValue(const _FORM_FIELD* field, const CString& text);
  int SetSliderText(CWnd* slider, CWnd* valueEdit, int position);
  int BuildCallSql(const char* procedure, const char* names, std::string& sql, CString& error);
  int BuildInsertSql(const char* table, std::string& sql, CString& error);
  int BuildUpdateSql(const char* table, std::string& sql, const std::vector<std::string>& keys, CString& error);
  int OnFillList(int ctrlId);
  int OnCtrlClick(int ctrlId);
  int OnCtrlRButtonDown(int ctrlId);
  int ShowPicture(CWnd* button, const CString& path);
  static int RowToMap(const XMysqlRecord& row, RowFieldMap& map);
  static int RowToUtf8Map(const XMysqlRecord& row, FormValueMap& map);
  static int Utf8MapToRow(const FormValueMap& map, XMysqlRecord& row);

  // Looks a field up by any of its control ids (the value control, a box, a button or a picture).
  _FORM_FIELD* FindFieldByCtrl(int ctrlId);
  _FORM_FIELD* FindField(const char* name);

  CWnd* m_pOwner;
  int m_bUtf8 = 0;
  int m_nCurY = 0;
  int m_nLeft = 20;
  int m_nLabelWidth = 140;
  int m_nGap = 5;
  int m_nCtrlWidth = 160;
  std::map<int, int> m_mapGroupTop;
  std::map<int, CString> m_mapTexts;
  std::map<std::string, _FORM_FIELD*> m_mapFieldsByName;
  std::map<int, _FORM_FIELD*> m_mapFieldsById;
  std::map<int, _FORM_FIELD*> m_mapPictureFields;
  std::map<HWND, CEdit*> m_mapSliderEdits;
  int m_nNextId = kFormFirstCtrlId;
  std::list<std::unique_ptr<CWnd>> m_lstCtrls;
  CString m_strLang = L"zh-cn";
  int m_nFormHeight = 0;
  int m_nFormWidth = 0;
  int m_bSaved = 0;
  FormValueMap m_mapValues;
  FormValueMap m_mapRecord;
  FormSaveCallback m_pfnSave = nullptr;
  void* m_pSaveCtx = nullptr;
  std::map<HWND, CButton*> m_mapSwitchButtons;
  std::map<int, _FORM_FIELD*> m_mapCmdFields;
  FormCtrlCallback m_pfnPicture = nullptr;
  void* m_pPictureCtx = nullptr;
  FormCtrlCallback m_pfnClick = nullptr;
  void* m_pClickCtx = nullptr;
  FormCtrlCallback m_pfnSelChange = nullptr;
  void* m_pSelChangeCtx = nullptr;
  FormCtrlCallback m_pfnListFill = nullptr;
  void* m_pListFillCtx = nullptr;
  std::string m_strFormName;
  CLang* m_pLang = nullptr;

 private:
  // Building (DataBaseDlg.cpp).
  _FORM_FIELD* FindOrAddField(const std::string& name, bool* created);
  int TakeId();
  CWnd* Own(std::unique_ptr<CWnd> control);
  CWnd* AddCaption(_FORM_FIELD* field, bool leftAligned);
  CWnd* AddStatic(const CString& text, unsigned long style);
  CEdit* AddEdit(unsigned long style);
  CWnd* AddCombo();
  CButton* AddButton(const CString& text, unsigned long style);
  CWnd* AddPictureButton(_FORM_FIELD* field, int slot, const CString& path);
  CWnd* AddSlider(_FORM_FIELD* field);
  void BuildXmlField(const TiXmlElement* element, _FORM_FIELD* field, bool created);
  void BuildListField(const TiXmlElement* element, _FORM_FIELD* field, bool created);
  void BuildDateField(const TiXmlElement* element, _FORM_FIELD* field);
  void BuildChildButtons(const TiXmlElement* element, _FORM_FIELD* field, bool asCommandList);
  void BuildJsonItem(const Json::Value& item);
  void BuildJsonReadOnly(const std::string& name, const std::string& value);
  void FillCombo(_FORM_FIELD* field, bool translate);
  void SelectListValue(_FORM_FIELD* field);
  void LogListCountError(const char* func, size_t values, size_t texts);
  int RoutingLimitCheck();

  // Layout (DataBaseDlgLayout.cpp).
  void PlaceField(_FORM_FIELD* field, const RECT& area);
  void PlaceSideBySide(_FORM_FIELD* field, int firstSlot, int slotStep, int x, int y, int width, int height,
                       int gap, int areaWidth, bool wrap);

  CFont* m_pFont = nullptr;
};
