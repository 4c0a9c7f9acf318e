/*
 * Builds the XML text of a generated form, runs it modally and reads the chosen day and media type
 * back from the form's value map.
 */
#include "client/video/RecordSearchForm.h"

#include "BaseClass/forms/UpdateDlg.h"
#include "platform/win/codepage.h"

CString RecordSearchFormDescription(const COleDateTime& now) {
  CString description;
  description.Format(
      L"<IPCDevicePlay text='远程搜索回放' width=480 height=320><DeviceName type='showtext' cn='设备名称' />"
      L"<BeginTM type='date' format='date' cn='回放日期' value='%04d-%02d-%02d %02d:%02d:%02d' />"
      L"<FileType type=\"itemlist\" cnlist=\"视频,音频和视频\" listvalue=\"VIDEO,AUDIOVIDEO\" cn=\"文件类型\" "
      L"value=\"VIDEO\" /></IPCDevicePlay>",
      now.GetYear(), now.GetMonth(), now.GetDay(), now.GetHour(), now.GetMinute(), now.GetSecond());
  return description;
}

bool RunRecordSearchForm(CWnd* parent, const wchar_t* lang, CString& day, std::string& mediaType) {
  CUpdateDlg form(parent, lang);
  form.ClearForm();
  form.SetForm(FormValueMap(), RecordSearchFormDescription(COleDateTime::GetCurrentTime()), CString());
  if (form.DoModal() != IDOK) return false;
  const auto begin = form.m_mapValues.find("BeginTM");
  const auto type = form.m_mapValues.find("FileType");
  // The length check keeps the date cut below within the text: "2024-05-07 13:20:00" gives
  // "2024-05-07". On every false return day and mediaType are left as the caller set them.
  if (begin == form.m_mapValues.end() || begin->second.size() < 10) return false;
  day = CString(win::Utf8ToWide(begin->second.substr(0, 10)).c_str());
  // A missing or unknown type falls back to "VIDEO".
  mediaType = type != form.m_mapValues.end() && type->second == "AUDIOVIDEO" ? "AUDIOVIDEO" : "VIDEO";
  return true;
}
