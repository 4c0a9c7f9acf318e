#include "BaseClass/RecordQueries.h"

#include <cwctype>
#include <iterator>

#include "BaseClass/RecordExport.h"

namespace {

constexpr wchar_t kKeysHead[] = L"select v.* from (select RecordID, ";
constexpr wchar_t kKeysTime[] = L" as PageTime from ";
constexpr wchar_t kKeysTail[] = L") pg straight_join ";

// The count of a page made by RecordPageByKeys: the table under the page's conditions; empty for another text.
std::wstring KeyedPageCount(const std::wstring& pageQuery) {
  const size_t head = std::size(kKeysHead) - 1;
  const size_t time = pageQuery.find(kKeysTime);
  const size_t tail = pageQuery.rfind(kKeysTail);
  if (pageQuery.compare(0, head, kKeysHead) != 0 || time == std::wstring::npos || tail == std::wstring::npos ||
      tail < time) {
    return std::wstring();
  }
  const size_t start = time + std::size(kKeysTime) - 1;
  const std::wstring keys = pageQuery.substr(start, tail - start);
  const size_t order = record_export::FindSqlWord(keys, L"order", true);
  if (order == std::wstring::npos) return std::wstring();
  return L"select count(0) as cnt from " + keys.substr(0, order);
}

}  // namespace

// The page's ids are gathered first and joined to the view in that order (straight_join): whatever the table's
// statistics say, the view's rows are read by their key, only for the page. The page is sorted by the ids' own
// time, so that the sort touches the page's ids alone, never the view's wide rows.
std::wstring RecordPageByKeys(const std::wstring& filtered, const RECORD_PAGING& paging, long long offset, int rows) {
  const std::wstring head = std::wstring(L"select * from ") + paging.view;
  const std::wstring limit = L" limit " + std::to_wstring(offset) + L"," + std::to_wstring(rows) + L" ";
  const std::wstring time(paging.timeField);
  if (filtered.compare(0, head.size(), head) != 0 ||
      (filtered.size() > head.size() && !std::iswspace(static_cast<wint_t>(filtered[head.size()])))) {
    return filtered + L" order by " + time + L" desc, RecordID desc" + limit;
  }
  const std::wstring conditions = filtered.substr(head.size());
  return kKeysHead + time + kKeysTime + paging.table + L" " + conditions + L" order by " + time +
         L" desc, RecordID desc" + limit + kKeysTail + paging.view +
         L" v on v.RecordID=pg.RecordID order by pg.PageTime desc, pg.RecordID desc";
}

// Cut before the query's own limit clause (never a "limit" inside a literal or a subquery), so that a filter
// literal holding " * " or " limit " counts as it filters.
std::wstring MakeCountQuery(const std::wstring& pageQuery) {
  const std::wstring keyed = KeyedPageCount(pageQuery);
  if (!keyed.empty()) return keyed;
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
