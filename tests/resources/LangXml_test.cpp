// The language table installed in the skin folder: complete "en-us" and "ru-ru" tables for every key that
// the code asks for, with the code's own default as the "zh-cn" text.
#include <gtest/gtest.h>

#include <cwctype>
#include <tinyxml.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "core/Lang.h"
#include "platform/win/codepage.h"

namespace {

const std::string kLangPath = std::string(TELVANE_SKIN_DIR) + "/lang.xml";

using Table = std::map<std::string, std::string>;  // key -> UTF-8 text

std::map<std::string, Table> ReadTables() {
  std::map<std::string, Table> tables;
  TiXmlDocument doc;
  if (!doc.LoadFile(kLangPath.c_str(), TIXML_ENCODING_UTF8)) return tables;
  const TiXmlElement* root = doc.RootElement();
  for (const TiXmlElement* res = root != nullptr ? root->FirstChildElement("Resources") : nullptr; res != nullptr;
       res = res->NextSiblingElement("Resources")) {
    Table& table = tables[res->Attribute("lan") != nullptr ? res->Attribute("lan") : ""];
    for (const TiXmlElement* key = res->FirstChildElement(); key != nullptr; key = key->NextSiblingElement()) {
      // Parallel changes merge this file by keeping both sides: a key must still stand once per language.
      EXPECT_EQ(table.count(key->Value()), 0u) << key->Value() << " twice in " << res->Attribute("lan");
      table[key->Value()] = key->GetText() != nullptr ? key->GetText() : "";
    }
  }
  return tables;
}

// Keys asked for with a literal Chinese default: "KEY", L"default" (or _T("default")).
void CollectKeys(const std::string& source, std::map<std::string, std::string>* keys) {
  static const std::regex call(R"re("([A-Za-z][A-Za-z0-9]*_[A-Za-z0-9_]+)"\s*,\s*(?:L|_T\(L?)"((?:[^"\\]|\\.)*)")re");
  for (std::sregex_iterator it(source.begin(), source.end(), call), end; it != end; ++it) {
    (*keys)[(*it)[1]] = (*it)[2];
  }
}

// Every such key in the program's sources.
std::map<std::string, std::string> KeysInCode() {
  std::map<std::string, std::string> keys;
  for (const char* folder : {"BaseClass", "client", "config", "mysql"}) {
    const std::filesystem::path root = std::filesystem::path(TELVANE_SOURCE_DIR) / folder;
    if (!std::filesystem::exists(root)) continue;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      const std::string ext = entry.path().extension().string();
      if (ext != ".cpp" && ext != ".h") continue;
      std::ifstream in(entry.path());
      std::stringstream text;
      text << in.rdbuf();
      CollectKeys(text.str(), &keys);
    }
  }
  return keys;
}

// The printf conversions of a text, in order: a translation must take the same arguments.
std::string Conversions(const std::string& text) {
  std::string out;
  static const std::regex conversion(R"(%[-+ #0-9.]*[a-zA-Z%])");
  for (std::sregex_iterator it(text.begin(), text.end(), conversion), end; it != end; ++it) out += it->str();
  return out;
}

bool HasCjk(const std::wstring& text) {
  for (wchar_t ch : text) {
    if (ch >= 0x3000 && ch <= 0x9FFF) return true;
    if (ch >= 0xFF00 && ch <= 0xFFEF) return true;
  }
  return false;
}

bool HasCyrillic(const std::wstring& text) {
  for (wchar_t ch : text) {
    if (ch >= 0x0400 && ch <= 0x04FF) return true;
  }
  return false;
}

TEST(LangXml, EveryLanguageHasEveryKeyWithAProperTranslation) {
  const auto tables = ReadTables();
  ASSERT_EQ(tables.size(), 3u);
  ASSERT_TRUE(tables.count("zh-cn") && tables.count("en-us") && tables.count("ru-ru"));
  const Table& zh = tables.at("zh-cn");
  ASSERT_TRUE(zh.count("CCFGShowDlg_dlgtitleinfo"));  // what makes it a language file
  for (const char* code : {"en-us", "ru-ru"}) {
    const Table& table = tables.at(code);
    std::set<std::string> zhKeys, keys;
    for (const auto& [key, text] : zh) zhKeys.insert(key);
    for (const auto& [key, text] : table) keys.insert(key);
    EXPECT_EQ(keys, zhKeys) << code;
    for (const auto& [key, text] : table) {
      const std::wstring wide = win::Utf8ToWide(text);
      EXPECT_FALSE(text.empty()) << code << " " << key;
      EXPECT_FALSE(HasCjk(wide)) << code << " " << key << " is not translated";
      // Texts without a lower-case word (a font size, "...", ">>", "DNS1") have nothing to translate.
      const bool words = std::any_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
      if (std::string(code) == "ru-ru" && words) {
        EXPECT_TRUE(HasCyrillic(wide)) << key << " is not Russian";
      }
      if (zh.count(key)) {
        EXPECT_EQ(Conversions(text), Conversions(zh.at(key))) << code << " " << key;
      }
    }
  }
}

TEST(LangXml, EveryKeyTheCodeAsksForIsThereWithTheCodesDefault) {
  const auto tables = ReadTables();
  ASSERT_TRUE(tables.count("zh-cn"));
  const Table& zh = tables.at("zh-cn");
  std::map<std::string, std::string> sample;
  CollectKeys(R"(SetItemText(759, "IDC_BTNADD", L"增加"); GetText("TIP_SELECT_DIR_INFO", _T("浏览文件夹"));)", &sample);
  ASSERT_EQ(sample.size(), 2u);  // the scan itself finds both forms
  EXPECT_EQ(sample["IDC_BTNADD"], "增加");

  const auto keys = KeysInCode();
  for (const auto& [key, defaultText] : keys) {
    ASSERT_TRUE(zh.count(key)) << key << " is missing from lang.xml";
    EXPECT_EQ(zh.at(key), defaultText) << key;
  }
}

TEST(LangXml, LoadsAsTheProgramsLanguageTable) {
  ASSERT_EQ(CLang::LoadLangXml(kLangPath.c_str()), 0);
  CLang english(L"en", nullptr);
  CLang russian(L"rs", nullptr);
  CLang chinese(L"zh-cn", nullptr);
  EXPECT_EQ(english.GetText("IDC_BTNADD", L"增加"), CString(L"Add"));
  EXPECT_EQ(russian.GetText("UPDATEDLG_BNT_SAVE", L"保存"), CString(L"Сохранить"));
  EXPECT_EQ(chinese.GetText("TIP_SELECT_DIR_INFO", L"x"), CString(L"浏览文件夹"));
  CString done;
  done.Format(english.GetText("TABSERECORD_EXPOK_FORMAT", L"x"), 12000);
  EXPECT_EQ(done, CString(L"Export finished, 12000 records in total"));
}

}  // namespace
