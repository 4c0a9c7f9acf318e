// ExportRecordsToXlsx: writes the rows of a record page's query into "export.xlsx" in the target folder, with
// the pictures the rows name copied into its "faceData" folder. Runs on the page's job thread with a database
// connection of its own (opened with the account given), reads page by page (by key, or by offset without one),
// and reports progress to the page through PostText: id 200 while it works, 208 when it finished, 209 when it was
// stopped, the queries kept failing or the workbook refused a row (the rows read so far are saved either way),
// or the workbook could not be written. The end texts say which and count only the rows written; none of them is
// "still writing". A result longer than a sheet goes on to further sheets, each headed by the titles.
#pragma once

#include <json/json.h>

#include <map>
#include <string>
#include <vector>

#include "core/XlsxHelper.h"
#include "mysql/DbSettings.h"
#include "platform/win/cstring.h"

class CHttpRecordTBaseDialog;

// A column shown as value / divisor through a printf format ("Temperature": 10, "%0.1f").
struct EXPORT_VALUE_FORMAT {
  double divisor = 1;
  std::string format;
};
typedef std::map<std::string, EXPORT_VALUE_FORMAT> ExportValueFormats;

// Progress ids of the export's texts.
constexpr int kExportProgressId = 200;
constexpr int kExportFinishedId = 208;
constexpr int kExportUnfinishedId = 209;
// The workbook an export writes into its folder.
constexpr const wchar_t* kExportFileName = L"export.xlsx";
// Rows per page by key, and per page by offset without a key field.
constexpr int kExportKeyPageRows = 1000;
constexpr int kExportOffsetPageRows = 5000;

int ExportRecordsToXlsx(CHttpRecordTBaseDialog* page, const DbSettings& account, const CString& targetFolder,
                        const std::vector<std::string>& fields, const std::string& query, const std::string& keyField,
                        const std::vector<std::string>& pictureFields, const std::vector<CString>& titles,
                        const ExportValueFormats* formats, int sheetRows = kXlsxSheetRows);

// The pieces of the export, for its tests.
namespace record_export {
// Where the query's own word stands: the word in any case, with white space, a parenthesis or an end on each
// side, outside quoted literals, quoted names and parentheses; the first or the last such place, npos for none.
size_t FindSqlWord(const std::wstring& query, const wchar_t* word, bool last);
// True when the query has a where clause of its own (FindSqlWord of "where").
bool HasWhereClause(const std::string& query);
// A progress text with the count: its first "%d" is replaced by the number ("%%" gives "%"), or the number is
// appended when the text has none. Any other "%" sequence stays as it is.
CString CountText(const CString& text, long long count);
// The page query after the last key (the key already escaped), or at the offset without a key field.
std::string KeyPageQuery(const std::string& query, const std::string& keyField, const std::string& escapedLastKey);
std::string OffsetPageQuery(const std::string& query, long long offset);
// A JSON value read as the export reads numbers: integers unchanged, reals truncated, texts as decimal
// integers, true 1, anything else 0.
long long ValueAsInteger(const Json::Value& value);
std::string FormatValue(const Json::Value& value, const EXPORT_VALUE_FORMAT& format);
// The header row: each field mapped to its title, or to itself when the titles run out.
Json::Value HeaderRow(const std::vector<std::string>& fields, const std::vector<CString>& titles);
}  // namespace record_export
