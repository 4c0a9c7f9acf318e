// The monthly attendance sheet of the report page: one row per person with the month's days (in and out
// times, coloured by the day's state) and the month's totals, styled, merged and frozen at C4. Built with
// libxlsxwriter into a temporary file beside the target and put in place only when complete. Pure apart from
// the file; any thread.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "client/attendance/AttendQueries.h"

namespace attend {

// One calendar day of a person as the daily query gives it.
struct DETAIL_DAY {
  std::string ruleDate;
  std::string inTime;
  std::string outTime;
  std::string overTime;
  int state = 0;
  int isWorkDate = 0;
};
enum DetailFill { kDetailWhite = 0, kDetailYellow = 1, kDetailRed = 2 };
// The day of the month of a "YYYY-MM-DD" date (1-31); 0 when the text is not such a date.
int DetailDayOfMonth(const std::string& ruleDate);
// The day cell's text (times cut to their last 8 characters, a third line for overtime, "X" for a work day
// without an in time) and fill.
std::string DetailDayText(const DETAIL_DAY& day, DetailFill& fill);

// One person row: the report view's columns (UTF-8) and the calendar days.
struct DETAIL_PERSON {
  std::map<std::string, std::string> report;
  std::vector<DETAIL_DAY> days;
};
// The persons one sheet holds below its three heading rows; a report of more is refused before it is read.
constexpr int kDetailMaxPersons = 1048576 - 3;
// Writes the sheet; true when the workbook was saved at path (an existing file is replaced in one step), false
// also for more than kDetailMaxPersons persons, which the sheet cannot hold.
bool WriteDetailWorkbook(const std::wstring& path, const std::string& monthText,
                         const std::vector<DETAIL_PERSON>& persons, const TextLookup& text);

}  // namespace attend
