#include "core/XlsxHelper.h"

#include <tinyxml.h>
#include <unzip.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

#include <unistd.h>

#include "core/TextConvert.h"
#include "core/WriteLog.h"
#include "platform/camsdk/CameraXml.h"
#include "platform/win/codepage.h"
#include "platform/win/path.h"

struct XlsxWorkbook {
  lxw_workbook* book = nullptr;
  lxw_worksheet* sheet = nullptr;
  std::string tempPath;  // native; libxlsxwriter writes here when the workbook is closed
  bool closed = false;
};

namespace {

constexpr char kSheetTitle[] = "Sheet1";
// A part of a workbook larger than this is refused: a sheet that size is not a user list.
constexpr uint64_t kMaxPartBytes = 512ull << 20;
// XML nested deeper than this is refused before it is parsed (the shared reader of outside XML,
// platform/camsdk/CameraXml.h): the parser recurses once per level. Workbooks nest a handful of levels.
constexpr int kMaxXmlDepth = 256;
// A parsed element costs the parser a few hundred bytes, so a part is refused before it is parsed when it holds
// more elements than a sheet of kXlsxMaxReadCells inline-string cells, or a text or tag longer than any cell
// text: a few hundred kilobytes of packed markup would otherwise become gigabytes.
constexpr size_t kMaxXmlElements = 4 * static_cast<size_t>(kXlsxMaxReadCells);
constexpr size_t kMaxXmlRunBytes = 1u << 20;
// The longest text a cell holds, in characters; longer texts are cut to it.
constexpr size_t kMaxCellTextChars = 32767;
// The texts one read may hold (shared strings, cell texts and the headings of every row map), in bytes: a
// small workbook whose long shared string fills thousands of cells would otherwise ask for gigabytes.
constexpr size_t kMaxReadTextBytes = 64u << 20;

// Counts the text bytes one read holds; Take refuses once the total would pass kMaxReadTextBytes.
class TextBudget {
 public:
  bool Take(size_t bytes) {
    if (bytes > kMaxReadTextBytes - m_used) return false;
    m_used += bytes;
    return true;
  }

 private:
  size_t m_used = 0;
};

size_t Utf8Length(const std::string& text) {
  size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

// Cuts UTF-8 text after its first `chars` characters.
void CutToCharacters(std::string& text, size_t chars) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && count++ == chars) {
      text.resize(i);
      return;
    }
  }
}

bool IsEscapeAt(const std::string& text, size_t i) {
  if (text.compare(i, 2, "_x") != 0 || i + 6 >= text.size() || text[i + 6] != '_') return false;
  for (size_t k = i + 2; k < i + 6; ++k) {
    if (!std::isxdigit(static_cast<unsigned char>(text[k]))) return false;
  }
  return true;
}

// A text that holds "_xHHHH_" itself keeps it: its underscore is written as "_x005F_", which readers turn
// back into the underscore, so the sequence is not read as an escaped character.
std::string EscapeLiteralSequences(const std::string& text) {
  if (text.find("_x") == std::string::npos) return text;
  std::string out;
  out.reserve(text.size() + 14);
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsEscapeAt(text, i)) {
      out += "_x005F_";
    } else {
      out += text[i];
    }
  }
  return out;
}

// Texts are read exactly as written (leading, trailing and doubled blanks, tabs and newlines kept). The
// parser's switch is process-wide and set before any thread parses: the program's other XML readers (the
// language table, the settings, camera reports) read attributes, which it never changes, or texts written
// without surrounding white space.
const bool kXmlWhiteSpaceKept = [] {
  TiXmlBase::SetCondenseWhiteSpace(false);
  return true;
}();

void LogXlsx(const char* func, const char* msg, const std::string& path) {
  Json::Value entry;
  entry["ac"] = "xlsx";
  entry["msg"] = msg;
  entry["path"] = path;
  entry["func"] = func;
  WRITE_LOG(entry, 1);
}

