// The staff page's SQL and texts apart from its windows: the list query, page sizes, the batch statements, the
// import's value lists, number and name normalisation, the face-box arithmetic of imported pictures and the
// texts of import results. Pure functions, any thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "client/attendance/AttendQueries.h"

namespace attend {

// ---- The staff list (attend_user_v) ----
// departId > 0 filters the department; a non-empty name takes the names that begin with it (escaped here).
// withLimit appends " limit (page-1)*size,size ;".
std::wstring UserListQuery(int64_t departId, const std::wstring& name, int page, int pageSize, bool withLimit);
// The rule cell of a staff row: the rule's name; for a row whose rule has no rule row, the name the staff form
// gives its id (1 the default rule, 0 or below no attendance), else the id itself.
CString StaffRuleText(const std::wstring& ruleId, const std::wstring& ruleName, const TextLookup& text);
// Rows (or thumbnails) of one page: grid mode (h/120)*(w/150), at least 10; list mode (h-30)/30, at least 40.
int StaffPageSize(int displayMode, int listWidth, int listHeight);

// ---- Batch edit and delete ----
constexpr int kBatchEdit = 801;
constexpr int kBatchDelete = 802;
constexpr int kBatchIdsPerStatement = 10;
// The statements of a batch job, ten ids each. Ids are parsed to integers and written as quoted numbers; a
// text that is no whole number is left out (skipped counts them). edit: prefix + "  where UserID in(...);";
// delete: "update  attend_user set IsDel=1 where UserID in(...);". The ids each statement covers are counted in
// covered (the running total after it).
// The set part of a batch edit: "update attend_user set " + each field whose value differs from the record's
// as name='escaped value', separated by ","; empty when nothing changed. Only names of letters, digits and "_".
std::string BatchEditPrefix(const std::map<std::string, std::string>& values,
                            const std::map<std::string, std::string>& record);
std::vector<std::string> BatchStatements(int code, const std::string& prefix, const std::vector<std::string>& ids,
                                         std::vector<int>* covered, int* skipped);

// ---- Bulk import ----
// The decimal form of the 64-bit integer the text starts with (white space and a sign allowed), "0" without
// digits: "007" 7, "12ab" 12, "abc" 0, " -3" -3.
std::string NormaliseNumberText(const std::string& text);
// The update that writes an imported person's extra columns (column='escaped value', '' for a column the row
// lacks) for the id's number; empty without columns. The names come from the program, never from the workbook.
std::string ImportExtrasUpdate(const ImportRow& row, const std::vector<std::string>& columns,
                               const std::string& userId);
// The first maxBytes bytes of UTF-8 text, ended at a character boundary.
std::string CutUtf8(const std::string& text, size_t maxBytes);
// True for a name that can stand as a file name: not empty, no "\", "/" or ":", not "." or "..".
bool IsPlainKeyName(const std::string& key);
// True when a relative picture path stays inside its folder (no ".." part, no leading separator).
bool IsInsideFolder(const std::string& relative);

// Result codes of the face check of an import row.
constexpr int kImportNoData = -5001;
constexpr int kImportNotJpeg = -6001;
constexpr int kImportTooLarge = -6002;
constexpr int kFaceNone = -1001;
constexpr int kFaceNotUpright = -2001;
constexpr int kFaceCheckFailed = -90001;
// The text of a non-zero result: kind |c|/1000 chooses the text, picture (|c| mod 100)/10 + 1 fills its %d.
CString ImportResultText(int code, const TextLookup& text);

// A face box in pixels (right and bottom inclusive, as the detector gives them).
struct FACE_BOX {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};
// Widens the box to twice the face's width and three times its height around the face and clamps it to the
// picture; false when all four sides had to be clamped (the picture is then kept whole).
bool WidenFaceBox(FACE_BOX& box, int width, int height);
// The size a crop is scaled to so that neither side exceeds 900 pixels (unchanged when it fits).
void FitCropSize(int& width, int& height);

// ---- Periods of reports ----
// Minutes as hours with one decimal ("1.5"); 0 and below give "0".
std::string MinutesToHoursText(int64_t minutes);

}  // namespace attend
