// The attendance computation: each person's day from their records and rule, days entered by hand, and
// the monthly summaries, on the real server.
#include "tests/dataserver/SchemaTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using telvane::test::FilledSchemaTest;
using telvane::test::Rows;

namespace {

// Rules: 1 a day shift; 2 a night shift 22:00-06:00 whose day runs from 12:00 to 12:00; 3 a day shift whose
// day ends at 05:00 the next morning. All work Monday to Friday; May 2024 begins on a Wednesday.
class AttendanceCompute : public FilledSchemaTest {
 protected:
  // Device 1 counts for attendance and device 2 does not. The rule calendars cover 2024 only, so a
  // test that uses another year has to call p_Attend_InitRule for it first.
  std::vector<std::string> CommonRows() const override {
    return {
        "insert into sys_device(id, proj_id, name, IsAttend, ptzport) values (1, 1, '考勤门', 1, 1), (2, 1, '食堂', 0, 2)",
        "insert into attend_rule(RuleID, RuleName, BeginTM, EndTM, OverTM, NextDateTM, WorkTime, WorkDate) values "
        "(1, '白班', '08:00:00', '18:00:00', '19:00:00', '23:59:59', '480', '1,2,3,4,5'), "
        "(2, '夜班', '22:00:00', '06:00:00', '07:00:00', '12:00:00', '480', '1,2,3,4,5'), "
        "(3, '晚归', '08:00:00', '18:00:00', '19:00:00', '05:00:00', '480', '1,2,3,4,5')",
        "call p_Attend_InitRule(1, 2024)",
        "call p_Attend_InitRule(2, 2024)",
        "call p_Attend_InitRule(3, 2024)",
    };
  }

  static void AddPerson(int id, int rule) {
    RunAll({"insert into attend_user(UserID, UserName, RuleID, Face1) values (" + std::to_string(id) + ", 'p" +
            std::to_string(id) + "', " + std::to_string(rule) + ", 'f.jpg')"});
  }

  // A recognition as the face capture writer stores it.
  static void AddRecord(int person, int device, const std::string& time) {
    // The third argument is the person's id with a 1 appended, 1011 for person 101. The
    // backslashes are halved twice, once by C++ and once by the SQL literal, which leaves
    // D:\rec\f.jpg. The call also recomputes the day the record belongs to, without a report being
    // created.
    RunAll({"call p_Attend_AddFaceRecordV2('" + std::to_string(device) + "', '" + std::to_string(person) + "', '" +
            std::to_string(person) + "1', 9100, 95, '" + time + "', 'D:\\\\rec\\\\f.jpg',1,-1,1,365,1,-1);"});
  }

  // The range always ends on the 31st, in shorter months too, so it relies on the procedure
  // stopping at the month's last day.
  static void CreateReport(int person, int rule, const std::string& month) {
    RunAll({"call p_Attend_CreateReport(" + std::to_string(person) + "," + std::to_string(rule) + ",'" + month +
            "-01','" + month + "-31');"});
  }

  // InTime|OutTime|OverTime|State|LateMinutes|LeaveEarlyMinutes|OverMinutes|OverDay of a stored day.
  static std::string Day(int person, const std::string& day) {
    return Line(
        "select InTime, OutTime, OverTime, State, LateMinutes, LeaveEarlyMinutes, OverMinutes, OverDay "
        "from attend_userdaily where UserID=" +
        std::to_string(person) + " and RecDate='" + day + "'");
  }
};

// The day looked at can differ from the date of the records, since the rule decides where a day
// begins and ends. In the expected lines State is 1 for normal, 2 for late, 3 for left early, 4
// for absent and 5 for late and left early.
struct DayCase {
  const char* name;
  int rule;
  std::vector<std::pair<int, std::string>> records;  // device, time
  std::string day;
  std::string expected;
};

}  // namespace

