// The statements the record pages share: the count of a page query and the lists their filter combos and form
// lists fill from (departments, meeting rooms, rules). Pure, any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Every department row (DeptID, DeptName, DeptInfo).
constexpr const char kDepartRowsQuery[] = "select * from attend_depart ;";
// Every meeting room row (RoomID, RoomName, RoomInfo).
constexpr const char kRoomRowsQuery[] = "select * from signin_room ;";
// Every rule's id and name, for the rule lists of the staff forms.
constexpr const char kRuleNamesQuery[] = "select RuleID,RuleName from  attend_rule;";

namespace attend {
// Every department's id and name.
constexpr const char kDepartListQuery[] = "select DeptID,DeptName from attend_depart;";
}  // namespace attend

// The total of a page query: the query cut before its own limit clause (outside literals and parentheses)
// counted as a derived table; empty when the query has no such clause or no " * " (such pages are not counted).
// A page of RecordPageByKeys is counted on its table under the page's conditions.
std::wstring MakeCountQuery(const std::wstring& pageQuery);

// The cameras whose records a user may read and act on: every camera (the administrator), or only those
// listed - none when the list is empty.
struct CameraScope {
  bool all = true;
  std::vector<int64_t> ids;
};

// The where-clause piece that keeps a query to the scope: empty for every camera, else "<column> in (...)"
// with the ids ("<column> in (-1)" when there are none, which no row matches).
std::wstring CameraScopeCondition(const CameraScope& scope, const wchar_t* column);

// A record view paged newest first: the view, the table whose rows it shows one for one (joined to names that
// never add or drop a row), and the time the pages run by. Table and view share the record id "RecordID" and
// every column the page's conditions name, and the table has an index for each filter that ends in the time.
struct RECORD_PAGING {
  const wchar_t* view;
  const wchar_t* table;
  const wchar_t* timeField;
};

// One page of a filtered record view, newest first by time and then by record id. `filtered` is
// "select * from <view>" with the page's where clause. The page's ids are found on the table alone, whose index
// of filter and time holds the record id, so the rows before a deep page are passed over inside that index and
// never read whole or joined; only the page's own rows are read through the view. A text of another shape is
// paged by plain offset.
std::wstring RecordPageByKeys(const std::wstring& filtered, const RECORD_PAGING& paging, long long offset, int rows);
