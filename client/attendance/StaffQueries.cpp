/*
 * Builds the staff pages' SQL and short texts from plain values and leaves running the statements
 * to the caller. Text values are escaped and ids reduced to decimal numbers before they enter a
 * statement. BatchEditPrefix makes the set part that BatchStatements completes with groups of ids;
 * the import helpers check names and paths, do the face-box arithmetic and word the results. No
 * function keeps state between calls.
 */
#include "client/attendance/StaffQueries.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "core/SqlEscape.h"
#include "core/TextConvert.h"
#include "core/TextFill.h"

namespace attend {

CString StaffRuleText(const std::wstring& ruleId, const std::wstring& ruleName, const TextLookup& text) {
  if (!ruleName.empty()) return CString(ruleName.c_str());
  // The normalised text is never empty, so number[0] can be read. An empty id becomes "0" and "01"
  // becomes "1", so both find their rule text.
  const std::string number = NormaliseNumberText(WideToUtf8(ruleId));
  if (number == "1") return text("UserDlg_sels_RuleID_1", L"默认规则");
  if (number == "0" || number[0] == '-') return text("UserDlg_sels_RuleID_0", L"不考勤");
  return CString(ruleId.c_str());
}

std::wstring UserListQuery(int64_t departId, const std::wstring& name, int page, int pageSize, bool withLimit) {
  std::string sql = "select * from attend_user_v ";
  // joiner is "where" until the department filter has used it and "and" after that, so either
  // filter can also stand alone.
  const char* joiner = " where ";
  char buffer[96];
  if (departId > 0) {
    std::snprintf(buffer, sizeof buffer, " %s DeptID=%" PRId64 " ", joiner, departId);
    sql += buffer;
    joiner = " and ";
  }
  if (!name.empty()) {
    // A prefix pattern: no upper bound of a range holds for every character the collation sorts.
    sql += std::string(" ") + joiner + " UserName like '" + EscapeSqlLike(WideToUtf8(name)) + "%' ";
  }
  if (withLimit) {
    const int size = pageSize > 0 ? pageSize : 1;
    // The offset is multiplied in 64 bits because page times size can exceed an int. Page 3 of 40
    // rows starts at row 80; a page of 0 or below reads like page 1.
    std::snprintf(buffer, sizeof buffer, " limit %lld,%d ;",
                  static_cast<long long>(size) * static_cast<long long>(page > 0 ? page - 1 : 0), size);
    sql += buffer;
  }
  return Utf8ToWide(sql);
}

int StaffPageSize(int displayMode, int listWidth, int listHeight) {
  if (displayMode == 1) {
    // Each side is divided first so that only whole thumbnails count: 1000 wide by 700 high gives
    // 5 rows of 6, so 30.
    const int size = (listHeight / 120) * (listWidth / 150);
    return size < 10 ? 10 : size;
  }
  // A height of 1530 gives 50 rows; 900 gives 29, which is raised to 40.
  const int size = (listHeight - 30) / 30;
  return size < 40 ? 40 : size;
}

namespace {

// A whole decimal number, nothing before or after it.
bool ParseId(const std::string& text, long long& value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  value = std::strtoll(text.c_str(), &end, 10);
  // errno tells of a value outside 64 bits and *end of trailing text. strtoll skips a leading
  // blank by itself, so text[0] is tested for one: "12" passes, "12a" and " 12" do not.
  return errno == 0 && end != nullptr && *end == '\0' && end != text.c_str() && text[0] != ' ';
}

}  // namespace

std::string BatchEditPrefix(const std::map<std::string, std::string>& values,
                            const std::map<std::string, std::string>& record) {
  std::string set;
  for (const auto& [name, value] : values) {
    // A column name cannot be escaped the way a value can, so a name with any other character
    // drops its field.
    if (name.empty() || name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") !=
                            std::string::npos) {
      continue;
    }
    const auto old = record.find(name);
    // A field the record does not have counts as changed and is written.
    if (old != record.end() && old->second == value) continue;
    set += (set.empty() ? "" : ",") + name + "='" + EscapeSqlText(value) + "' ";
  }
  // The result has no where clause; BatchStatements adds it. An empty result means there is
  // nothing to update and must not go on to a kBatchEdit call, whose statements would lack their
  // update part.
  return set.empty() ? std::string() : "update attend_user set " + set;
}

std::vector<std::string> BatchStatements(int code, const std::string& prefix, const std::vector<std::string>& ids,
                                         std::vector<int>* covered, int* skipped) {
  std::vector<std::string> statements;
  if (covered != nullptr) covered->clear();
  if (skipped != nullptr) *skipped = 0;
  std::string list;
  int inList = 0;
  int total = 0;
  // Turns the ids collected so far into one statement and notes the running total: 23 valid ids
  // give three statements and covered 10, 20, 23. With an empty list it does nothing, so the
  // closing call after exactly 20 ids adds no third statement.
  auto flush = [&]() {
    if (inList == 0) return;
    if (code == kBatchEdit) {
      statements.push_back(prefix + "  where UserID in(" + list + ");");
    } else {
      // Every code other than kBatchEdit comes here, so pass only the two batch codes. The rows
      // are marked with IsDel and stay in the table.
      statements.push_back("update  attend_user set IsDel=1 where UserID in(" + list + ");");
    }
    if (covered != nullptr) covered->push_back(total);
    list.clear();
    inList = 0;
  };
  for (const std::string& id : ids) {
    long long value = 0;
    if (!ParseId(id, value)) {
      if (skipped != nullptr) ++*skipped;
      continue;
    }
    char buffer[40];
    // Written from the parsed value, not the caller's text: "007" goes in as '7'.
    std::snprintf(buffer, sizeof buffer, inList == 0 ? "'%lld'" : ",'%lld'", value);
    list += buffer;
    ++inList;
    ++total;
    if (inList == kBatchIdsPerStatement) flush();
  }
  flush();
  return statements;
}

std::string NormaliseNumberText(const std::string& text) {
  const char* p = text.c_str();
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\v' || *p == '\f') ++p;
  errno = 0;
  char* end = nullptr;
  // A number beyond 64 bits comes back as the nearest limit, since errno is not consulted here.
  long long value = std::strtoll(p, &end, 10);
  if (end == p) value = 0;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%lld", value);
  return buffer;
}

std::string ImportExtrasUpdate(const ImportRow& row, const std::vector<std::string>& columns,
                               const std::string& userId) {
  if (columns.empty()) return std::string();
  std::string sql = "update attend_user set ";
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) sql += ",";
    const auto found = row.find(columns[i]);
    sql += " " + columns[i] + "='" + EscapeSqlText(found != row.end() ? found->second.c_str() : "") + "'";
  }
  // A userId without digits addresses UserId '0'.
  return sql + "  where  UserId='" + NormaliseNumberText(userId) + "'";
}