TEST_F(AttendanceCompute, DaysFollowTheRuleAndTheRecords) {
  // Lateness rounds up and overtime rounds down: 08:00:20 is one minute late, and 20:30:59 is 90
  // minutes past 19:00. On a rest day the whole span counts, 09:00 to 12:30 being 210 minutes.
  // Overtime runs on past midnight, so leaving at 01:30 under rule 3 gives 390. A day with a
  // single record has no leaving time and gets State 3 with no minutes.
  const std::vector<DayCase> cases = {
      {"normal",
       1,
       {{1, "2024-05-06 07:55:00"}, {1, "2024-05-06 18:05:00"}},
       "2024-05-06",
       "2024-05-06 07:55:00|2024-05-06 18:05:00|NULL|1|0|0|0|0"},
      {"late by one minute",
       1,
       {{1, "2024-05-06 08:01:00"}, {1, "2024-05-06 18:00:00"}},
       "2024-05-06",
       "2024-05-06 08:01:00|2024-05-06 18:00:00|NULL|2|1|0|0|0"},
      {"late by seconds counts a whole minute",
       1,
       {{1, "2024-05-06 08:00:20"}, {1, "2024-05-06 18:00:00"}},
       "2024-05-06",
       "2024-05-06 08:00:20|2024-05-06 18:00:00|NULL|2|1|0|0|0"},
      {"left early",
       1,
       {{1, "2024-05-06 07:59:00"}, {1, "2024-05-06 17:30:00"}},
       "2024-05-06",
       "2024-05-06 07:59:00|2024-05-06 17:30:00|NULL|3|0|30|0|0"},
      {"late and left early",
       1,
       {{1, "2024-05-06 08:10:00"}, {1, "2024-05-06 17:50:00"}},
       "2024-05-06",
       "2024-05-06 08:10:00|2024-05-06 17:50:00|NULL|5|10|10|0|0"},
      {"one record has no OutTime",
       1,
       {{1, "2024-05-06 07:50:00"}},
       "2024-05-06",
       "2024-05-06 07:50:00|NULL|NULL|3|0|0|0|0"},
      {"overtime after OverTM",
       1,
       {{1, "2024-05-06 07:58:00"}, {1, "2024-05-06 20:30:59"}},
       "2024-05-06",
       "2024-05-06 07:58:00|2024-05-06 20:30:59|2024-05-06 20:30:59|1|0|0|90|1"},
      {"absent on a work day", 1, {}, "2024-05-06", "NULL|NULL|NULL|4|0|0|0|0"},
      {"a rest day with records is an overtime day",
       1,
       {{1, "2024-05-04 09:00:00"}, {1, "2024-05-04 12:30:00"}},
       "2024-05-04",
       "2024-05-04 09:00:00|2024-05-04 12:30:00|NULL|1|0|0|210|1"},
      {"a rest day without records keeps no row", 1, {}, "2024-05-04", "<none>"},
      {"a camera that is no attendance camera is ignored",
       1,
       {{2, "2024-05-06 07:55:00"}, {2, "2024-05-06 18:05:00"}},
       "2024-05-06",
       "NULL|NULL|NULL|4|0|0|0|0"},
      {"a night shift 22:00-06:00 is one day",
       2,
       {{1, "2024-05-06 21:55:00"}, {1, "2024-05-07 06:05:00"}},
       "2024-05-06",
       "2024-05-06 21:55:00|2024-05-07 06:05:00|NULL|1|0|0|0|0"},
      {"the night shift's next day does not take its morning",
       2,
       {{1, "2024-05-06 21:55:00"}, {1, "2024-05-07 06:05:00"}},
       "2024-05-07",
       "NULL|NULL|NULL|4|0|0|0|0"},
      {"a record after midnight before the 05:00 cut-off ends the day before",
       3,
       {{1, "2024-05-06 08:00:00"}, {1, "2024-05-07 01:30:00"}},
       "2024-05-06",
       "2024-05-06 08:00:00|2024-05-07 01:30:00|2024-05-07 01:30:00|1|0|0|390|1"},
      {"a record at the 05:00 cut-off begins the next day",
       3,
       {{1, "2024-05-06 08:00:00"}, {1, "2024-05-06 18:00:00"}, {1, "2024-05-07 05:00:00"}},
       "2024-05-07",
       "2024-05-07 05:00:00|NULL|NULL|3|0|0|0|0"},
  };
  int person = 100;
  for (const DayCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new person for each case, from 101 on, keeps the records of one case out of the others
    // although they share dates.
    ++person;
    AddPerson(person, c.rule);
    for (const auto& [device, time] : c.records) AddRecord(person, device, time);
    // Days without records are written only by this call, so the absent cases depend on it.
    CreateReport(person, c.rule, "2024-05");
    EXPECT_EQ(Day(person, c.day), c.expected);
  }
}

