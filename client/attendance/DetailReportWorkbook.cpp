/*
 * Builds the monthly attendance sheet as an xlsx file: one row per person, with 31 day columns and
 * twelve trailing columns of totals and signature. WriteDetailWorkbook first lays a bordered blank
 * grid, then writes headings and values over it; for each stored day DetailDayOfMonth picks the
 * column and DetailDayText gives the text and fill. The column numbers of grid, headings and
 * totals depend on each other and must change together. The workbook is written beside its target
 * and renamed at the end, so a failed run leaves an earlier report in place.
 */
#include "client/attendance/DetailReportWorkbook.h"

#include <xlsxwriter.h>

#include <filesystem>

#include "core/TextConvert.h"
#include "client/attendance/StaffQueries.h"
#include "platform/win/path.h"

namespace attend {

namespace {

// Cuts a date and time down to its time: "2024-03-05 08:30:00" gives "08:30:00". Text of eight
// bytes or fewer, empty included, comes back unchanged.
std::string LastEight(const std::string& text) { return text.size() > 8 ? text.substr(text.size() - 8) : text; }

std::string Utf8(const CString& text) { return WideToUtf8(text.GetString()); }

constexpr int kLastColumn = 44;  // AS, zero-based
constexpr int kFirstDayColumn = 2;  // C

struct Formats {
  lxw_format* title;
  lxw_format* name;
  lxw_format* body;
  // Indexed by DetailFill, so a new fill value needs a larger array and its own Styled call.
  lxw_format* fills[3];
};

// The workbook owns the returned format. A fill of 0xFFFFFFFF means no fill at all, which differs
// from 0xFFFFFF, a solid white background.
lxw_format* Styled(lxw_workbook* workbook, double size, bool bold, uint32_t fill) {
  lxw_format* format = workbook_add_format(workbook);
  format_set_align(format, LXW_ALIGN_CENTER);
  format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
  format_set_text_wrap(format);
  format_set_shrink(format);
  format_set_border(format, LXW_BORDER_THIN);
  format_set_border_color(format, 0x000000);
  format_set_font_name(format, "Arial");
  format_set_font_size(format, size);
  if (bold) format_set_bold(format);
  if (fill != 0xFFFFFFFFu) {
    format_set_pattern(format, LXW_PATTERN_SOLID);
    format_set_bg_color(format, fill);
  }
  return format;
}

}  // namespace

// Returns 0 when the text does not parse or the day lies outside 1 to 31. "2024-3-15" gives 15,
// and so does "2024-03-15 00:00:00", as whatever follows the day is ignored. Year and month are
// read just to get past them; their values are not checked.
int DetailDayOfMonth(const std::string& ruleDate) {
  // "Y-M-D" with at most 4, 2 and 2 digits; read by hand, as a scan of the format cost a sheet of a thousand
  // persons a tenth of its time.
  size_t at = 0;
  int fields[3] = {};
  const size_t widths[3] = {4, 2, 2};
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      // A field longer than its width ends up here too: in "20245-01-02" the year stops after four
      // digits and the 5 is not a dash.
      if (at >= ruleDate.size() || ruleDate[at] != '-') return 0;
      ++at;
    }
    const size_t start = at;
    while (at < ruleDate.size() && at - start < widths[i] && ruleDate[at] >= '0' && ruleDate[at] <= '9') {
      fields[i] = fields[i] * 10 + (ruleDate[at++] - '0');
    }
    if (at == start) return 0;
  }
  return fields[2] >= 1 && fields[2] <= 31 ? fields[2] : 0;
}

std::string DetailDayText(const DETAIL_DAY& day, DetailFill& fill) {
  // Tested first because state 80 also lies in the 10 to 99 range below and would otherwise turn
  // yellow.
  if (day.isWorkDate == 0 || day.state == 80) {
    fill = kDetailWhite;
  } else if ((day.state >= 10 && day.state <= 99) || day.state == 2 || day.state == 3 || day.state == 5) {
    fill = kDetailYellow;
  } else if (day.state == 1) {
    fill = kDetailWhite;
  } else {
    fill = kDetailRed;
  }
  // Overrides the colour chosen above: a work day without an in time is a red X whatever its
  // state, and its out time and overtime are not shown.
  if (day.inTime.empty() && day.isWorkDate == 1) {
    fill = kDetailRed;
    return "X";
  }
  // The out line is present even when empty, so overtime stays on the third line. A day off
  // without times yields a lone line break.
  std::string text = LastEight(day.inTime) + "\n" + LastEight(day.outTime);
  if (!day.overTime.empty()) text += "\n" + LastEight(day.overTime);
  return text;
}

