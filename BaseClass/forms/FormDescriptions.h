// The form descriptions the program carries, one named constant per form, for the pages that open them through
// CUpdateDlg. A text field that fills a column carries the column's width as its "max" (the most characters its
// edit takes). Captions and list texts are the Chinese defaults; the language table translates them by the keys
// the form builder makes (form name + "_" + field name, form name + "_sels_" + field name + "_" + value, ...).
#pragma once

#include <functional>

#include "platform/win/cstring.h"

// Leave and exception entry for one daily-report row.
extern const wchar_t* const kFormAbsent;
// One day of a rule's calendar.
extern const wchar_t* const kFormRuleHoliday;
// New rule and edited rule.
extern const wchar_t* const kFormRuleAdd;
extern const wchar_t* const kFormRuleEdit;
// New and edited staff member without the optional fields; MakeUserForm adds those the staff page shows.
extern const wchar_t* const kFormUserAdd;
extern const wchar_t* const kFormUserEdit;
// Batch edit of the ticked staff members.
extern const wchar_t* const kFormUserBatchEdit;
// P2P key entry for one camera.
extern const wchar_t* const kFormP2PKey;
// Search of a camera's recordings.
extern const wchar_t* const kFormDevicePlay;
// Database connection settings.
extern const wchar_t* const kFormDbConfig;
// An administrator's name and password, asked before the database settings open.
extern const wchar_t* const kFormAdminProof;

// The optional staff fields, in the order they stand after UserName.
struct USER_FORM_OPTION {
  const char* field;
  const wchar_t* element;
};
extern const USER_FORM_OPTION kUserFormOptions[];
extern const int kUserFormOptionCount;

// The staff form ("add", or "edit" when edit is set) with the optional fields for which shown(field) is true.
CString MakeUserForm(bool edit, const std::function<bool(const char* field)>& shown);