std::string CutUtf8(const std::string& text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  // text[end] is the first byte left out; if it continues a character, the cut moves back to that
  // character's start. Two three-byte characters cut at 4 bytes keep 3.
  size_t end = maxBytes;
  // Back to the start of the character that would be split.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

bool IsPlainKeyName(const std::string& key) {
  if (key.empty() || key == "." || key == "..") return false;
  return key.find_first_of("\\/:") == std::string::npos;
}

bool IsInsideFolder(const std::string& relative) {
  if (relative.empty() || relative[0] == '\\' || relative[0] == '/') return false;
  size_t start = 0;
  // start may equal the size: a path ending in a separator has an empty last part, which passes.
  while (start <= relative.size()) {
    const size_t end = relative.find_first_of("\\/", start);
    const std::string part = relative.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Only a whole part counts: "a\..\b" is refused although it would end inside the folder, while
    // "a..b" passes.
    if (part == "..") return false;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return true;
}

CString ImportResultText(int code, const TextLookup& text) {
  // For -1021 the kind is 1 and the picture is 21 / 10 + 1 = 3; -90001 has kind 90, which takes
  // the default text, and picture 1.
  const int magnitude = code < 0 ? -code : code;
  const int kind = magnitude / 1000;
  const int picture = (magnitude % 100) / 10 + 1;
  CString format;
  switch (kind) {
    case 1:
      format = text("IMPORT_STATE_TIP_FACE_ERROR1", L"第%d张图无人脸");
      break;
    case 2:
      format = text("IMPORT_STATE_TIP_FACE_ERROR2", L"第%d张图人脸不正");
      break;
    case 5:
      format = text("IMPORT_STATE_TIP_FACE_ERROR5", L"导入资料无效");
      break;
    case 6:
      format = text("STR_TIP_IMGFILE_ERROR", L"图片文件无效");
      break;
    default:
      format = text("IMPORT_STATE_TIP_FACE_ERROR", L"导入第%d张图失败");
      break;
  }
  // The number fills the text's place; a translation without one is shown as it stands.
  return FillText(format, {NumberText(picture)});
}

bool WidenFaceBox(FACE_BOX& box, int width, int height) {
  // Both measures are taken before a side moves. A box of 100-200 by 100-250 in a 1000 by 800
  // picture becomes 50-250 by -50-400; only the top is clamped, to 0, and the result is true.
  const int half = (box.right - box.left) / 2;
  const int faceHeight = box.bottom - box.top;
  box.left -= half;
  box.right += half;
  box.top -= faceHeight;
  box.bottom += faceHeight;
  int clamped = 0;
  // A side that lands exactly on the picture's edge counts as clamped too.
  if (box.left <= 0) {
    box.left = 0;
    ++clamped;
  }
  if (box.top <= 0) {
    box.top = 0;
    ++clamped;
  }
  if (box.right >= width) {
    box.right = width - 1;
    ++clamped;
  }
  if (box.bottom >= height) {
    box.bottom = height - 1;
    ++clamped;
  }
  return clamped < 4;
}

void FitCropSize(int& width, int& height) {
  const int larger = width > height ? width : height;
  if (larger <= 900) return;
  // One factor for both sides keeps the proportions: 1800 by 1200 gives 0.5 and so 900 by 600.
  const double scale = 900.0 / larger;
  width = static_cast<int>(width * scale);
  height = static_cast<int>(height * scale);
}

std::string MinutesToHoursText(int64_t minutes) {
  if (minutes <= 0) return "0";
  char buffer[32];
  // 95 minutes give "1.6"; 2 minutes give "0.0", which differs from the "0" of no time at all.
  std::snprintf(buffer, sizeof buffer, "%0.1f", static_cast<double>(minutes) / 60.0);
  return buffer;
}

}  // namespace attend
