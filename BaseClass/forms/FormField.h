// The records a generated form is made of: one _FORM_FIELD per field of a form description, the maps of values
// that pages hand to a form and get back from it, and the owner callbacks of a form.
#pragma once

#include <map>
#include <string>

#include "platform/win/cstring.h"

class CWnd;
class CDataBaseDlg;

// A result row as an ordered map of field name to value (wide texts, ordered by code unit).
typedef std::map<std::wstring, std::wstring> RowFieldMap;
// Field name to value, both UTF-8: the record a page hands to a form and the values a form gives back.
typedef std::map<std::string, std::string> FormValueMap;

// Room after a field's caption: nine boxes or buttons, or four pictures with their path edits.
constexpr int kFormFieldCtrls = 9;

struct _FORM_FIELD {
  int ctrlId = 0;  // id of the value control; 0 until the controls exist
  int height = 0;  // description height, -1 when absent
  int width = 0;   // description width, -1 when absent
  std::string type;
  CString defValue;
  std::string name;
  CString caption;
  CString value;  // current value of list fields
  std::string format;
  int intValue = 0;
  int minValue = 0;
  int maxValue = 0;
  int step = 0;
  // List fields: entry index to value ("cmdlist": to command; buttons: button id to command).
  std::map<int, CString> itemValues;
  CWnd* label = nullptr;  // the caption; of "help" the help text itself
  CWnd* ctrls[kFormFieldCtrls] = {};
  std::string dataFormat;
  int count = 0;
  // List fields: entry index to text; "checkboxlist": box number (from 1) to the box's value.
  std::map<int, CString> itemTexts;
  int mutVal = 1000;
};

// Save: the callback refuses the save by writing an error text. Its result is ignored.
typedef int (*FormSaveCallback)(CDataBaseDlg* form, FormValueMap& values, FormValueMap& record, CString& error,
                                void* context);
// Clicks, picture clicks, selection changes and list fills of generated controls. The result is ignored.
typedef int (*FormCtrlCallback)(CDataBaseDlg* form, int ctrlId, _FORM_FIELD* field, void* context);
