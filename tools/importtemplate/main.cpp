// Writes the bulk import template: row 1 the import columns, row 2 one example person.
//   telvane_import_template <path of templates.xlsx>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/TextConvert.h"
#include "core/XlsxHelper.h"
#include "client/attendance/AttendQueries.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: telvane_import_template <templates.xlsx>\n");
    return 2;
  }
  // Looked up by column name, so the order here does not matter: ImportTemplateColumns alone
  // decides which columns appear and where. An entry whose name is not among them is never
  // written.
  const std::map<std::string, std::wstring> example = {{"UserName", L"张三"},
                                                       {"UserCardID", L"8888"},
                                                       {"DeptName", L"研发部"},
                                                       {"StartTM", L"2024-01-01 00:00:00"},
                                                       {"EndTM", L"2030-12-31 23:59:59"},
                                                       {"DeptID", L"0"},
                                                       {"RuleID", L"1"},
                                                       {"Face1", L"zhangsan.jpg"},
                                                       {"UserID", L"0"}};
  XlsxTextRow header;
  XlsxTextRow row;
  const std::vector<std::string>& columns = attend::ImportTemplateColumns();
  // Header and example share the index i as their cell key, which keeps each value under its own
  // column. A column without an example gets a header cell but no cell in the second row.
  for (size_t i = 0; i < columns.size(); ++i) {
    header[static_cast<int>(i)] = Utf8ToWide(columns[i]);
    const auto value = example.find(columns[i]);
    if (value != example.end()) row[static_cast<int>(i)] = value->second;
  }
  // Only a negative result counts as failure and gives exit code 1; wrong arguments give 2.
  const int written = XlsxWriteRows(Utf8ToWide(argv[1]), {header, row});
  if (written < 0) {
    std::fprintf(stderr, "telvane_import_template: %s could not be written\n", argv[1]);
    return 1;
  }
  return 0;
}