TEST_F(AttendanceCompute, EachNewRecordRecomputesItsDay) {
  AddPerson(201, 1);
  AddRecord(201, 1, "2024-05-13 07:58:00");
  // With only the arrival stored the day stands at State 3; the second record turns the same row
  // into a normal day.
  EXPECT_EQ(Day(201, "2024-05-13"), "2024-05-13 07:58:00|NULL|NULL|3|0|0|0|0");
  AddRecord(201, 1, "2024-05-13 18:01:00");
  EXPECT_EQ(Day(201, "2024-05-13"), "2024-05-13 07:58:00|2024-05-13 18:01:00|NULL|1|0|0|0|0");
  // A night-shift record after midnight recomputes the day the shift began (here its first record, late).
  AddPerson(202, 2);
  AddRecord(202, 1, "2024-05-14 05:50:00");
  // The shift began at 22:00 on the 13th, so 05:50 is 7 hours 50 minutes late, or 470 minutes. As
  // the only record it also leaves the day without a leaving time, which makes State 5.
  EXPECT_EQ(Day(202, "2024-05-13"), "2024-05-14 05:50:00|NULL|NULL|5|470|0|0|0");
  EXPECT_EQ(Day(202, "2024-05-14"), "<none>");
}

TEST_F(AttendanceCompute, ADayEnteredByHandIsKeptAndRecordedAsEntered) {
  AddPerson(301, 1);
  // The arguments are person, day, arrival, leaving, overtime, note and State. Computed from the
  // two records that follow, the day would be 30 minutes late and 60 early; neither these records
  // nor the report may overwrite the entry.
  RunAll({"call p_Attend_AddAbsent('301','2024-05-15','08:00:00','18:00:00','19:00:00','请病假','20');"});
  AddRecord(301, 1, "2024-05-15 08:30:00");
  AddRecord(301, 1, "2024-05-15 17:00:00");
  CreateReport(301, 1, "2024-05");
  EXPECT_EQ(Day(301, "2024-05-15"), "2024-05-15 08:00:00|2024-05-15 18:00:00|2024-05-15 19:00:00|20|0|0|0|0");
  EXPECT_EQ(Line("select Info, EditTime is not null from attend_userdaily where UserID=301 and RecDate='2024-05-15'"),
            "请病假|1");
  EXPECT_EQ(Line("select RuleDate, State, IsWorkDate, UserName from attend_dailyreport_v where UserID='301' and "
                 "RuleDate='2024-05-15'"),
            "2024-05-15|20|1|p301");

  // Entering a computed day again replaces it; a late entry measures its minutes against the rule.
  RunAll({"call p_Attend_AddAbsent('301','2024-05-16','08:25:00','18:00:00','19:00:00','迟到','2');"});
  // The report above had already computed the 16th as absent. Entered with State 2, the day gets
  // 25 minutes, from 08:00 to 08:25, whereas the entry with State 20 kept zero minutes.
  EXPECT_EQ(Day(301, "2024-05-16"), "2024-05-16 08:25:00|2024-05-16 18:00:00|2024-05-16 19:00:00|2|25|0|0|0");

  // The three calls fail for a person who does not exist, a date that does not exist and a State
  // that is not a number.
  for (const char* bad : {
           "call p_Attend_AddAbsent('999','2024-05-16','08:00:00','18:00:00','19:00:00','x','10');",
           "call p_Attend_AddAbsent('301','2024-02-30','08:00:00','18:00:00','19:00:00','x','10');",
           "call p_Attend_AddAbsent('301','2024-05-16','08:00:00','18:00:00','19:00:00','x','请假');",
       }) {
    SCOPED_TRACE(bad);
    RunFailing(bad);
  }
}

