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
