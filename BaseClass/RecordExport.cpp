#include "BaseClass/RecordExport.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <filesystem>
#include <system_error>

#include "core/PictureStore.h"
#include "core/FileNameUtil.h"
#include "BaseClass/HttpRecordTBaseDialog.h"
#include "core/TextConvert.h"
#include "core/WriteLog.h"
#include "core/XlsxHelper.h"
#include "mysql/XMysql.h"
#include "platform/win/file.h"
#include "platform/win/path.h"

namespace record_export {

size_t FindSqlWord(const std::wstring& query, const wchar_t* word, bool last) {
  auto separates = [](wchar_t c) { return std::iswspace(static_cast<wint_t>(c)) || c == L'(' || c == L')'; };
  const size_t length = std::wcslen(word);
  size_t found = std::wstring::npos;
  int depth = 0;
  for (size_t i = 0; i < query.size(); ++i) {
    const wchar_t c = query[i];
    if (c == L'\'' || c == L'"' || c == L'`') {
      // A quoted literal or name: a backslash escapes the next character, a doubled quote stands for one.
      for (++i; i < query.size(); ++i) {
        if (query[i] == L'\\' && c != L'`') {
          ++i;
        } else if (query[i] == c) {
          if (i + 1 < query.size() && query[i + 1] == c) {
            ++i;
          } else {
            break;
          }
        }
      }
    } else if (c == L'(') {
      ++depth;
    } else if (c == L')') {
      if (depth > 0) --depth;
    } else if (depth == 0 && (i == 0 || separates(query[i - 1])) && i + length <= query.size() &&
               wcsncasecmp(query.c_str() + i, word, length) == 0 &&
               (i + length == query.size() || separates(query[i + length]))) {
      if (!last) return i;
      found = i;
    }
  }
  return found;
}

bool HasWhereClause(const std::string& query) {
  // Bytes widen one to one, so the quotes and parentheses of a UTF-8 text stay where they are.
  return FindSqlWord(std::wstring(query.begin(), query.end()), L"where", false) != std::wstring::npos;
}

CString CountText(const CString& text, long long count) {
  const std::wstring number = std::to_wstring(count);
  const std::wstring source(text.GetString());
  std::wstring out;
  bool placed = false;
  for (size_t i = 0; i < source.size(); ++i) {
    if (source[i] == L'%' && i + 1 < source.size() && source[i + 1] == L'%') {
      out += L'%';
      ++i;
    } else if (!placed && source.compare(i, 2, L"%d") == 0) {
      out += number;
      placed = true;
      ++i;
    } else {
      out += source[i];
    }
  }
  if (!placed) out += number;
  return CString(out.c_str());
}

std::string KeyPageQuery(const std::string& query, const std::string& keyField, const std::string& escapedLastKey) {
  std::string sql = query;
  sql += HasWhereClause(query) ? "  and  " : "  where  ";
  sql += keyField + " >'" + escapedLastKey + "' order by " + keyField + " asc limit 0," +
         std::to_string(kExportKeyPageRows) + ";";
  return sql;
}

std::string OffsetPageQuery(const std::string& query, long long offset) {
  return query + "    limit " + std::to_string(offset) + "," + std::to_string(kExportOffsetPageRows) + ";";
}

long long ValueAsInteger(const Json::Value& value) {
  if (value.isInt64()) return value.asInt64();
  if (value.isUInt64()) return static_cast<long long>(value.asUInt64());
  if (value.isDouble()) return static_cast<long long>(value.asDouble());
  if (value.isString()) return std::strtoll(value.asCString(), nullptr, 10);
  if (value.isBool()) return value.asBool() ? 1 : 0;
  return 0;
}

std::string FormatValue(const Json::Value& value, const EXPORT_VALUE_FORMAT& format) {
  const double number = static_cast<double>(ValueAsInteger(value)) / format.divisor;
  char text[128];
  std::snprintf(text, sizeof text, format.format.c_str(), number);
  return text;
}

Json::Value HeaderRow(const std::vector<std::string>& fields, const std::vector<CString>& titles) {
  Json::Value header(Json::objectValue);
  for (size_t i = 0; i < fields.size(); ++i) {
    header[fields[i]] = i < titles.size() ? WstringToUtf8(std::wstring(titles[i].GetString())) : fields[i];
  }
  return header;
}

}  // namespace record_export

