// The small form of a record search on a camera: the day and the media type ("VIDEO" or "AUDIOVIDEO"), built as
// a generated form (CUpdateDlg) over the playback window.
#pragma once

#include <string>

#include "platform/win/cstring.h"
#include "platform/win/time.h"

class CWnd;

// The form's description with the day chooser set to now.
CString RecordSearchFormDescription(const COleDateTime& now);
// Runs the form modally; false unless it ended with OK. day: "YYYY-MM-DD".
bool RunRecordSearchForm(CWnd* parent, const wchar_t* lang, CString& day, std::string& mediaType);
