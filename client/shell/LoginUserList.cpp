/*
 * Keeps the login window's remembered users and the automatic-login data in two small XML files.
 * Loading goes through ParseFile, which also reports whether the texts are UTF-8; texts that are
 * not are converted on the way in, so callers get UTF-8. Saving builds the element tree, prints it
 * with a UTF-8 declaration and replaces the file through ReplaceOwnerOnly. Passwords are scrambled
 * under the user's name, the automatic-login text under a fixed check name, and reading back needs
 * the same one.
 */
#include "client/shell/LoginUserList.h"

#include <errno.h>
#include <strings.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <tinyxml.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/Credential.h"
#include "platform/win/codepage.h"
#include "platform/win/fsutil.h"

namespace {

// The check name of the automatic-login data: writer and reader only need to agree on it.
constexpr const char* kAutoDataCheckName = "TelvaneAutoRun16";
constexpr int kAutoDataPlainBytes = 10240;
constexpr int kAutoDataScrambledBytes = 20480;
// Room for every credential the scrambling takes (kMaxCredentialBytes of name and password): a remembered
// password is never cut, whatever the login window accepted.
constexpr int kPasswordPlainBytes = kMaxCredentialBytes + 1;
constexpr int kPasswordScrambledBytes = 8192;

// False means the file could not be opened. An empty file gives true with no bytes, and ParseFile
// then rejects it because TinyXML reports an empty document as an error.
bool ReadWholeFile(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  bytes = buffer.str();
  return true;
}

bool ReplaceOwnerOnly(const std::string& path, const std::string& bytes) {
  std::error_code ignored;
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // A failure to create the folder is not reported here; the write below then has no folder to
  // write to, and its result is what the caller sees. A bare file name has no parent, and the step
  // is skipped.
  if (!parent.empty()) std::filesystem::create_directories(parent, ignored);
  return win::ReplaceOwnerOnlyFile(path, bytes);
}

// Both files open with a declaration naming UTF-8; a file without one was written in the system code page by
// an earlier version, and its texts are converted as they are read.
bool ParseFile(const std::string& path, TiXmlDocument& document, bool& utf8) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) return false;
  document.Parse(bytes.c_str(), nullptr, TIXML_ENCODING_LEGACY);  // bytes as they are: no conversion here
  if (document.Error()) return false;
  const TiXmlNode* first = document.FirstChild();
  const TiXmlDeclaration* declaration = first != nullptr ? first->ToDeclaration() : nullptr;
  // The declaration counts only as the very first node, and the encoding name is compared without
  // regard to case, so "utf-8" is accepted too.
  utf8 = declaration != nullptr && strcasecmp(declaration->Encoding(), "UTF-8") == 0;
  return true;
}

std::string Print(const TiXmlElement& root) {
  TiXmlDocument document;
  document.InsertEndChild(TiXmlDeclaration("1.0", "UTF-8", ""));
  // InsertEndChild stores a copy, so the caller's element stays its own.
  document.InsertEndChild(root);
  TiXmlPrinter printer;
  printer.SetIndent("  ");
  document.Accept(&printer);
  return printer.Str();
}

int NumberAttribute(const TiXmlElement& element, const char* name) {
  const char* text = element.Attribute(name);
  // A missing attribute and a text that is no number both give 0, which the callers read as a
  // switch that is off.
  return text == nullptr ? 0 : std::atoi(text);
}

std::string TextAttribute(const TiXmlElement& element, const char* name) {
  const char* text = element.Attribute(name);
  return text == nullptr ? std::string() : std::string(text);
}

// A remembered entry of a file in the system code page: its texts in UTF-8, and its password scrambled again
// under the UTF-8 name (it was scrambled under the name's code-page bytes).
void ConvertLegacyEntry(_LOGIN_USER_ITEM& item) {
  // The order matters: the old password opens only with the name's old bytes, so it is unscrambled
  // before the name is converted. If nothing comes back, the entry keeps its name and gets an
  // empty password.
  const std::string plain = UnscrambleLoginPassword(item.Name, item.Password);
  item.Name = win::AnsiToUtf8(item.Name);
  item.Password = plain.empty() ? std::string() : ScrambleLoginPassword(item.Name, win::AnsiToUtf8(plain));
}

}  // namespace

// Compares the names byte for byte, case included, and returns the first match. The pointer leads
// into Users and is valid only until that vector is changed in size.
_LOGIN_USER_ITEM* LoginUserList::Find(const std::string& name) {
  for (_LOGIN_USER_ITEM& user : Users) {
    if (user.Name == name) return &user;
  }
  return nullptr;
}