namespace {

using namespace record_export;

constexpr int kMaxFailuresInARow = 10;
constexpr int kProgressEveryRows = 100;
constexpr int kReconnectWaitMs = 1000;

// The export's view of its page: progress texts in the page's language, and whether its thread still runs.
class ExportRun {
 public:
  ExportRun(CHttpRecordTBaseDialog* page, CString folder) : m_page(page), m_folder(std::move(folder)) {}

  void Progress(int id, const char* key, const wchar_t* defaultText, int count) {
    // A translated text is never a format: its "%d" is replaced by the count.
    const CString text = CountText(m_page->GetText(key, defaultText), count);
    m_page->m_strProgress = text;
    m_page->PostText(id, L"%s", text.GetString());
  }
  void Progress(int id, const char* key, const wchar_t* defaultText) {
    m_page->m_strProgress = m_page->GetText(key, defaultText);
    m_page->PostText(id, L"%s", m_page->m_strProgress.GetString());
  }
  bool Running() { return m_page->IsRunning() != 0; }
  void Wait(int ms) { m_page->Wait(ms, 50); }
  void Finish() { m_page->m_nRunning = 0; }
  const CString& Folder() const { return m_folder; }

 private:
  CHttpRecordTBaseDialog* m_page;
  CString m_folder;
};

void ExportProgressCount(ExportRun& run, int count) {
  run.Progress(kExportProgressId, "TABSERECORD_EXPORT_DATA_FORMAT", L"导出数据中%d...", count);
}

// Copies the row's picture into "faceData" and leaves the copy's bare name in the row. Only a regular file
// is copied, and only under a name that is one safe path component.
void CopyRowPicture(Json::Value& row, const std::string& field, size_t position, const CString& pictureId,
                    long long rowNumber, const CString& faceFolder) {
  const std::string source = row[field].asString();
  if (source.empty()) return;
  CString name;
  name.Format(L"%s_%d.jpg", pictureId.GetString(), static_cast<int>(position));
  if (!IsValidFileName(name)) name.Format(L"%lld_%d.jpg", rowNumber, static_cast<int>(position));
  const CString sourcePath = LocalPicturePath(CString(Utf8ToWstring(source).c_str()));
  std::error_code error;
  if (std::filesystem::is_regular_file(win::ToNativePath(sourcePath.GetString()), error)) {
    CopyFileW(sourcePath, faceFolder + L"\\" + name, FALSE);  // a failed copy leaves the name and goes on
  }
  row[field] = WstringToUtf8(std::wstring(name.GetString()));
}

}  // namespace