bool WriteDetailWorkbook(const std::wstring& path, const std::string& monthText,
                         const std::vector<DETAIL_PERSON>& persons, const TextLookup& text) {
  const std::filesystem::path target(win::ToNativePath(path));
  // Same folder as the target, so the final rename stays on one volume.
  const std::filesystem::path temporary = target.string() + ".part";
  lxw_workbook* workbook = workbook_new(temporary.c_str());
  if (workbook == nullptr) return false;
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Sheet1");
  Formats formats{};
  formats.title = Styled(workbook, 20, true, 0xFFFFFFFFu);
  formats.name = Styled(workbook, 10, false, 0xFFFFFFFFu);
  formats.body = Styled(workbook, 8, false, 0xFFFFFFFFu);
  formats.fills[kDetailWhite] = Styled(workbook, 8, false, 0xFFFFFF);
  formats.fills[kDetailYellow] = Styled(workbook, 8, false, 0xFFFF00);
  formats.fills[kDetailRed] = Styled(workbook, 8, false, 0xFF0000);
  // Zero-based row of the last person (row 3 of the sheet when there is none).
  const int lastRow = persons.empty() ? 2 : 2 + static_cast<int>(persons.size());
  // Every cell of the table carries its border and alignment, empty ones included.
  for (int row = 1; row <= lastRow; ++row) {
    for (int column = 0; column <= kLastColumn; ++column) {
      worksheet_write_blank(sheet, row, static_cast<lxw_col_t>(column),
                            column < kFirstDayColumn ? formats.name : formats.body);
    }
  }
  // Keeps the three heading rows and the ID and name columns in view while scrolling.
  worksheet_freeze_panes(sheet, 3, 2);
  CString title = text("ATTEND_RPT_DETAIL_REPORTNAME_FMT", L"{datetime}考勤详细报告");
  title.Replace(L"{datetime}", Utf8ToWide(monthText).c_str());
  worksheet_merge_range(sheet, 0, 0, 0, kLastColumn, Utf8(title).c_str(), formats.title);
  worksheet_merge_range(sheet, 1, 0, 1, 32, Utf8(text("ATTEND_RPT_DETAIL_MOREINFO_TIP", L"正常：√ 旷工：×")).c_str(),
                        formats.name);
  const struct {
    int first, last;
    const char* key;
    const wchar_t* text;
  } groups[] = {{33, 35, "ATTENDRPT_TITLE_SUB_1", L"出勤"}, {36, 37, "ATTENDRPT_TITLE_SUB_2", L"迟到"},
                {38, 39, "ATTENDRPT_TITLE_SUB_3", L"早退"}, {40, 41, "ATTENDRPT_TITLE_SUB_4", L"旷工"},
                {42, 43, "ATTENDRPT_TITLE_SUB_5", L"加班"}};
  // The five groups span columns 33 to 43 without a gap, above the eleven headings of kTotals.
  for (const auto& group : groups) {
    worksheet_merge_range(sheet, 1, group.first, 1, group.last, Utf8(text(group.key, group.text)).c_str(), formats.body);
  }
  worksheet_write_string(sheet, 1, 44, Utf8(text("ATTENDRPT_TITLE_SUB_6", L"确认签名")).c_str(), formats.body);
  worksheet_write_string(sheet, 2, 0, Utf8(text("ATTENDRPT_TITLE_UNAME", L"用户ID")).c_str(), formats.name);
  worksheet_write_string(sheet, 2, 1, Utf8(text("ATTENDRPT_TITLE_DATEANDNAME", L"日期\r\n姓名")).c_str(), formats.name);
  for (int day = 1; day <= 31; ++day) {
    // Day 1 goes to column 2 and day 31 to column 32; the person rows below use the same day + 1
    // offset.
    worksheet_write_string(sheet, 2, static_cast<lxw_col_t>(day + 1), std::to_string(day).c_str(), formats.body);
  }
  static const std::pair<const char*, const wchar_t*> kTotals[] = {
      {"ATTENDRPT_TITLE_SUB2_0", L"正常"}, {"ATTENDRPT_TITLE_SUB2_1", L"实到"}, {"ATTENDRPT_TITLE_SUB2_2", L"应到"},
      {"ATTENDRPT_TITLE_SUB2_3", L"次数"}, {"ATTENDRPT_TITLE_SUB2_4", L"时长"}, {"ATTENDRPT_TITLE_SUB2_5", L"次数"},
      {"ATTENDRPT_TITLE_SUB2_6", L"时长"}, {"ATTENDRPT_TITLE_SUB2_7", L"旷工"}, {"ATTENDRPT_TITLE_SUB2_8", L"请假"},
      {"ATTENDRPT_TITLE_SUB2_9", L"次数"}, {"ATTENDRPT_TITLE_SUB2_10", L"时长"}};
  for (int i = 0; i < 11; ++i) {
    worksheet_write_string(sheet, 2, static_cast<lxw_col_t>(33 + i), Utf8(text(kTotals[i].first, kTotals[i].second)).c_str(),
                           formats.body);
  }
  int row = 3;
  for (const DETAIL_PERSON& person : persons) {
    // A column absent from the report gives an empty cell instead of an error.
    auto value = [&](const char* name) {
      const auto found = person.report.find(name);
      return found != person.report.end() ? found->second : std::string();
    };
    // Missing or non-numeric minutes count as 0, so these cells show the text for zero minutes
    // rather than staying empty.
    auto hours = [&](const char* name) {
      return MinutesToHoursText(std::strtoll(value(name).c_str(), nullptr, 10));
    };
    worksheet_write_string(sheet, row, 0, value("UserID").c_str(), formats.name);
    worksheet_write_string(sheet, row, 1, value("UserName").c_str(), formats.name);
    // The order must match kTotals, entry by entry. The twelfth, empty entry is the signature
    // column 44.
    const std::string totals[] = {value("NormDays"),   value("SinginDays"),     value("WorkDays"),
                                  value("LateDays"),   hours("LateMinutes"),    value("LeaveEarlyDays"),
                                  hours("LeaveEarlyMinutes"), value("AbsentDays"), value("LeaveDays"),
                                  value("OverDays"),   hours("OverMinutes"),    ""};
    for (int i = 0; i < 12; ++i) worksheet_write_string(sheet, row, static_cast<lxw_col_t>(33 + i), totals[i].c_str(), formats.body);
    for (const DETAIL_DAY& day : person.days) {
      const int d = DetailDayOfMonth(day.ruleDate);
      // An unreadable date drops that day alone; its cell keeps the blank written earlier. If two
      // entries share a date, the later one wins.
      if (d == 0) continue;
      DetailFill fill = kDetailWhite;
      const std::string cell = DetailDayText(day, fill);
      worksheet_write_string(sheet, row, static_cast<lxw_col_t>(d + 1), cell.c_str(), formats.fills[fill]);
    }
    ++row;
  }
  worksheet_set_column(sheet, 2, 32, 6, nullptr);
  worksheet_set_column(sheet, 33, 43, 4, nullptr);
  worksheet_set_column(sheet, 44, 44, 12, nullptr);
  worksheet_set_row(sheet, 0, 16, nullptr);
  // Writes the file and frees the workbook with its sheet and formats, so none of those pointers
  // may be used afterwards.
  const lxw_error closed = workbook_close(workbook);
  std::error_code error;
  if (closed != LXW_NO_ERROR) {
    std::filesystem::remove(temporary, error);
    return false;
  }
  // Replaces an existing report. If that fails, for instance because the old one is open in
  // another program, the temporary file is removed and the caller gets false.
  std::filesystem::rename(temporary, target, error);
  if (error) {
    std::filesystem::remove(temporary, error);
    return false;
  }
  return true;
}

}  // namespace attend
