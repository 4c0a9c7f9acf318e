// Every sheet of a workbook our writers made, read straight from its parts: the title and the rows (the cell texts
// of each row, in column order, inline strings and values as stored). The program's own reader takes only the
// sheets an import reads; the export tests need them all. Needs minizip and tinyxml.
#pragma once

#include <tinyxml.h>
#include <unzip.h>

#include <cstring>
#include <string>
#include <vector>

namespace telvane::test {

struct WorkbookSheet {
  std::string title;
  std::vector<std::vector<std::string>> rows;
};

namespace workbook_sheets_detail {

inline bool ReadPart(unzFile zip, const std::string& name, std::string& bytes) {
  bytes.clear();
  if (unzLocateFile(zip, name.c_str(), 1) != UNZ_OK || unzOpenCurrentFile(zip) != UNZ_OK) return false;
  char buffer[65536];
  int n = 0;
  while ((n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(n));
  unzCloseCurrentFile(zip);
  return n == 0;
}

inline const char* Local(const char* name) {
  const char* colon = std::strrchr(name, ':');
  return colon != nullptr ? colon + 1 : name;
}

inline void CellText(const TiXmlElement* element, std::string& out) {
  for (const TiXmlElement* child = element->FirstChildElement(); child != nullptr;
       child = child->NextSiblingElement()) {
    if ((std::strcmp(Local(child->Value()), "t") == 0 || std::strcmp(Local(child->Value()), "v") == 0) &&
        child->GetText() != nullptr) {
      out += child->GetText();
    } else {
      CellText(child, out);
    }
  }
}

}  // namespace workbook_sheets_detail

// The sheets in workbook order ("xl/worksheets/sheetN.xml" for the N-th title); empty when the file is no workbook.
// A row's cells are placed by their references, so a gap stays an empty text.
inline std::vector<WorkbookSheet> ReadWorkbookSheets(const std::string& nativePath) {
  using namespace workbook_sheets_detail;
  std::vector<WorkbookSheet> sheets;
  unzFile zip = unzOpen64(nativePath.c_str());
  if (zip == nullptr) return sheets;
  std::string bytes;
  TiXmlDocument book;
  if (ReadPart(zip, "xl/workbook.xml", bytes) && (book.Parse(bytes.c_str()), !book.Error()) && book.RootElement()) {
    for (const TiXmlElement* list = book.RootElement()->FirstChildElement(); list != nullptr;
         list = list->NextSiblingElement()) {
      if (std::strcmp(Local(list->Value()), "sheets") != 0) continue;
      for (const TiXmlElement* sheet = list->FirstChildElement(); sheet != nullptr;
           sheet = sheet->NextSiblingElement()) {
        WorkbookSheet entry;
        entry.title = sheet->Attribute("name") != nullptr ? sheet->Attribute("name") : "";
        sheets.push_back(entry);
      }
    }
  }
  for (size_t i = 0; i < sheets.size(); ++i) {
    TiXmlDocument part;
    if (!ReadPart(zip, "xl/worksheets/sheet" + std::to_string(i + 1) + ".xml", bytes)) continue;
    part.Parse(bytes.c_str());
    if (part.Error() || part.RootElement() == nullptr) continue;
    for (const TiXmlElement* data = part.RootElement()->FirstChildElement(); data != nullptr;
         data = data->NextSiblingElement()) {
      if (std::strcmp(Local(data->Value()), "sheetData") != 0) continue;
      for (const TiXmlElement* row = data->FirstChildElement(); row != nullptr; row = row->NextSiblingElement()) {
        std::vector<std::string> cells;
        for (const TiXmlElement* cell = row->FirstChildElement(); cell != nullptr;
             cell = cell->NextSiblingElement()) {
          size_t column = 0;
          for (const char* r = cell->Attribute("r"); r != nullptr && *r >= 'A' && *r <= 'Z'; ++r) {
            column = column * 26 + static_cast<size_t>(*r - 'A' + 1);
          }
          if (column == 0) column = cells.size() + 1;
          if (cells.size() < column) cells.resize(column);
          CellText(cell, cells[column - 1]);
        }
        sheets[i].rows.push_back(cells);
      }
    }
  }
  unzClose(zip);
  return sheets;
}

}  // namespace telvane::test