// A unique temporary name in the given folder.
std::string TempNameIn(const std::filesystem::path& folder) {
  static std::atomic<unsigned> sequence{0};
  return (folder / (".xlsx_" + std::to_string(getpid()) + "_" + std::to_string(sequence++) + ".tmp")).string();
}

XlsxWorkbook* NewWorkbookAt(const std::string& tempPath) {
  auto* workbook = new XlsxWorkbook;
  workbook->tempPath = tempPath;
  workbook->book = workbook_new(tempPath.c_str());
  if (workbook->book != nullptr) workbook->sheet = workbook_add_worksheet(workbook->book, kSheetTitle);
  if (workbook->sheet == nullptr) {
    LogXlsx("XlsxNewWorkbook", "cannot create workbook", tempPath);
    XlsxFreeWorkbook(workbook);
  }
  return workbook;
}

// Moves the written file over the target in one step (a copy beside it first when they are on different
// file systems).
bool MoveIntoPlace(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  if (errno != EXDEV) return false;
  const std::string beside = TempNameIn(std::filesystem::path(to).parent_path());
  std::error_code error;
  if (!std::filesystem::copy_file(from, beside, std::filesystem::copy_options::overwrite_existing, error) ||
      std::rename(beside.c_str(), to.c_str()) != 0) {
    std::remove(beside.c_str());
    return false;
  }
  std::remove(from.c_str());
  return true;
}

bool WriteCell(XlsxWorkbook* workbook, int row, int column, const std::string& utf8) {
  if (utf8.empty()) return true;
  return worksheet_write_string(workbook->sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column),
                                EscapeLiteralSequences(utf8).c_str(), nullptr) == LXW_NO_ERROR;
}

// Skips to just past the end marker; false when it is missing.
bool SkipPast(const std::string& bytes, size_t& pos, const char* end) {
  const size_t found = bytes.find(end, pos);
  if (found == std::string::npos) return false;
  pos = found + std::strlen(end);
  return true;
}

// 0 when the XML text stays within the parser's bounds; kXlsxUnreadable for an element deeper than
// kMaxXmlDepth, kXlsxTooLarge for more than kMaxXmlElements elements or a tag or text longer than
// kMaxXmlRunBytes. Comments, CDATA sections, declarations and quoted attribute values are skipped; malformed
// text is left for the parser to refuse.
int XmlWithinParserBounds(const std::string& bytes) {
  int depth = 0;
  size_t elements = 0;
  size_t pos = 0;
  size_t textStart = 0;
  while ((pos = bytes.find('<', pos)) != std::string::npos) {
    if (pos - textStart > kMaxXmlRunBytes) return kXlsxTooLarge;
    const size_t start = pos;
    if (bytes.compare(pos, 4, "<!--") == 0) {
      if (!SkipPast(bytes, pos, "-->")) return 0;
    } else if (bytes.compare(pos, 9, "<![CDATA[") == 0) {
      if (!SkipPast(bytes, pos, "]]>")) return 0;
    } else if (bytes.compare(pos, 2, "<?") == 0) {
      if (!SkipPast(bytes, pos, "?>")) return 0;
    } else if (bytes.compare(pos, 2, "<!") == 0) {
      if (!SkipPast(bytes, pos, ">")) return 0;
    } else if (bytes.compare(pos, 2, "</") == 0) {
      if (depth > 0) --depth;
      if (!SkipPast(bytes, pos, ">")) return 0;
    } else {
      // A start tag: find its end outside quoted attribute values.
      char quote = 0;
      size_t end = pos + 1;
      for (; end < bytes.size(); ++end) {
        const char c = bytes[end];
        if (quote != 0) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '>') {
          break;
        }
      }
      if (end >= bytes.size()) return 0;
      if (++elements > kMaxXmlElements) return kXlsxTooLarge;
      if (bytes[end - 1] != '/' && ++depth > kMaxXmlDepth) return kXlsxUnreadable;
      pos = end + 1;
    }
    if (pos - start > kMaxXmlRunBytes) return kXlsxTooLarge;
    textStart = pos;
  }
  return bytes.size() - textStart <= kMaxXmlRunBytes ? 0 : kXlsxTooLarge;
}