TEST_F(AttendanceCompute, DaysAfterTodayAreNotComputed) {
  // Both dates come from the server, whose own date decides what counts as after today; the test
  // machine's clock or time zone could differ.
  const std::string today = Value("select curdate()");
  const std::string tomorrow = Value("select curdate() + interval 1 day");
  // On 31 December tomorrow lies in the next year. Without that year's calendar tomorrow would
  // have no row for the wrong reason.
  RunAll({"call p_Attend_InitRule(1, year(curdate()))", "call p_Attend_InitRule(1, year(curdate() + interval 1 day))"});
  AddPerson(401, 1);
  AddRecord(401, 1, today + " 00:00:01");
  AddRecord(401, 1, tomorrow + " 08:00:00");
  CreateReport(401, 1, today.substr(0, 7));
  // On the last day of a month tomorrow belongs to another report, so both months are created. On
  // other days this repeats the same one.
  CreateReport(401, 1, tomorrow.substr(0, 7));
  EXPECT_NE(Day(401, today), "<none>");
  EXPECT_EQ(Day(401, tomorrow), "<none>");
  EXPECT_EQ(Value("select count(*) from attend_userdaily where UserID=401 and RecDate > curdate()"), "0");
}

TEST_F(AttendanceCompute, MonthSummarySumsTheDaysOfTheCalendar) {
  AddPerson(501, 1);
  AddRecord(501, 1, "2024-05-06 07:50:00");  // Monday: normal
  AddRecord(501, 1, "2024-05-06 18:10:00");
  AddRecord(501, 1, "2024-05-07 08:05:00");  // late 5
  AddRecord(501, 1, "2024-05-07 18:00:00");
  AddRecord(501, 1, "2024-05-08 07:50:00");  // left early 20
  AddRecord(501, 1, "2024-05-08 17:40:00");
  AddRecord(501, 1, "2024-05-09 08:02:00");  // late 2 and left early 1, overtime? no
  AddRecord(501, 1, "2024-05-09 17:59:00");
  AddRecord(501, 1, "2024-05-11 10:00:00");  // Saturday: 120 minutes of overtime
  AddRecord(501, 1, "2024-05-11 12:00:00");
  AddRecord(501, 1, "2024-05-13 07:55:00");  // overtime of 30 on a normal day
  AddRecord(501, 1, "2024-05-13 19:30:00");
  RunAll({"call p_Attend_AddAbsent('501','2024-05-10','08:00:00','18:00:00','19:00:00','请事假','10');",
          "call p_Attend_AddAbsent('501','2024-05-14','08:00:00','18:00:00','19:00:00','外出','80');"});
  // The minutes add up to 5 + 2 = 7 late, 20 + 1 = 21 early and 120 + 30 = 150 overtime. The 9th
  // counts among both the late and the early days. SinginDays is 6, the days with records,
  // including Saturday the 11th, which is not a normal day because it is no work day. State 10
  // counts as leave and State 80 does not.
  CreateReport(501, 1, "2024-05");
  // 31 days, 23 work days: normal 2 (6th, 13th), late 7th, early 8th, both 9th, leave 10th, out 14th, and
  // 16 absent days.
  EXPECT_EQ(Line("select ReportMonth, AllDays, WorkDays, NormDays, SinginDays, OverDays, AbsentDays, LateDays, "
                 "LeaveEarlyDays, LeaveDays, LateMinutes, OverMinutes, LeaveEarlyMinutes, UserName, RuleID "
                 "from attend_report_v where UserID='501' and ReportMonth='2024-05'"),
            "2024-05|31|23|2|6|2|16|2|2|1|7|150|21|p501|1");

  // The daily report pages by day, then person.
  AddPerson(502, 1);
  RunAll({"update attend_user set DeptID=7 where UserID in (501, 502)"});
  CreateReport(502, 1, "2024-05");
  // The limit skips two rows, both persons' 1 May, and takes the next three. Sorted by person
  // first, it would return three days of person 501.
  EXPECT_EQ(Query("select RuleDate, UserID from attend_dailyreport_v where RuleDate>='2024-05-01 00:00:00' and "
                  "RuleDate<='2024-05-31 00:00:00' and DeptID=7 limit 2,3"),
            (Rows{{"2024-05-02", "501"}, {"2024-05-02", "502"}, {"2024-05-03", "501"}}));

  // Creating the month again replaces its summary.
  AddRecord(501, 1, "2024-05-15 07:55:00");
  CreateReport(501, 1, "2024-05");
  EXPECT_EQ(Value("select count(*) from attend_report where UserID=501"), "1");
  // The 15th was one of the 16 absent days; a single record is enough to take it out of them.
  EXPECT_EQ(Value("select AbsentDays from attend_report where UserID=501"), "15");
}

