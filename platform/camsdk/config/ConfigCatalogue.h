// The configuration catalogue of a camera: the sections of its configuration and the fields of each, as the
// camera describes them. The configuration window builds a page per section and a control per field from it.
// Plain code: parsing, title choice, reading and writing a section's block; no windows.
//
// The catalogue is the reply to the configuration read of kConfigCatalogueCommand (Protocol.h), an XML text:
//   <ConfigCatalogue>
//     <Section Command="525" SetCommand="526" Element="OSD">
//       <Title lang="zh-cn">...</Title><Title lang="en-us">OSD</Title>
//       <Field Path="Title" Kind="text" MaxLength="31"><Title lang="en-us">Title</Title></Field>
//       <Field Path="NTPConfig.ServerPort" Kind="number" Min="1" Max="65535">...</Field>
//       <Field Path="TimeMode" Kind="choice"><Title .../><Option Value="NTP"><Title .../></Option></Field>
//       <Field Path="TitleEnable" Kind="switch">...</Field>
//     </Section>
//   </ConfigCatalogue>
// A section's values are the block the camera answers to the read of Command: an element named Element whose
// attributes (or those of its child elements, "Child.Attribute") are the fields. A save writes the block back with
// SetCommand. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace camsdk::config {

enum class FieldKind { Number, Choice, Text, Switch };

struct Option {
  std::string value;
  std::map<std::string, std::string> titles;  // language code -> title
};

struct Field {
  std::string path;  // "Attribute" or "Child.Attribute" (any depth)
  FieldKind kind = FieldKind::Text;
  std::map<std::string, std::string> titles;
  long long min = 0, max = 0;  // numbers
  int maxLength = 0;           // texts; 0 no limit of the camera's
  std::vector<Option> options;  // choices
};

struct Section {
  int32_t command = 0;     // read
  int32_t setCommand = 0;  // write
  std::string element;     // the block's root element
  std::map<std::string, std::string> titles;
  std::vector<Field> fields;
};

struct Catalogue {
  std::vector<Section> sections;
};

// 0 and the catalogue, or -1 with a message naming what is wrong (in English, for the log and the error page).
int ParseCatalogue(const std::string& text, Catalogue* out, std::string* error);

// The title in the language (a code such as "en-us", compared without case), else English, else Chinese, else the
// first one, else the fallback.
std::string PickTitle(const std::map<std::string, std::string>& titles, const std::string& language,
                      const std::string& fallback);

// The field values of a block: path -> value; a field missing from the block is absent. 0, or -1 when the text
// is no XML element named as the section says.
int ReadBlock(const Section& section, const std::string& block, std::map<std::string, std::string>* values);

// The block with the values written over it (attributes and child elements it already has stay; missing child
// elements are added). An empty or unreadable block starts from the section's bare element.
std::string WriteBlock(const Section& section, const std::string& block,
                       const std::map<std::string, std::string>& values);

// Checks a value typed or chosen for the field: 0 fine, -1 not a whole number, -2 out of range, -3 too long,
// -4 no option of the choice, -5 not 0 or 1.
int CheckValue(const Field& field, const std::string& value);

}  // namespace camsdk::config