// Entries are appended to list.Users, so a list that already holds users keeps them. On false the
// list has not been touched.
bool LoadLoginUserList(const std::string& nativePath, LoginUserList& list) {
  TiXmlDocument document;
  bool utf8 = false;
  if (!ParseFile(nativePath, document, utf8)) return false;
  const TiXmlElement* root = document.FirstChildElement("LoginSetting");
  if (root == nullptr) return false;
  list.DefaultUser = TextAttribute(*root, "DefaultUser");
  // Converted like the entry names, so that the default user can still be matched with Find.
  if (!utf8) list.DefaultUser = win::AnsiToUtf8(list.DefaultUser);
  for (const TiXmlElement* user = root->FirstChildElement("User"); user != nullptr;
       user = user->NextSiblingElement("User")) {
    _LOGIN_USER_ITEM item;
    item.AutoLogin = NumberAttribute(*user, "AutoLogin") != 0;
    item.Name = TextAttribute(*user, "Name");
    item.Password = TextAttribute(*user, "Password");
    item.RememberPw = NumberAttribute(*user, "RememberPw") != 0;
    item.NoPassExit = NumberAttribute(*user, "NoPassExit") != 0;
    item.Language = TextAttribute(*user, "Language");
    if (!utf8) ConvertLegacyEntry(item);
    list.Users.push_back(item);
  }
  return true;
}

// Passwords are written just as the items hold them; no scrambling takes place here.
bool SaveLoginUserList(const std::string& nativePath, const LoginUserList& list) {
  TiXmlElement root("LoginSetting");
  root.SetAttribute("DefaultUser", list.DefaultUser.c_str());
  for (const _LOGIN_USER_ITEM& item : list.Users) {
    TiXmlElement user("User");
    user.SetAttribute("AutoLogin", item.AutoLogin ? 1 : 0);
    user.SetAttribute("Name", item.Name.c_str());
    user.SetAttribute("Password", item.Password.c_str());
    user.SetAttribute("RememberPw", item.RememberPw ? 1 : 0);
    user.SetAttribute("NoPassExit", item.NoPassExit ? 1 : 0);
    // An empty language is left out, and loading turns the missing attribute back into an empty
    // text.
    if (!item.Language.empty()) user.SetAttribute("Language", item.Language.c_str());
    root.InsertEndChild(user);
  }
  return ReplaceOwnerOnly(nativePath, Print(root));
}

bool WriteAutoLoginData(const std::string& nativePath, const std::string& name, const std::string& password) {
  std::string plain = name + "\r\n" + password;
  // At most 10239 bytes pass, since the reader's buffer of 10240 must also hold the closing zero.
  if (plain.size() >= static_cast<size_t>(kAutoDataPlainBytes)) return false;
  std::string scrambled(kAutoDataScrambledBytes, '\0');
  if (!ScrambleCredential(kAutoDataCheckName, plain.c_str(), scrambled.data(), kAutoDataScrambledBytes)) return false;
  // The buffer is far longer than the text, so it is cut at the first zero byte before it becomes
  // an attribute.
  scrambled.resize(std::char_traits<char>::length(scrambled.c_str()));
  TiXmlElement cfg("cfg");
  cfg.SetAttribute("exeparam", scrambled.c_str());
  return ReplaceOwnerOnly(nativePath, Print(cfg));
}

bool ReadAutoLoginData(const std::string& nativePath, std::string& name, std::string& password) {
  TiXmlDocument document;
  bool utf8 = false;
  if (!ParseFile(nativePath, document, utf8)) return false;
  const TiXmlElement* cfg = document.FirstChildElement("cfg");
  if (cfg == nullptr || cfg->Attribute("exeparam") == nullptr) return false;
  std::string plain(kAutoDataPlainBytes, '\0');
  if (!UnscrambleCredential(kAutoDataCheckName, cfg->Attribute("exeparam"), plain.data(), kAutoDataPlainBytes)) {
    return false;
  }
  plain.resize(std::char_traits<char>::length(plain.c_str()));
  // The first line break divides the two: "anna", a line break and "pw1" give the name anna and
  // the password pw1. A password may thus contain a line break, a name may not. Without one the
  // call fails and both outputs stay as they were.
  const size_t split = plain.find("\r\n");
  if (split == std::string::npos) return false;
  name = plain.substr(0, split);
  password = plain.substr(split + 2);
  if (!utf8) {
    name = win::AnsiToUtf8(name);
    password = win::AnsiToUtf8(password);
  }
  return true;
}

bool RemoveAutoLoginData(const std::string& nativePath) {
  std::error_code error;
  std::filesystem::remove(nativePath, error);
  // Success means that the file is gone afterwards, so one that never existed counts as removed.
  return !std::filesystem::exists(nativePath, error);
}

std::string ScrambleLoginPassword(const std::string& name, const std::string& password) {
  std::string out(kPasswordScrambledBytes, '\0');
  if (!ScrambleCredential(name.c_str(), password.c_str(), out.data(), kPasswordScrambledBytes)) return std::string();
  out.resize(std::char_traits<char>::length(out.c_str()));
  // Only what comes back whole is remembered: a shortened password would fill the login box with a wrong one.
  if (UnscrambleLoginPassword(name, out) != password) return std::string();
  return out;
}

// An empty result stands for a failed unscrambling as well as for an empty password; callers
// cannot tell them apart.
std::string UnscrambleLoginPassword(const std::string& name, const std::string& scrambled) {
  std::string out(kPasswordPlainBytes, '\0');
  if (!UnscrambleCredential(name.c_str(), scrambled.c_str(), out.data(), kPasswordPlainBytes)) return std::string();
  out.resize(std::char_traits<char>::length(out.c_str()));
  return out;
}
