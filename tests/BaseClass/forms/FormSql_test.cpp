// Pins the checks of entered texts and the statements built from form values: the messages of each check rule,
// the exact statement texts (quotes, spaces, order), NULL for a missing call argument, and the refusals that keep
// an update from running without its WHERE or a name from carrying SQL.
#include <gtest/gtest.h>

#include "BaseClass/forms/FormSql.h"

#include "core/Lang.h"
#include "BaseClass/ShellHelpers.h"
#include "core/TextConvert.h"
#include "tests/support/FormatTrapLang.h"

namespace {

// Feeds fixed inputs to the text checker and the three statement builders and compares the whole
// returned text, so one changed space, quote or comma fails a test. CheckFormText runs from two
// tables, first with a null language, which gives the Chinese messages, then with a language
// object while the trap table is in force. The builders write into the caller's statement and
// error strings and return a count or -1, and the tests read these results together. Escape is
// handed in as a callback, so no database takes part.
struct CheckCase {
  const char* format;
  int minValue, maxValue;
  const wchar_t* text;
  const wchar_t* message;  // empty: accepted
};

TEST(FormChecks, RulesAndMessagesByFormat) {
  // For "int" the two numbers bound the value, for "num" the length, where a zero on one side
  // leaves that side open: with 6 and 0, seven digits pass and five are refused. Bounds are
  // inclusive when both are given, so 3 and 3 accept "123". The wording for an empty "num" depends
  // on the minimum: with 6 it must not be empty, with 0 it must be digits. Twenty nines are
  // reported as out of range, so an overflow must not wrap into an accepted value.
  const CheckCase cases[] = {
      {"int", 1, 100, L"50", L""},
      {"int", 1, 100, L"-5", L"输入[年龄]只能是1至100之间的整数!"},
      {"int", 1, 100, L"5a", L"输入[年龄]只能为整数!"},
      {"int", 1, 100, L"", L"输入[年龄]不能为空!"},
      {"int", 1, 100, L"５", L"输入[年龄]只能为整数!"},   // a full-width digit
      {"int", 1, 100, L"五", L"输入[年龄]只能为整数!"},
      {"int", 1, 100, L"-", L"输入[年龄]只能为整数!"},
      {"int", 1, 100, L"99999999999999999999", L"输入[年龄]只能是1至100之间的整数!"},
      {"int", 0, 0, L"0", L""},  // no bounds given: only 0 passes
      {"num", 6, 0, L"1234567", L""},
      {"num", 6, 0, L"12345", L"输入[年龄]长度只能大于6字节!"},
      {"num", 6, 0, L"", L"输入[年龄]不能为空!"},
      {"num", 0, 0, L"", L"输入[年龄]只能为数字!"},
      {"num", 0, 4, L"12345", L"输入[年龄]长度只能小于4字节!"},
      {"num", 2, 4, L"1", L"输入[年龄]长度只能是2至4字节之间!"},
      {"num", 3, 3, L"123", L""},
      {"num", 3, 3, L"1234", L"输入[年龄]长度只能是3至3字节之间!"},
      {"num", 0, 0, L"12a", L"输入[年龄]只能为数字!"},
      {"noempty", 0, 0, L"", L"输入[年龄]内容不能为空!"},
      {"text", 0, 0, L"", L""},
      {"email", 0, 0, L"nonsense", L""},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.format << " '" << CStringA(c.text).GetString() << "'");
    EXPECT_EQ(CheckFormText(c.format, c.minValue, c.maxValue, L"年龄", c.text, nullptr), CString(c.message));
  }
}

// Under a language table whose texts with places are all "%s|%s|…", every message's numbers and caption fill the
// places as text: none is read as a format.
TEST(FormChecks, TranslatedMessagesAreFilledNotFormatted) {
  CLang lang(L"zh-cn", nullptr);
  telvane::test::FormatTrapLang trap(TELVANE_TEST_SKIN_DIR "/lang.xml");
  // Stops here if the trap table did not load, because the expected texts below are made for that
  // table alone.
  ASSERT_TRUE(trap.Loaded());
  using telvane::test::FilledTrap;
  // A message is filled in two steps, hence the nested calls: for 1 to 100 the inner one places
  // the two numbers, and the outer one places "Age" and that finished sentence. The places left
  // over in the inner result must survive the second fill as plain characters.
  const struct {
    const char* format;
    int minValue, maxValue;
    const wchar_t* text;
    std::string shown;
  } cases[] = {
      {"int", 1, 100, L"-5", FilledTrap({"Age", FilledTrap({"1", "100"})})},
      {"num", 2, 4, L"1", FilledTrap({"Age", FilledTrap({"2", "4"})})},
      {"num", 0, 4, L"12345", FilledTrap({"Age", FilledTrap({"4"})})},
      {"num", 6, 0, L"12345", FilledTrap({"Age", FilledTrap({"6"})})},
      {"noempty", 0, 0, L"", FilledTrap({"Age", CStringToUtf8(lang.GetText("DATABASEDLG_CHECK_NOEMPTY", L""))})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.format << " '" << CStringA(c.text).GetString() << "'");
    EXPECT_EQ(CStringToUtf8(CheckFormText(c.format, c.minValue, c.maxValue, L"Age", c.text, &lang)), c.shown);
  }
  const CString file = L"Export\\2024\\a.xlsx";
  // The expected path goes through PathAsShown too, so the test does not fix which separator the
  // user sees.
  EXPECT_EQ(CStringToUtf8(WrittenFileText(lang, L"done", file)), FilledTrap({"done", CStringToUtf8(PathAsShown(file))}));
}

