#include "BaseClass/RecordQueries.h"

#include <cwctype>

#include "BaseClass/RecordExport.h"

// Cut before the query's own limit clause (never a "limit" inside a literal or a subquery), so that a filter
// literal holding " * " or " limit " counts as it filters.
std::wstring MakeCountQuery(const std::wstring& pageQuery) {
  const size_t limit = record_export::FindSqlWord(pageQuery, L"limit", true);
  const size_t star = pageQuery.find(L" * ");
  if (limit == std::wstring::npos || limit == 0 || star == std::wstring::npos || star == 0) return std::wstring();
  size_t end = limit;
  while (end > 0 && std::iswspace(static_cast<wint_t>(pageQuery[end - 1]))) --end;
  return L"select count(0) as cnt from (" + pageQuery.substr(0, end) + L") t";
}

std::wstring CameraScopeCondition(const CameraScope& scope, const wchar_t* column) {
  if (scope.all) return std::wstring();
  std::wstring ids = L"-1";
  for (int64_t id : scope.ids) ids += L"," + std::to_wstring(id);
  return std::wstring(column) + L" in (" + ids + L")";
}
