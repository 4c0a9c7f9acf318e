/*
 * Turns the camera's catalogue text into sections, fields and options, and uses them to read,
 * write and check setting values. ParseCatalogue goes down the XML through ParseSection and
 * ParseField, and the first thing wrong ends the parse with a message. ReadBlock and WriteBlock
 * then take a parsed section and follow its field paths into a block, both through ElementOf, so
 * they rely on the paths having passed ValidPath. CheckValue applies a field's limits to one
 * value. No state is kept between calls.
 */
#include "platform/camsdk/config/ConfigCatalogue.h"

#include <tinyxml.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/camsdk/CameraXml.h"

namespace camsdk::config {
namespace {

// Upper bounds on what one catalogue may bring: sections per catalogue, fields per section,
// options per choice. Exactly 64 is still accepted; the 65th makes the whole parse fail rather
// than being dropped.
constexpr size_t kMaxSections = 64;
constexpr size_t kMaxFields = 64;
constexpr size_t kMaxOptions = 64;

// The names checked here become XML element and attribute names in WriteBlock, hence a letter or
// underscore first and no dots, which SplitPath uses as separators. The casts to unsigned char are
// needed because the ctype functions are undefined for negative values, which bytes above 127 can
// be.
bool ValidName(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  if (!(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
  return true;
}

std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::stringstream in(path);
  for (std::string part; std::getline(in, part, '.');) parts.push_back(part);
  // getline yields nothing after a final separator, so "Child." would come out as the single part
  // "Child". The empty part added here makes ValidPath reject such a path.
  if (!path.empty() && path.back() == '.') parts.push_back({});
  return parts;
}

bool ValidPath(const std::string& path) {
  if (path.empty()) return false;
  for (const std::string& part : SplitPath(path))
    if (!ValidName(part)) return false;
  return true;
}

// Accepts decimal text with a sign, leading white space and trailing spaces: " 42 " gives 42,
// while "42x" and "4.2" fail on the rest after the digits. A null or empty text fails too, and
// *out is written on success only.
bool ParseInteger(const char* text, long long* out) {
  if (text == nullptr || *text == 0) return false;
  // strtoll reports overflow through errno and does not reset it on success, so an old value would
  // make a good number fail.
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 10);
  if (errno != 0 || end == text) return false;
  while (*end == ' ') ++end;
  if (*end != 0) return false;
  *out = value;
  return true;
}

std::string Lower(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Codes are stored in lower case because PickTitle looks them up that way. A Title without a lang
// or without text is skipped, and a later Title for the same code replaces the earlier one.
std::map<std::string, std::string> ReadTitles(const TiXmlElement* parent) {
  std::map<std::string, std::string> titles;
  for (const TiXmlElement* t = parent->FirstChildElement("Title"); t; t = t->NextSiblingElement("Title")) {
    const char* lang = t->Attribute("lang");
    const char* text = t->GetText();
    if (lang && text) titles[Lower(lang)] = text;
  }
  return titles;
}

// The returned element belongs to doc, so doc has to outlive every use of the pointer. Null means
// the text could not be read.
const TiXmlElement* ParseRoot(TiXmlDocument& doc, const std::string& text) {
  if (ReadCameraXml(doc, text, {0, "configuration text"}) != kXmlRead) return nullptr;
  return doc.RootElement();
}

// Fills *field step by step, so after -1 it may be half filled; ParseSection then drops it.
int ParseField(const TiXmlElement* e, Field* field, std::string* error) {
  const char* path = e->Attribute("Path");
  const char* kind = e->Attribute("Kind");
  if (!path || !ValidPath(path)) {
    *error = "a field without a valid Path";
    return -1;
  }
  field->path = path;
  field->titles = ReadTitles(e);
  const std::string k = kind ? kind : "";
  if (k == "number") {
    field->kind = FieldKind::Number;
    // Both bounds are required and inclusive, and Min may equal Max, which leaves one allowed
    // value.
    if (!ParseInteger(e->Attribute("Min"), &field->min) || !ParseInteger(e->Attribute("Max"), &field->max) ||
        field->min > field->max) {
      *error = "number field " + field->path + " without a valid Min and Max";
      return -1;
    }
  } else if (k == "choice") {
    field->kind = FieldKind::Choice;
    for (const TiXmlElement* o = e->FirstChildElement("Option"); o; o = o->NextSiblingElement("Option")) {
      const char* value = o->Attribute("Value");
      if (!value || field->options.size() >= kMaxOptions) {
        *error = "choice field " + field->path + " with an option without a Value, or too many options";
        return -1;
      }
      field->options.push_back(Option{value, ReadTitles(o)});
    }
    if (field->options.empty()) {
      *error = "choice field " + field->path + " without options";
      return -1;
    }
  } else if (k == "text") {
    field->kind = FieldKind::Text;
    long long length = 0;
    // MaxLength is optional: without it length stays 0, which CheckValue takes as no limit. A
    // given value has to lie in 0 to 4096, so the cast to int below loses nothing.
    if (e->Attribute("MaxLength") && (!ParseInteger(e->Attribute("MaxLength"), &length) || length < 0 ||
                                      length > 4096)) {
      *error = "text field " + field->path + " with an invalid MaxLength";
      return -1;
    }
    field->maxLength = int(length);
  } else if (k == "switch") {
    field->kind = FieldKind::Switch;
  } else {
    *error = "field " + field->path + " of unknown kind \"" + k + "\"";
    return -1;
  }
  return 0;
}

// Command and SetCommand are held to 24 bits because a reply carries the command in the low 24
// bits of its value and the status above them, as ConfigWindow::OnReply takes it apart. A larger
// number could never be matched to its reply.
int ParseSection(const TiXmlElement* e, Section* section, std::string* error) {
  long long command = 0, setCommand = 0;
  const char* element = e->Attribute("Element");
  if (!ParseInteger(e->Attribute("Command"), &command) || command <= 0 || command > 0xFFFFFF ||
      !ParseInteger(e->Attribute("SetCommand"), &setCommand) || setCommand <= 0 || setCommand > 0xFFFFFF) {
    *error = "a section without valid Command and SetCommand numbers";
    return -1;
  }
  if (!element || !ValidName(element)) {
    *error = "section " + std::to_string(command) + " without a valid Element";
    return -1;
  }
  section->command = int32_t(command);
  section->setCommand = int32_t(setCommand);
  section->element = element;
  section->titles = ReadTitles(e);
  for (const TiXmlElement* f = e->FirstChildElement("Field"); f; f = f->NextSiblingElement("Field")) {
    if (section->fields.size() >= kMaxFields) {
      *error = "section " + std::to_string(command) + " has too many fields";
      return -1;
    }
    Field field;
    // ParseField names the field only; the section number is put in front here, giving for example
    // "section 525: number field X without a valid Min and Max".
    if (ParseField(f, &field, error) != 0) {
      *error = "section " + std::to_string(command) + ": " + *error;
      return -1;
    }
    section->fields.push_back(std::move(field));
  }
  if (section->fields.empty()) {
    *error = "section " + std::to_string(command) + " has no fields";
    return -1;
  }
  return 0;
}

// The element a path's attribute lives on; created when `create` is set, else null when missing.
TiXmlElement* ElementOf(TiXmlElement* root, const std::vector<std::string>& parts, bool create) {
  TiXmlElement* e = root;
  // Stops before the last part, which is the attribute's name: "A.B.C" walks to A and then B, and
  // the caller uses C on the result. A path of one part stays on the root.
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    TiXmlElement* child = e->FirstChildElement(parts[i].c_str());
    if (!child) {
      if (!create) return nullptr;
      // InsertEndChild stores a copy of the element passed to it, so the walk has to go on with
      // the returned copy and not with the temporary.
      child = e->InsertEndChild(TiXmlElement(parts[i].c_str()))->ToElement();
    }
    e = child;
  }
  return e;
}

}  // namespace

int ParseCatalogue(const std::string& text, Catalogue* out, std::string* error) {
  TiXmlDocument doc;
  const TiXmlElement* root = ParseRoot(doc, text);
  if (!root) {
    *error = "the catalogue is no XML text";
    return -1;
  }
  if (root->ValueStr() != "ConfigCatalogue") {
    *error = "the catalogue's root is <" + root->ValueStr() + ">, not <ConfigCatalogue>";
    return -1;
  }
  // Built in a local and moved to *out at the very end, so a failed parse leaves the caller's
  // catalogue as it was.
  Catalogue catalogue;
  for (const TiXmlElement* s = root->FirstChildElement("Section"); s; s = s->NextSiblingElement("Section")) {
    if (catalogue.sections.size() >= kMaxSections) {
      *error = "the catalogue has too many sections";
      return -1;
    }
    Section section;
    if (ParseSection(s, &section, error) != 0) return -1;
    catalogue.sections.push_back(std::move(section));
  }
  if (catalogue.sections.empty()) {
    *error = "the catalogue has no sections";
    return -1;
  }
  *out = std::move(catalogue);
  return 0;
}

// Tries the wanted language, then en-us, then zh-cn, and passes over empty titles. With only
// "ru-ru" and "zh-cn" present, "de-de" gets the Chinese title. The last resort is the first code
// in the map's alphabetical order, not the first in the catalogue.
std::string PickTitle(const std::map<std::string, std::string>& titles, const std::string& language,
                      const std::string& fallback) {
  for (const std::string& code : {Lower(language), std::string("en-us"), std::string("zh-cn")}) {
    auto it = titles.find(code);
    if (it != titles.end() && !it->second.empty()) return it->second;
  }
  if (!titles.empty() && !titles.begin()->second.empty()) return titles.begin()->second;
  return fallback;
}

int ReadBlock(const Section& section, const std::string& block, std::map<std::string, std::string>* values) {
  TiXmlDocument doc;
  // The cast is for ElementOf, which reading and writing share; with create false it changes
  // nothing in the tree.
  TiXmlElement* root = const_cast<TiXmlElement*>(ParseRoot(doc, block));
  if (!root || root->ValueStr() != section.element) return -1;
  // Cleared after the root is accepted, so a block that can't be used leaves the caller's earlier
  // values in place.
  values->clear();
  for (const Field& field : section.fields) {
    const std::vector<std::string> parts = SplitPath(field.path);
    const TiXmlElement* e = ElementOf(root, parts, false);
    // A missing child element counts like a missing attribute: the field gets no entry.
    if (!e) continue;
    if (const char* value = e->Attribute(parts.back().c_str())) (*values)[field.path] = value;
  }
  return 0;
}

std::string WriteBlock(const Section& section, const std::string& block,
                       const std::map<std::string, std::string>& values) {
  TiXmlDocument doc;
  TiXmlElement* root = const_cast<TiXmlElement*>(ParseRoot(doc, block));
  // Stands in for the root when the block gives none. It is declared at this level because root
  // may point to it until the printing below is done.
  TiXmlElement fresh(section.element.c_str());
  if (!root || root->ValueStr() != section.element) root = &fresh;
  for (const Field& field : section.fields) {
    auto it = values.find(field.path);
    // A field without a value keeps whatever the block already holds for it.
    if (it == values.end()) continue;
    const std::vector<std::string> parts = SplitPath(field.path);
    ElementOf(root, parts, true)->SetAttribute(parts.back().c_str(), it->second.c_str());
  }
  TiXmlPrinter printer;
  // Prints without indentation or line breaks. The root element is visited instead of doc, so an
  // XML declaration in the received block is not written back.
  printer.SetStreamPrinting();
  root->Accept(&printer);
  return printer.CStr();
}

// The codes are matched one by one in ConfigWindow::SaveSection, which picks the message from
// them. For a number field from 1 to 65535, "80x" gives -1 and "65536" gives -2, while "1" and
// "65535" pass. With a MaxLength of 31, ten characters of three bytes each pass (30) and eleven
// give -3 (33).
int CheckValue(const Field& field, const std::string& value) {
  switch (field.kind) {
    case FieldKind::Number: {
      long long number = 0;
      if (!ParseInteger(value.c_str(), &number)) return -1;
      return number < field.min || number > field.max ? -2 : 0;
    }
    case FieldKind::Text: {
      // The limit counts bytes of the UTF-8 text, as the camera stores it.
      return field.maxLength > 0 && value.size() > size_t(field.maxLength) ? -3 : 0;
    }
    case FieldKind::Choice:
      for (const Option& o : field.options)
        if (o.value == value) return 0;
      return -4;
    case FieldKind::Switch: return value == "0" || value == "1" ? 0 : -5;
  }
  return 0;
}

}  // namespace camsdk::config