int ExportRecordsToXlsx(CHttpRecordTBaseDialog* page, const DbSettings& account, const CString& targetFolder,
                        const std::vector<std::string>& fields, const std::string& query, const std::string& keyField,
                        const std::vector<std::string>& pictureFields, const std::vector<CString>& titles,
                        const ExportValueFormats* formats, int sheetRows) {
  XMysql db;
  ExportRun run(page, targetFolder);
  run.Progress(kExportProgressId, "BASEDLG_EXPORT_RECORD", L"导出记录中...");

  CreateDirectoryW(targetFolder, nullptr);
  const CString faceFolder = targetFolder + L"\\faceData";
  if (!pictureFields.empty()) CreateDirectoryW(faceFolder, nullptr);
  XlsxRowWriter* writer =
      XlsxNewWriter(std::wstring((targetFolder + L"\\" + kExportFileName).GetString()), sheetRows);
  // Only a written row counts: one the workbook refused leaves the export unfinished.
  long long refused = XlsxAppendJsonRow(writer, fields, HeaderRow(fields, titles)) == 1 ? 0 : 1;

  const bool byKey = !keyField.empty();
  std::string lastKey = "0";
  long long read = 0;      // rows taken from the query: the offset of the next page without a key
  long long exported = 0;  // rows written into the workbook
  int failures = 0;
  bool finished = false;
  while (run.Running()) {
    if (!db.IsOpen() &&
        !db.Open(account.DbHost.c_str(), account.DbScheme.c_str(), account.DbUser.c_str(), account.DbPass.c_str(),
                 account.DbPort)) {
      run.Progress(kExportProgressId, "CONNECT_DB_ERROR", L"连接数据库失败");
      run.Wait(kReconnectWaitMs);
      continue;
    }
    // The last key comes from a row: it reaches the statement escaped.
    const std::string sql = byKey ? KeyPageQuery(query, keyField, db.EscapeText(lastKey)) : OffsetPageQuery(query, read);
    ExportProgressCount(run, static_cast<int>(exported));
    Json::Value rows;
    int64_t count = 0;
    if (!db.Select_SQL_V1(sql.c_str(), rows, count)) {
      if (++failures > kMaxFailuresInARow) break;
      continue;
    }
    failures = 0;
    if (!rows.isArray() || rows.empty()) {
      finished = true;
      run.Finish();
      break;
    }
    const std::string pageStartKey = lastKey;
    for (Json::Value& row : rows) {
      if (!run.Running()) break;
      if (exported % kProgressEveryRows == 0) ExportProgressCount(run, static_cast<int>(exported));
      if (byKey) lastKey = row[keyField].asString();
      // Without a key the row number tells the pictures apart.
      const CString pictureId = byKey ? CString(Utf8ToWstring(lastKey).c_str()) : [&] {
        CString id;
        id.Format(L"%lld", read);
        return id;
      }();
      for (size_t p = 0; p < pictureFields.size(); ++p) {
        CopyRowPicture(row, pictureFields[p], p, pictureId, read, faceFolder);
      }
      if (formats != nullptr) {
        for (const auto& [field, format] : *formats) {
          if (row.isMember(field)) row[field] = FormatValue(row[field], format);
        }
      }
      ++read;
      if (XlsxAppendJsonRow(writer, fields, row) == 1) {
        ++exported;
      } else {
        ++refused;
      }
    }
    // A key that does not move on would read the same page for ever: the rows have ended.
    const bool keyStuck = byKey && lastKey == pageStartKey;
    const bool lastOffsetPage = !byKey && rows.size() < static_cast<Json::ArrayIndex>(kExportOffsetPageRows);
    if ((keyStuck || lastOffsetPage) && run.Running()) {
      finished = true;
      run.Finish();
    }
  }

  run.Progress(kExportProgressId, "TABSERECORD_WRITERECCNT_FORMAT", L"写入文件中，共%d条记录...",
               static_cast<int>(exported));
  const bool saved = XlsxSaveWriter(writer);
  XlsxFreeWriter(writer);
  if (refused > 0) {
    Json::Value entry;
    entry["ac"] = "export";
    entry["msg"] = "rows not written";
    entry["refused"] = static_cast<Json::Int64>(refused);
    entry["written"] = static_cast<Json::Int64>(exported);
    entry["func"] = "ExportRecordsToXlsx";
    WRITE_LOG(entry, 1);
  }
  if (!saved) {
    // The workbook's place is taken, not writable or full: nothing was exported, whatever was read.
    Json::Value entry;
    entry["ac"] = "export";
    entry["msg"] = "workbook not saved";
    entry["func"] = "ExportRecordsToXlsx";
    WRITE_LOG(entry, 1);
    run.Progress(kExportUnfinishedId, "TABSERECORD_EXPSAVE_ERROR", L"导出失败：文件无法写入");
  } else if (finished && refused == 0) {
    run.Progress(kExportFinishedId, "TABSERECORD_EXPOK_FORMAT", L"导出数据成功，共%d条记录", static_cast<int>(exported));
  } else {
    run.Progress(kExportUnfinishedId, "TABSERECORD_EXPSTOPPED_FORMAT", L"导出未完成，已写入%d条记录",
                 static_cast<int>(exported));
  }
  db.Close();
  return 0;
}