TEST_F(AttendanceCompute, FebruaryEndsOnItsLastDayWhenAskedForThe31st) {
  // The common rows build the calendar for 2024 only.
  RunAll({"call p_Attend_InitRule(1, 2023)"});
  AddPerson(601, 1);
  CreateReport(601, 1, "2023-02");
  CreateReport(601, 1, "2024-02");
  // With no records each work day is an absent day, so WorkDays and AbsentDays agree: 20 in
  // February 2023 and 21 in the leap year, whose 29th is a Thursday.
  EXPECT_EQ(Line("select AllDays, WorkDays, AbsentDays from attend_report where UserID=601 and ReportMonth='2023-02'"),
            "28|20|20");
  EXPECT_EQ(Line("select AllDays, WorkDays, AbsentDays from attend_report where UserID=601 and ReportMonth='2024-02'"),
            "29|21|21");
  EXPECT_EQ(Value("select max(RecDate) from attend_userdaily where UserID=601 and RecDate < '2024-01-01'"),
            "2023-02-28");
  // The 31st is accepted for a short month, but a 32nd is refused, and so is a range that ends
  // before it begins.
  RunFailing("call p_Attend_CreateReport(601,1,'2024-02-01','2024-02-32');");
  RunFailing("call p_Attend_CreateReport(601,1,'2024-03-01','2024-02-29');");
}

TEST_F(AttendanceCompute, ARuleYearHasEveryDayByWorkDateAndReplacesTheEarlierOne) {
  // The year is built twice with a manual change between: Monday 6 May becomes a work day with a
  // note. The second call must discard that change.
  RunAll({"insert into attend_rule(RuleID, RuleName, WorkDate, WorkTime) values (9, '周末', '6,7', 300)",
          "call p_Attend_InitRule(9, 2024)",
          "update attend_holiday set IsWorkDate='1', Info='调休' where RuleID='9' and RuleDate='2024-05-06'",
          "call p_Attend_InitRule(9, 2024)"});
  // 2024 has 366 days with 52 Saturdays and 52 Sundays, hence 104 work days. Had the changed
  // Monday survived, the sum would be 105 and the note would not be empty.
  EXPECT_EQ(Line("select count(*), sum(IsWorkDate), min(RuleDate), max(RuleDate), min(WorkTime), max(Info) "
                 "from attend_holiday where RuleID=9"),
            "366|104|2024-01-01|2024-12-31|300|");
  EXPECT_EQ(Value("select IsWorkDate from attend_holiday where RuleID=9 and RuleDate='2024-05-04'"), "1");
  RunAll({"call p_Attend_InitRule(9, 2023)"});
  // Building another year leaves the first alone: 366 + 365 = 731 days.
  EXPECT_EQ(Value("select count(*) from attend_holiday where RuleID=9"), "731");
  RunFailing("call p_Attend_InitRule(99, 2024);");
  RunFailing("call p_Attend_InitRule(9, 10000);");
  // The two refused calls, for an unknown rule and for a year past 9999, must not have removed or
  // added any day.
  EXPECT_EQ(Value("select count(*) from attend_holiday where RuleID=9"), "731");
}
