// Worksheet helpers: the pages deal only in rows of texts. Workbooks are written with libxlsxwriter (one sheet,
// "Sheet1", texts as UTF-8) and read by our own reader, which takes the sheets titled "Sheet1" or "Worksheet"
// and returns each data row as a map from column heading to cell text. A text survives the round trip
// exactly, a literal "_xHHHH_" in it included.
#pragma once

#include <json/json.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

// A workbook being written: one sheet "Sheet1". The file is produced by XlsxSaveWorkbook.
struct XlsxWorkbook;

XlsxWorkbook* XlsxNewWorkbook();
// Frees the workbook and clears the handle; a null handle is ignored. An unsaved workbook leaves no file.
void XlsxFreeWorkbook(XlsxWorkbook*& workbook);
// Writes the workbook to the path (Windows form), replacing an existing file in one step. A workbook is saved
// once; true when the file was written.
bool XlsxSaveWorkbook(XlsxWorkbook* workbook, const std::wstring& path);

// One row of XlsxWriteRows: column index (0-based) to text; a missing index is an empty cell.
typedef std::map<int, std::wstring> XlsxTextRow;

// Writes all rows into a new workbook saved at the path. Returns 0 whatever happens; a failure is logged and
// leaves the file missing (an existing file is kept).
int XlsxWriteRows(const std::wstring& path, const std::vector<XlsxTextRow>& rows);

// A workbook written row by row; its owner saves it with XlsxSaveWriter and frees it with XlsxFreeWriter.
struct XlsxRowWriter {
  XlsxWorkbook* workbook = nullptr;
  std::wstring path;
  int rowCount = 0;
};

XlsxRowWriter* XlsxNewWriter(const std::wstring& path);
// Appends the value of each named key of the object, in list order (a missing member is an empty cell).
// 1 when the row was written, 0 on an error (a member that is an object or array, a text longer than a cell
// holds): then nothing of the row is written and the row count does not move.
int XlsxAppendJsonRow(XlsxRowWriter* writer, const std::vector<std::string>& keys, const Json::Value& row);
// Appends the text stored under each named key (a missing key is an empty cell). Returns 1.
int XlsxAppendTextRow(XlsxRowWriter* writer, const std::vector<std::string>& keys,
                      const std::map<std::wstring, std::wstring>& row);
bool XlsxSaveWriter(XlsxRowWriter* writer);
void XlsxFreeWriter(XlsxRowWriter*& writer);

// One data row read back: heading text to cell text, both UTF-8.
typedef std::map<std::string, std::string> XlsxSheetRow;

// Results of XlsxReadSheet below 1 mean the read failed.
constexpr int kXlsxNoSheet = -1;      // the workbook has no sheet
constexpr int kXlsxUnreadable = -2;   // the file cannot be opened, is no workbook, or a part it needs is broken
                                      // (malformed, or XML nested deeper than 256 levels)
constexpr int kXlsxTooLarge = -3;     // the workbook holds more than the reader takes: more cells, more text
                                      // (64 MiB for one read), a part too large to parse, or memory ran out
constexpr int kXlsxCancelled = -100;  // the cancel flag was set
// The reader takes at most this many columns of a sheet, and sheets of at most this many cells (data rows up to
// the last row that holds a value, times the columns read).
constexpr int kXlsxMaxReadColumns = 50;
constexpr int kXlsxMaxReadCells = 1000000;

// Appends the data rows of every sheet titled "Sheet1" or "Worksheet" (row 1 holds the headings, or the
// heading row given for a sheet with title rows above its table) and returns the number of rows in the output
// list. The cancel flag (non-zero: stop) is checked before each sheet. Texts come back exactly as stored, white
// space included, cut to the 32,767 characters a cell holds, except that bytes that are not UTF-8 become U+FFFD.
// Loading this reader switches the XML parser to keep white space in texts for the whole process.
int XlsxReadSheet(const std::wstring& path, std::list<XlsxSheetRow>& rows, const std::atomic<uint8_t>* cancel,
                  int headingRow = 1);