// Stands in for the connection's escaping: the quote and the backslash take a backslash.
std::string Escape(const std::string& value) {
  std::string out;
  for (const char c : value) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

TEST(FormStatements, InsertListsColumnsInNameOrderWithEscapedValues) {
  std::string sql;
  CString error;
  // Name is given first, yet Age must come out first. The result 2 is the number of columns
  // written.
  EXPECT_EQ(BuildInsertStatement("t_person", {{"Name", "O'Neil"}, {"Age", "3"}}, Escape, sql, error, nullptr), 2);
  // The doubled backslash is C++ spelling for one character: O'Neil reaches the statement as
  // O\'Neil. The age is quoted like any text, since form values carry no type.
  EXPECT_EQ(sql, "insert into  t_person (Age,Name) value ('3' ,'O\\'Neil' );");
}

TEST(FormStatements, UpdateSetsChangedColumnsAndWhereByKeys) {
  // The record holds the row as it was before editing, and values is a copy with Info alone
  // altered. WorkTime is equal in both, so it must stay out of the SET list and the result is 1.
  const FormValueMap record = {{"RuleID", "3"}, {"RuleDate", "2024-05-01"}, {"Info", "old"}, {"WorkTime", "480"}};
  FormValueMap values = record;
  values["Info"] = "new";
  std::string sql;
  CString error;
  EXPECT_EQ(BuildUpdateStatement("attend_rule_date", {"RuleID", "RuleDate"}, values, record, Escape, sql, error,
                                 nullptr),
            1);
  EXPECT_EQ(sql, "update attend_rule_date set Info='new'  where RuleID='3'   and  RuleDate='2024-05-01' ");

  EXPECT_EQ(BuildUpdateStatement("attend_rule_date", {"RuleID", "RuleDate"}, record, record, Escape, sql, error,
                                 nullptr),
            -1);  // nothing changed
}

TEST(FormStatements, UpdateIsNeverBuiltWithoutItsWhere) {
  const FormValueMap values = {{"Info", "x"}};
  // Starts with old text so that a refusal has to clear it. Otherwise a caller overlooking the -1
  // could run the previous statement.
  std::string sql = "stale";
  CString error;
  // The key RuleID is asked for but is in neither map, so no condition can be written for it. The
  // error has to name the missing key.
  EXPECT_EQ(BuildUpdateStatement("t", {"RuleID"}, values, {}, Escape, sql, error, nullptr), -1);
  EXPECT_TRUE(sql.empty());
  EXPECT_NE(error.Find(L"RuleID"), -1);

  // Emptied so that the last check cannot pass on the message left by the first refusal.
  error.Empty();
  EXPECT_EQ(BuildUpdateStatement("t", {}, values, {}, Escape, sql, error, nullptr), -1);
  EXPECT_TRUE(sql.empty());
  EXPECT_FALSE(error.IsEmpty());
}

TEST(FormStatements, CallPassesNullForAMissingArgument) {
  std::string sql;
  CString error;
  // The order comes from the list "A,B,C", not from the map. B has no value but keeps its position
  // as an unquoted NULL and is counted, which makes 3.
  EXPECT_EQ(BuildCallStatement("p_Test", "A,B,C", {{"A", "a"}, {"C", "c"}}, Escape, sql, error, nullptr), 3);
  EXPECT_EQ(sql, "call  p_Test('a' ,NULL ,'c' );");
}

TEST(FormStatements, NamesThatAreNotPlainSqlNamesAreRefused) {
  struct Case {
    const char* table;
    // Each row spoils just one of the two names and leaves the other valid, so a refusal shows
    // that this very name was checked.
    const char* column;
  } cases[] = {{"t; drop table x", "A"}, {"t", "A`=1 or 1=1"}, {"", "A"}, {"t", "名字"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table + std::string(" / ") + c.column);
    std::string sql;
    CString error;
    EXPECT_EQ(BuildInsertStatement(c.table, {{c.column, "1"}}, Escape, sql, error, nullptr), -1);
    EXPECT_TRUE(sql.empty());
    EXPECT_FALSE(error.IsEmpty());
    // The column serves as both the parameter list and the map key here, so the procedure name and
    // the parameter names are held to the same rule.
    EXPECT_EQ(BuildCallStatement(c.table, c.column, {{c.column, "1"}}, Escape, sql, error, nullptr), -1);
  }
}

}  // namespace
