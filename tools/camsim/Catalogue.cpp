/*
 * Builds the configuration catalogue as XML text from one constant table and looks up in the same
 * table which store block a save command writes. The table nests sections, fields and options;
 * CatalogueXml walks it top down and turns each level into an element with its titles, so the
 * element order is the table's order. Nothing here reads or changes a camera's state.
 */
#include "tools/camsim/Catalogue.h"

#include <tinyxml.h>

#include <vector>

namespace camsim {
namespace {

struct Titles {
  const char* zh;
  const char* en;
  const char* ru;
};

struct OptionRow {
  const char* value;
  Titles titles;
};

// CatalogueXml writes min and max only for the kind "number", and maxLength only when it is above
// 0. A row may leave out its trailing members, which then hold 0 or an empty list.
struct FieldRow {
  const char* path;
  const char* kind;
  Titles titles;
  long long min = 0, max = 0;
  int maxLength = 0;
  std::vector<OptionRow> options;
};

struct SectionRow {
  int32_t command;
  int32_t setCommand;
  const char* element;
  Titles titles;
  std::vector<FieldRow> fields;
};

// Over the blocks of the store (Camera::DefaultConfigBlocks).
const std::vector<SectionRow>& Sections() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. The time zone's offset of 720 keeps it from going negative: UTC+8 is 480 + 720 = 1200,
  // and 0 to 1560 spans UTC-12 to UTC+14.
  static const std::vector<SectionRow> sections = {
      {525, 526, "OSD", {"视频叠加", "On-screen display", "Наложение текста"},
       {{"Title", "text", {"通道名称", "Channel title", "Название канала"}, 0, 0, 31, {}},
        {"TitleEnable", "switch", {"显示名称", "Show the title", "Показывать название"}},
        {"TimeEnable", "switch", {"显示时间", "Show the time", "Показывать время"}}}},
      {222, 223, "TimeConfig", {"时间", "Time", "Время"},
       {{"TimeMode", "choice", {"校时方式", "Clock source", "Источник времени"}, 0, 0, 0,
         {{"NTP", {"网络校时", "Network time (NTP)", "Сетевое время (NTP)"}},
          {"MANUAL", {"手动", "Manual", "Вручную"}}}},
        {"TimeZone", "number", {"时区（分钟+720）", "Time zone (minutes + 720)", "Часовой пояс (минуты + 720)"}, 0,
         1560},
        {"NTPConfig.ServerIP", "text", {"校时服务器", "NTP server", "Сервер NTP"}, 0, 0, 63},
        {"NTPConfig.ServerPort", "number", {"服务器端口", "Server port", "Порт сервера"}, 1, 65535},
        {"NTPConfig.RefreshInterval", "number", {"校时间隔（秒）", "Interval (s)", "Интервал (с)"}, 60, 86400},
        {"DST.Enable", "switch", {"夏令时", "Daylight saving", "Летнее время"}}}},
      {227, 228, "Language", {"语言", "Language", "Язык"},
       {{"Value", "choice", {"摄像机语言", "Camera language", "Язык камеры"}, 0, 0, 0,
         {{"zh-cn", {"简体中文", "Chinese", "Китайский"}},
          {"en-us", {"英语", "English", "Английский"}},
          {"ru-ru", {"俄语", "Russian", "Русский"}}}}}},
      {2110, 2111, "AICompensate", {"温度补偿", "Temperature compensation", "Температурная поправка"},
       {{"Temperature", "number", {"补偿值（0.1°C）", "Offset (0.1 °C)", "Поправка (0,1 °C)"}, -50, 50},
        {"DisEnable", "switch", {"距离补偿", "Distance compensation", "Поправка на расстояние"}},
        {"EnvEnable", "switch", {"环境补偿", "Ambient compensation", "Поправка на среду"}}}},
  };
  return sections;
}

void AddTitles(TiXmlElement& parent, const Titles& titles) {
  for (const auto& [lang, text] : {std::pair{"zh-cn", titles.zh}, std::pair{"en-us", titles.en},
                                   std::pair{"ru-ru", titles.ru}}) {
    TiXmlElement title("Title");
    title.SetAttribute("lang", lang);
    title.InsertEndChild(TiXmlText(text));
    // InsertEndChild stores a copy, so an element must be complete before it is inserted; options,
    // fields and sections follow the same order.
    parent.InsertEndChild(title);
  }
}

}  // namespace

std::string CatalogueXml() {
  TiXmlElement root("ConfigCatalogue");
  for (const SectionRow& s : Sections()) {
    TiXmlElement section("Section");
    section.SetAttribute("Command", s.command);
    section.SetAttribute("SetCommand", s.setCommand);
    section.SetAttribute("Element", s.element);
    AddTitles(section, s.titles);
    for (const FieldRow& f : s.fields) {
      TiXmlElement field("Field");
      field.SetAttribute("Path", f.path);
      field.SetAttribute("Kind", f.kind);
      if (std::string(f.kind) == "number") {
        // The bounds are long long and SetAttribute takes an int, so they go in as text.
        field.SetAttribute("Min", std::to_string(f.min).c_str());
        field.SetAttribute("Max", std::to_string(f.max).c_str());
      }
      if (f.maxLength > 0) field.SetAttribute("MaxLength", f.maxLength);
      AddTitles(field, f.titles);
      for (const OptionRow& o : f.options) {
        TiXmlElement option("Option");
        option.SetAttribute("Value", o.value);
        AddTitles(option, o.titles);
        field.InsertEndChild(option);
      }
      section.InsertEndChild(field);
    }
    root.InsertEndChild(section);
  }
  TiXmlPrinter printer;
  // Stream printing leaves out indentation and line breaks. The returned string copies the
  // printer's buffer before the printer is destroyed.
  printer.SetStreamPrinting();
  root.Accept(&printer);
  return printer.CStr();
}

// A linear search by save command: 526 gives 525, while 525 itself, a read command, gives -1.
int32_t CatalogueBlockOfSave(int32_t setCommand) {
  for (const SectionRow& s : Sections())
    if (s.setCommand == setCommand) return s.command;
  return -1;
}

}  // namespace camsim
