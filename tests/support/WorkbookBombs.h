// Workbooks of a few kilobytes that unpack into far more than a list of people or cameras: one 16 MiB shared
// string under a given heading row, referenced by 2,000 cells (32 GB as copies). Made in the tests, never kept
// as files. Needs minizip.
#pragma once

#include <zip.h>

#include <string>
#include <utility>
#include <vector>

namespace telvane::test {

// Writes the workbook ("Sheet1": the headings in row 1, the long string in column A of rows 2 to 2001).
inline bool WriteSharedStringBomb(const std::string& nativePath, const std::vector<std::string>& headings) {
  std::string heading = "<row r=\"1\">";
  for (const std::string& text : headings) heading += "<c t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
  std::string sheet = heading + "</row>";
  for (int r = 2; r <= 2001; ++r) {
    sheet += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\" t=\"s\"><v>0</v></c></row>";
  }
  const std::string ns = "http://schemas.openxmlformats.org/";
  const std::vector<std::pair<std::string, std::string>> parts = {
      {"xl/workbook.xml", "<workbook xmlns=\"" + ns + "spreadsheetml/2006/main\" xmlns:r=\"" + ns +
                              "officeDocument/2006/relationships\"><sheets><sheet name=\"Sheet1\" sheetId=\"1\" "
                              "r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<Relationships xmlns=\"" + ns + "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"" + ns +
           "officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship "
           "Id=\"rId2\" Type=\"" +
           ns +
           "officeDocument/2006/relationships/sharedStrings\" "
           "Target=\"sharedStrings.xml\"/></Relationships>"},
      {"xl/worksheets/sheet1.xml",
       "<worksheet xmlns=\"" + ns + "spreadsheetml/2006/main\"><sheetData>" + sheet + "</sheetData></worksheet>"},
      {"xl/sharedStrings.xml",
       "<sst xmlns=\"" + ns + "spreadsheetml/2006/main\"><si><t>" + std::string(16 << 20, 'A') + "</t></si></sst>"},
  };
  zipFile zip = zipOpen64(nativePath.c_str(), APPEND_STATUS_CREATE);
  if (zip == nullptr) return false;
  bool ok = true;
  for (const auto& [entry, text] : parts) {
    ok = ok &&
         zipOpenNewFileInZip64(zip, entry.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                               Z_DEFAULT_COMPRESSION, 0) == ZIP_OK &&
         zipWriteInFileInZip(zip, text.data(), static_cast<unsigned>(text.size())) == ZIP_OK &&
         zipCloseFileInZip(zip) == ZIP_OK;
  }
  return zipClose(zip, nullptr) == ZIP_OK && ok;
}

}  // namespace telvane::test