// Characters a writer had to escape as "_xHHHH_" (control characters, and "_x005F_" for a literal
// underscore before such a sequence) come back as they were, except NUL, which no text holds: "_x0000_"
// reads as nothing.
std::string DecodeEscapedCharacters(const std::string& text) {
  if (text.find("_x") == std::string::npos) return text;
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsEscapeAt(text, i)) {
      const unsigned code = static_cast<unsigned>(std::strtoul(text.substr(i + 2, 4).c_str(), nullptr, 16));
      if (code != 0) out += WstringToUtf8(std::wstring(1, static_cast<wchar_t>(code)));
      i += 6;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string JsonMemberText(const Json::Value& object, const std::string& key) {
  if (!object.isObject() || !object.isMember(key)) return std::string();
  const Json::Value& value = object[key];
  return value.isNull() ? std::string() : value.asString();  // objects and arrays throw: the row fails
}

// ---------------------------------------------------------------------------------------------------------
// Reading

// The local name of an element or attribute ("x:row" -> "row").
const char* LocalName(const char* name) {
  const char* colon = std::strrchr(name, ':');
  return colon != nullptr ? colon + 1 : name;
}

bool IsNamed(const TiXmlElement* element, const char* localName) {
  return std::strcmp(LocalName(element->Value()), localName) == 0;
}

const TiXmlElement* ChildNamed(const TiXmlElement* parent, const char* localName) {
  for (const TiXmlElement* child = parent->FirstChildElement(); child != nullptr;
       child = child->NextSiblingElement()) {
    if (IsNamed(child, localName)) return child;
  }
  return nullptr;
}

// The texts of every <t> below the element, in order, leaving out phonetic runs, cut to the longest text a
// cell holds.
void CollectText(const TiXmlElement* element, std::string& out) {
  for (const TiXmlElement* child = element->FirstChildElement(); child != nullptr;
       child = child->NextSiblingElement()) {
    if (IsNamed(child, "rPh")) continue;
    if (IsNamed(child, "t")) {
      if (const char* text = child->GetText()) {
        out += DecodeEscapedCharacters(text);
        if (out.size() > kMaxCellTextChars) CutToCharacters(out, kMaxCellTextChars);
      }
    } else {
      CollectText(child, out);
    }
  }
}

// A number as the cell shows it in the general format: integers without a fraction.
std::string NumberText(const std::string& raw) {
  char* end = nullptr;
  const double value = std::strtod(raw.c_str(), &end);
  if (raw.empty() || end == raw.c_str() || *end != '\0') return raw;
  char text[64];
  if (value == std::floor(value) && std::fabs(value) < 1e15) {
    std::snprintf(text, sizeof(text), "%.0f", value == 0 ? 0.0 : value);
  } else {
    std::snprintf(text, sizeof(text), "%.15g", value);
  }
  return text;
}

// "BC12" -> column 55, row 12 (both 1-based); false when the reference is malformed.
bool ParseCellRef(const char* ref, int& column, int& row) {
  column = 0;
  row = 0;
  const char* p = ref;
  for (; *p >= 'A' && *p <= 'Z'; ++p) {
    column = column * 26 + (*p - 'A' + 1);
    if (column > 16384) return false;
  }
  for (; *p >= '0' && *p <= '9'; ++p) {
    row = row * 10 + (*p - '0');
    if (row > 1048576) return false;
  }
  return *p == '\0' && column > 0 && row > 0;
}

class WorkbookArchive {
 public:
  explicit WorkbookArchive(const std::string& nativePath) : m_zip(unzOpen64(nativePath.c_str())) {}
  ~WorkbookArchive() {
    if (m_zip != nullptr) unzClose(m_zip);
  }
  WorkbookArchive(const WorkbookArchive&) = delete;
  WorkbookArchive& operator=(const WorkbookArchive&) = delete;

  bool IsOpen() const { return m_zip != nullptr; }

  // Read, or kXlsxUnreadable / kXlsxTooLarge (with Missing for a part the archive does not hold).
  static constexpr int kRead = 0;
  static constexpr int kMissing = 1;

  // The whole entry: kXlsxUnreadable when it is damaged, kXlsxTooLarge past kMaxPartBytes.
  int Read(const std::string& name, std::string& bytes) {
    bytes.clear();
    if (unzLocateFile(m_zip, name.c_str(), 2) != UNZ_OK) return kMissing;  // 2: names without regard to case
    if (unzOpenCurrentFile(m_zip) != UNZ_OK) return kXlsxUnreadable;
    char buffer[65536];
    int got = 0;
    bool tooLarge = false;
    while ((got = unzReadCurrentFile(m_zip, buffer, sizeof(buffer))) > 0) {
      if (bytes.size() + static_cast<size_t>(got) > kMaxPartBytes) {
        tooLarge = true;
        break;
      }
      bytes.append(buffer, static_cast<size_t>(got));
    }
    const bool complete = unzCloseCurrentFile(m_zip) == UNZ_OK && got == 0;
    if (tooLarge) return kXlsxTooLarge;
    return complete ? kRead : kXlsxUnreadable;
  }

  // As Read, and kXlsxUnreadable for XML that is malformed or nested too deep to parse safely, kXlsxTooLarge
  // for XML whose parsed form would be too large.
  int ReadXml(const std::string& name, TiXmlDocument& document) {
    std::string bytes;
    const int read = Read(name, bytes);
    if (read != kRead) return read;
    const int bounds = XmlWithinParserBounds(bytes);
    if (bounds != 0) return bounds;
    const int parsed = camsdk::ReadCameraXml(document, std::move(bytes), {0, nullptr}, {kMaxPartBytes, kMaxXmlDepth});
    return parsed == camsdk::kXmlRead && document.RootElement() != nullptr ? kRead : kXlsxUnreadable;
  }

 private:
  unzFile m_zip;
};

struct SheetEntry {
  std::string name;
  std::string part;  // path inside the archive
};

// "worksheets/sheet1.xml" relative to xl/, or an absolute "/xl/worksheets/sheet1.xml".
std::string ResolvePart(const std::string& target) {
  if (!target.empty() && target[0] == '/') return target.substr(1);
  return "xl/" + target;
}

std::map<std::string, std::string> ReadRelationships(WorkbookArchive& archive, std::string& sharedStringsPart) {
  std::map<std::string, std::string> targets;
  TiXmlDocument rels;
  if (archive.ReadXml("xl/_rels/workbook.xml.rels", rels) != WorkbookArchive::kRead) return targets;
  for (const TiXmlElement* rel = rels.RootElement()->FirstChildElement(); rel != nullptr;
       rel = rel->NextSiblingElement()) {
    const char* id = rel->Attribute("Id");
    const char* target = rel->Attribute("Target");
    const char* type = rel->Attribute("Type");
    if (id == nullptr || target == nullptr) continue;
    targets[id] = ResolvePart(target);
    if (type != nullptr && std::strstr(type, "/sharedStrings") != nullptr) sharedStringsPart = ResolvePart(target);
  }
  return targets;
}

// The sheets in workbook order; false when the workbook part is missing or broken.
bool ReadSheetList(WorkbookArchive& archive, std::vector<SheetEntry>& sheets, std::string& sharedStringsPart) {
  TiXmlDocument workbook;
  if (archive.ReadXml("xl/workbook.xml", workbook) != WorkbookArchive::kRead) return false;
  const std::map<std::string, std::string> targets = ReadRelationships(archive, sharedStringsPart);
  const TiXmlElement* list = ChildNamed(workbook.RootElement(), "sheets");
  if (list == nullptr) return true;
  int position = 0;
  for (const TiXmlElement* sheet = list->FirstChildElement(); sheet != nullptr;
       sheet = sheet->NextSiblingElement()) {
    if (!IsNamed(sheet, "sheet")) continue;
    ++position;
    SheetEntry entry;
    entry.name = sheet->Attribute("name") != nullptr ? sheet->Attribute("name") : "";
    for (const TiXmlAttribute* a = sheet->FirstAttribute(); a != nullptr; a = a->Next()) {
      if (std::strcmp(LocalName(a->Name()), "id") == 0 && std::strchr(a->Name(), ':') != nullptr) {
        const auto found = targets.find(a->Value());
        if (found != targets.end()) entry.part = found->second;
      }
    }
    if (entry.part.empty()) entry.part = "xl/worksheets/sheet" + std::to_string(position) + ".xml";
    sheets.push_back(std::move(entry));
  }
  return true;
}

// 0, kXlsxUnreadable when the workbook has a shared-strings part that cannot be read (a workbook without one
// has no shared strings), or kXlsxTooLarge.
int ReadSharedStrings(WorkbookArchive& archive, const std::string& part, std::vector<std::string>& strings,
                      TextBudget& budget) {
  TiXmlDocument document;
  const int read = archive.ReadXml(part.empty() ? "xl/sharedStrings.xml" : part, document);
  if (read == WorkbookArchive::kMissing) return 0;
  if (read != WorkbookArchive::kRead) return read;
  for (const TiXmlElement* si = document.RootElement()->FirstChildElement(); si != nullptr;
       si = si->NextSiblingElement()) {
    if (!IsNamed(si, "si")) continue;
    std::string text;
    CollectText(si, text);
    if (!budget.Take(text.size())) return kXlsxTooLarge;
    strings.push_back(std::move(text));
  }
  return 0;
}

// The cells of one sheet that hold a text, by row and column (1-based), and the bounds of those cells: empty
// cells (formatting only) take no room and do not stretch the sheet.
struct SheetCells {
  std::map<int, std::map<int, std::string>> rows;
  int firstRow = 0, lastRow = 0, firstColumn = 0, lastColumn = 0;
  size_t count = 0;

  void Add(int row, int column, std::string text) {
    if (text.empty()) {
      const auto r = rows.find(row);
      if (r != rows.end()) r->second.erase(column);
      return;
    }
    ++count;
    if (rows.empty() && firstRow == 0) {
      firstRow = lastRow = row;
      firstColumn = lastColumn = column;
    }
    firstRow = std::min(firstRow, row);
    lastRow = std::max(lastRow, row);
    firstColumn = std::min(firstColumn, column);
    lastColumn = std::max(lastColumn, column);
    rows[row][column] = std::move(text);
  }
  const std::string& Text(int row, int column) const {
    static const std::string empty;
    const auto r = rows.find(row);
    if (r == rows.end()) return empty;
    const auto c = r->second.find(column);
    return c == r->second.end() ? empty : c->second;
  }
  // The text, moved out of the cell (which is left empty).
  std::string Take(int row, int column) {
    const auto r = rows.find(row);
    if (r == rows.end()) return std::string();
    const auto c = r->second.find(column);
    return c == r->second.end() ? std::string() : std::move(c->second);
  }
};

std::string CellText(const TiXmlElement* cell, const std::vector<std::string>& sharedStrings) {
  const char* type = cell->Attribute("t");
  const TiXmlElement* valueElement = ChildNamed(cell, "v");
  std::string value = (valueElement != nullptr && valueElement->GetText() != nullptr) ? valueElement->GetText() : "";
  const std::string kind = type != nullptr ? type : "n";
  if (kind == "s") {
    char* end = nullptr;
    const long index = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0' || index < 0 || static_cast<size_t>(index) >= sharedStrings.size()) return "";
    return sharedStrings[static_cast<size_t>(index)];
  }
  if (kind == "inlineStr") {
    std::string text;
    if (const TiXmlElement* inlineText = ChildNamed(cell, "is")) CollectText(inlineText, text);
    return text;
  }
  if (kind == "b") return value.empty() ? "" : (value == "0" ? "FALSE" : "TRUE");
  if (kind == "n") return NumberText(value);
  // "str" (formula text), "e" (error), "d" (date text)
  if (value.size() > kMaxCellTextChars) CutToCharacters(value, kMaxCellTextChars);
  return value;
}

// 0, kXlsxUnreadable or kXlsxTooLarge.
int ReadSheetCells(WorkbookArchive& archive, const std::string& part, const std::vector<std::string>& sharedStrings,
                   SheetCells& cells, TextBudget& budget) {
  TiXmlDocument document;
  const int read = archive.ReadXml(part, document);
  if (read == WorkbookArchive::kMissing) return kXlsxUnreadable;
  if (read != WorkbookArchive::kRead) return read;
  const TiXmlElement* data = ChildNamed(document.RootElement(), "sheetData");
  if (data == nullptr) return 0;
  int rowNumber = 0;
  for (const TiXmlElement* row = data->FirstChildElement(); row != nullptr; row = row->NextSiblingElement()) {
    if (!IsNamed(row, "row")) continue;
    const char* r = row->Attribute("r");
    rowNumber = r != nullptr ? std::atoi(r) : rowNumber + 1;
    if (rowNumber < 1 || rowNumber > 1048576) return kXlsxUnreadable;
    int columnNumber = 0;
    for (const TiXmlElement* cell = row->FirstChildElement(); cell != nullptr; cell = cell->NextSiblingElement()) {
      if (!IsNamed(cell, "c")) continue;
      int column = columnNumber + 1;
      int cellRow = rowNumber;
      if (const char* ref = cell->Attribute("r")) {
        if (!ParseCellRef(ref, column, cellRow)) return kXlsxUnreadable;
      }
      columnNumber = column;
      std::string text = win::ValidUtf8(CellText(cell, sharedStrings));
      if (!budget.Take(text.size())) return kXlsxTooLarge;
      cells.Add(cellRow, column, std::move(text));
      if (cells.count > static_cast<size_t>(kXlsxMaxReadCells)) return kXlsxTooLarge;
    }
  }
  return 0;
}

// The heading row gives the headings; the rows below it give one map each, as many as the sheet's row count
// less one and no further than its last row that holds a value (with headings in row 1: rows 2 to the row
// count). The cell texts move into the maps; every map holds its own copy of the headings, which the budget
// counts. kXlsxTooLarge when the maps would hold more than kXlsxMaxReadCells cells or pass the budget.
int AppendSheetRows(SheetCells& cells, int headingRow, std::list<XlsxSheetRow>& rows, TextBudget& budget) {
  if (cells.rows.empty()) return 0;
  const int rowCount = cells.lastRow - cells.firstRow + 1;
  const int lastDataRow = std::min(rowCount + headingRow - 1, cells.lastRow);
  const int columnCount = std::min(cells.lastColumn - cells.firstColumn + 1, kXlsxMaxReadColumns);
  if (lastDataRow <= headingRow) return 0;
  if (static_cast<int64_t>(lastDataRow - headingRow) * columnCount > kXlsxMaxReadCells) return kXlsxTooLarge;
  std::vector<std::string> headings(static_cast<size_t>(columnCount));
  size_t headingBytes = 0;
  for (int column = 1; column <= columnCount; ++column) {
    headings[column - 1] = cells.Text(headingRow, column);
    headingBytes += headings[column - 1].size();
  }
  for (int row = headingRow + 1; row <= lastDataRow; ++row) {
    if (!budget.Take(headingBytes)) return kXlsxTooLarge;
    XlsxSheetRow& map = rows.emplace_back();
    for (int column = 1; column <= columnCount; ++column) map[headings[column - 1]] = cells.Take(row, column);
  }
  return 0;
}

// XlsxReadSheet without its guard against running out of memory.
int ReadSheets(const std::string& native, std::list<XlsxSheetRow>& rows, const std::atomic<uint8_t>* cancel,
               int headingRow) {
  WorkbookArchive archive(native);
  std::vector<SheetEntry> sheets;
  std::string sharedStringsPart;
  if (!archive.IsOpen() || !ReadSheetList(archive, sheets, sharedStringsPart)) {
    LogXlsx("XlsxReadSheet", "not a workbook", native);
    return kXlsxUnreadable;
  }
  if (sheets.empty()) return kXlsxNoSheet;
  if (headingRow < 1) headingRow = 1;

  TextBudget budget;
  std::vector<std::string> sharedStrings;
  bool sharedStringsRead = false;
  for (const SheetEntry& sheet : sheets) {
    if (cancel != nullptr && cancel->load() != 0) return kXlsxCancelled;
    if (sheet.name != "Worksheet" && sheet.name != "Sheet1") continue;
    if (!sharedStringsRead) {
      // Without its strings every text cell would read as empty: the workbook is refused instead.
      const int result = ReadSharedStrings(archive, sharedStringsPart, sharedStrings, budget);
      if (result != 0) {
        LogXlsx("XlsxReadSheet", result == kXlsxTooLarge ? "shared strings too large" : "shared strings not readable",
                native);
        return result;
      }
      sharedStringsRead = true;
    }
    SheetCells cells;
    int result = ReadSheetCells(archive, sheet.part, sharedStrings, cells, budget);
    if (result == 0) result = AppendSheetRows(cells, headingRow, rows, budget);
    if (result == kXlsxUnreadable) {
      LogXlsx("XlsxReadSheet", "sheet not readable", native + ":" + sheet.part);
      return result;
    }
    if (result == kXlsxTooLarge) {
      LogXlsx("XlsxReadSheet", "sheet holds more than is read", native + ":" + sheet.part);
      return result;
    }
  }
  return static_cast<int>(rows.size());
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Writing

XlsxWorkbook* XlsxNewWorkbook() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  return NewWorkbookAt(TempNameIn(error ? std::filesystem::path("/tmp") : folder));
}

void XlsxFreeWorkbook(XlsxWorkbook*& workbook) {
  if (workbook == nullptr) return;
  if (!workbook->closed && workbook->book != nullptr) lxw_workbook_free(workbook->book);
  std::remove(workbook->tempPath.c_str());
  delete workbook;
  workbook = nullptr;
}

bool XlsxSaveWorkbook(XlsxWorkbook* workbook, const std::wstring& path) {
  const std::string target = win::ToNativePath(path);
  if (workbook == nullptr || workbook->closed || workbook->book == nullptr) {
    LogXlsx("XlsxSaveWorkbook", "no workbook to save", target);
    return false;
  }
  workbook->closed = true;
  const lxw_error error = workbook_close(workbook->book);  // frees the library's workbook
  workbook->book = nullptr;
  if (error != LXW_NO_ERROR) {
    LogXlsx("XlsxSaveWorkbook", lxw_strerror(error), target);
    std::remove(workbook->tempPath.c_str());
    return false;
  }
  if (!MoveIntoPlace(workbook->tempPath, target)) {
    LogXlsx("XlsxSaveWorkbook", std::strerror(errno), target);
    std::remove(workbook->tempPath.c_str());
    return false;
  }
  return true;
}

int XlsxWriteRows(const std::wstring& path, const std::vector<XlsxTextRow>& rows) {
  const std::filesystem::path target(win::ToNativePath(path));
  XlsxWorkbook* workbook = NewWorkbookAt(TempNameIn(target.parent_path().empty() ? "." : target.parent_path()));
  if (workbook == nullptr) return 0;
  bool ok = true;
  for (size_t r = 0; r < rows.size() && ok; ++r) {
    const int columns = static_cast<int>(rows[r].size());
    for (int c = 0; c < columns && ok; ++c) {
      const auto found = rows[r].find(c);
      ok = WriteCell(workbook, static_cast<int>(r), c, found != rows[r].end() ? WstringToUtf8(found->second) : "");
    }
  }
  if (ok) {
    XlsxSaveWorkbook(workbook, path);
  } else {
    LogXlsx("XlsxWriteRows", "cell not written", target.string());
  }
  XlsxFreeWorkbook(workbook);
  return 0;
}

XlsxRowWriter* XlsxNewWriter(const std::wstring& path) {
  const std::filesystem::path target(win::ToNativePath(path));
  auto* writer = new XlsxRowWriter;
  writer->path = path;
  writer->workbook = NewWorkbookAt(TempNameIn(target.parent_path().empty() ? "." : target.parent_path()));
  return writer;
}

int XlsxAppendJsonRow(XlsxRowWriter* writer, const std::vector<std::string>& keys, const Json::Value& row) {
  if (writer == nullptr || writer->workbook == nullptr || writer->workbook->closed) return 0;
  // Every cell is taken and checked before the first is written: a failed row writes nothing, and the next
  // row never merges onto its remains.
  std::vector<std::string> texts;
  texts.reserve(keys.size());
  try {
    for (const std::string& key : keys) texts.push_back(JsonMemberText(row, key));
  } catch (const std::exception& error) {
    LogXlsx("XlsxAppendJsonRow", error.what(), WstringToUtf8(writer->path));
    return 0;
  }
  if (writer->rowCount >= static_cast<int>(LXW_ROW_MAX) || keys.size() > LXW_COL_MAX) {
    LogXlsx("XlsxAppendJsonRow", "row outside the sheet", WstringToUtf8(writer->path));
    return 0;
  }
  for (const std::string& text : texts) {
    if (Utf8Length(text) > kMaxCellTextChars) {
      LogXlsx("XlsxAppendJsonRow", "cell text longer than a cell holds", WstringToUtf8(writer->path));
      return 0;
    }
  }
  bool written = true;
  for (size_t i = 0; i < texts.size() && written; ++i) {
    written = WriteCell(writer->workbook, writer->rowCount, static_cast<int>(i), texts[i]);
  }
  if (!written) {
    // Only the library running out of memory gets here; the row's place is given up so that nothing merges.
    LogXlsx("XlsxAppendJsonRow", "cell not written", WstringToUtf8(writer->path));
    ++writer->rowCount;
    return 0;
  }
  ++writer->rowCount;
  return 1;
}

int XlsxAppendTextRow(XlsxRowWriter* writer, const std::vector<std::string>& keys,
                      const std::map<std::wstring, std::wstring>& row) {
  if (writer == nullptr || writer->workbook == nullptr || writer->workbook->closed) return 1;
  for (size_t i = 0; i < keys.size(); ++i) {
    const auto found = row.find(win::AnsiToWide(keys[i]));
    if (found != row.end()) {
      WriteCell(writer->workbook, writer->rowCount, static_cast<int>(i), WstringToUtf8(found->second));
    }
  }
  ++writer->rowCount;
  return 1;
}

bool XlsxSaveWriter(XlsxRowWriter* writer) {
  return writer != nullptr && XlsxSaveWorkbook(writer->workbook, writer->path);
}

void XlsxFreeWriter(XlsxRowWriter*& writer) {
  if (writer == nullptr) return;
  XlsxFreeWorkbook(writer->workbook);
  delete writer;
  writer = nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// Reading

int XlsxReadSheet(const std::wstring& path, std::list<XlsxSheetRow>& rows, const std::atomic<uint8_t>* cancel,
                  int headingRow) {
  const std::string native = win::ToNativePath(path);
  try {
    return ReadSheets(native, rows, cancel, headingRow);
  } catch (const std::bad_alloc&) {
    LogXlsx("XlsxReadSheet", "out of memory", native);
    return kXlsxTooLarge;
  } catch (const std::exception& error) {
    LogXlsx("XlsxReadSheet", error.what(), native);
    return kXlsxUnreadable;
  }
}
