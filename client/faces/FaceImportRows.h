// The import's per-row rules that need no database: the number a text starts with, the defaults of a staff
// row, the outcome texts of the face check, the value list of the staff import call and the validity bounds of
// a synchronised face and the user ids it can store.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/StaffRecords.h"
#include "client/faces/FaceProtocol.h"

namespace faces {

constexpr size_t kMaxUserNameBytes = 30;

// The decimal number at the start of a text (a sign allowed); 0 when there is none.
int64_t LeadingNumber(const std::string& text);
// At most maxBytes of a UTF-8 text, cut before a character that would not fit whole.
std::string CutUtf8(const std::string& text, size_t maxBytes);
// RuleID as a number (empty: "1"), default StartTM and EndTM, UserID "0" when empty, UserName below 30 bytes.
void NormaliseImportRow(attend::ImportRow& row);
// The failure text of a face-check code, and the number of the picture it names.
TextRef FaceCheckFailureText(int code);
int FaceCheckPictureNumber(int code);
// The values of the staff import call: each column's value escaped and quoted ('' when absent), joined by ",".
std::string ImportCallValues(const attend::ImportRow& row, const std::vector<std::string>& columns);
// The send's staff query of one page: the page's query narrowed to ids after lastUserId, 500 rows in id order.
std::string StaffPageQuery(const std::wstring& staffQuery, const std::wstring& lastUserId);
// A camera's person stored as staff: the lookup of the id (its row tells the person exists) and the insert of
// the person with the picture's path and the department's id. Values are escaped and quoted.
std::string SyncedStaffLookup(const std::wstring& userId);
std::string SyncedStaffInsert(const std::wstring& userId, const std::wstring& name, const std::wstring& card,
                              const std::wstring& picture, const std::wstring& deptId, const std::wstring& start,
                              const std::wstring& end);
// Start within 1980-01-01 00:00:00 .. 2038-01-01 00:00:00; end not before the start nor after 2038.
void ClampValidity(std::wstring& start, std::wstring& end);
// A staff member's id as the staff table keeps it: decimal digits only, within a BIGINT. The staff
// form, the import and the face ids sent to cameras (the id and one digit) all hold to it; a camera's face
// enrolled elsewhere may carry any text.
bool IsStaffUserId(const std::wstring& id);

}  // namespace faces
