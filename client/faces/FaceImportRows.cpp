/*
 * Turns the raw values of a staff face import into repaired rows, failure texts and SQL strings,
 * keeping no state between calls. NormaliseImportRow fills and trims a row with the help of
 * LeadingNumber and CutUtf8. The two face-check functions read different digits of the same code.
 * The query builders convert wide text to UTF-8 and escape the values they quote.
 */
#include "client/faces/FaceImportRows.h"

#include <algorithm>
#include <cstdlib>

#include "core/SqlEscape.h"
#include "platform/win/codepage.h"

namespace faces {

int64_t LeadingNumber(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

std::string CutUtf8(const std::string& text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  // text[end] is the first byte left out. With a limit of 30, one ASCII letter and ten three-byte
  // characters make 31 bytes; byte 30 is a continuation, so the cut backs up to 28.
  size_t end = maxBytes;
  // Back up over continuation bytes to the start of the character that does not fit.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

void NormaliseImportRow(attend::ImportRow& row) {
  std::string& rule = row["RuleID"];
  // Only an empty rule becomes "1": "3 night" gives "3", and a text without a leading number gives
  // "0".
  rule = rule.empty() ? "1" : std::to_string(LeadingNumber(rule));
  if (row["StartTM"].empty()) row["StartTM"] = "2010-01-01 00:00:00";
  if (row["EndTM"].empty()) row["EndTM"] = "2038-01-01 00:00:00";
  if (row["UserID"].empty()) row["UserID"] = "0";
  std::string& name = row["UserName"];
  if (name.size() >= kMaxUserNameBytes) name = CutUtf8(name, kMaxUserNameBytes);
}

TextRef FaceCheckFailureText(int code) {
  // The sign is ignored and the thousands choose the text: -2010 gives 2, a face that is not
  // straight.
  const int magnitude = code < 0 ? -code : code;
  switch (magnitude / 1000) {
    case 1: return {"IMPORT_STATE_TIP_FACE_ERROR1", L"第%d张图无人脸"};
    case 2: return {"IMPORT_STATE_TIP_FACE_ERROR2", L"第%d张图人脸不正"};
    case 3: return {"IMPORT_STATE_TIP_FACE_ERROR3", L"第%d张图多于一个人脸"};
    case 5: return {"IMPORT_STATE_TIP_FACE_ERROR5", L"导入资料无效"};
    case 6: return {"STR_TIP_IMGFILE_ERROR", L"图片文件无效"};
    default: return {"IMPORT_STATE_TIP_FACE_ERROR", L"导入第%d张图失败"};
  }
}

int FaceCheckPictureNumber(int code) {
  const int magnitude = code < 0 ? -code : code;
  // The tens digit counts pictures from zero: 2010 % 100 is 10, so the code names picture 2.
  return (magnitude % 100) / 10 + 1;
}

std::string ImportCallValues(const attend::ImportRow& row, const std::vector<std::string>& columns) {
  std::string out;
  attend::BuildSqlValueList(row, columns, out);
  return out;
}

std::string StaffPageQuery(const std::wstring& staffQuery, const std::wstring& lastUserId) {
  const std::string query = win::WideToUtf8(staffQuery);
  const size_t where = query.find(" where ");
  // The staff query must still be open at its end, since the condition, order and limit are
  // appended to it.
  const std::string joiner = where != std::string::npos && where > 0 ? " and " : " where ";
  return query + joiner + "UserID>'" + EscapeSqlText(win::WideToUtf8(lastUserId)) + "' order by UserID asc limit 500";
}

namespace {

std::string Quoted(const std::wstring& value) { return "'" + EscapeSqlText(win::WideToUtf8(value)) + "'"; }

}  // namespace

std::string SyncedStaffLookup(const std::wstring& userId) {
  return "select UserID,UserName,UserCardID,DeptID,DeptName,StartTM,EndTM from attend_user_v where UserID=" +
         Quoted(userId) + ";";
}

std::string SyncedStaffInsert(const std::wstring& userId, const std::wstring& name, const std::wstring& card,
                              const std::wstring& picture, const std::wstring& deptId, const std::wstring& start,
                              const std::wstring& end) {
  return "insert into attend_user(UserID,UserName,UserCardID,Face1,DeptID,StartTM,EndTM) value(" + Quoted(userId) +
         "," + Quoted(name) + "," + Quoted(card) + "," + Quoted(picture) + "," + Quoted(deptId) + "," + Quoted(start) +
         "," + Quoted(end) + ");";
}

void ClampValidity(std::wstring& start, std::wstring& end) {
  static const std::wstring kFirst = L"1980-01-01 00:00:00";
  static const std::wstring kLast = L"2038-01-01 00:00:00";
  // Fixed-width date texts sort in time order, so plain comparison works. Start goes first because
  // end is measured against the corrected start.
  if (start < kFirst) start = kFirst;
  if (start > kLast) start = kLast;
  if (end < start)
    end = start;
  else if (end > kLast)
    end = kLast;
}

bool IsStaffUserId(const std::wstring& id) {
  if (id.empty() || !std::all_of(id.begin(), id.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; })) return false;
  // Leading zeros don't count towards the size; for "000" nothing is left, which passes. Texts of
  // equal length then compare like numbers, so 9223372036854775808 is refused.
  const size_t first = std::min(id.find_first_not_of(L'0'), id.size());
  const std::wstring digits = id.substr(first);
  static const std::wstring kLargest = L"9223372036854775807";
  return digits.size() < kLargest.size() || (digits.size() == kLargest.size() && digits <= kLargest);
}

}  // namespace faces
