// telvane_rcc: compiles a resource script into a C++ source that registers its resources with platform/ui.
//
//   telvane_rcc INPUT.rc OUTPUT.cpp [--symbols HEADER]... [-I DIR]... [--depfile FILE] [--name NAME]
//
// The subset of the resource-script format it reads (UTF-8 text):
// - preprocessor: #include "file" (searched beside the including file, then in the -I folders; <...> system
//   includes are skipped), #define NAME expression, #undef, #ifdef, #ifndef, #if (expression, defined(NAME)),
//   #elif, #else, #endif; other directives (#pragma) are ignored. // and /* */ comments.
// - NAME DIALOG/DIALOGEX x, y, cx, cy with STYLE, EXSTYLE, CAPTION, FONT size, "face"[, weight, italic, charset],
//   MENU, CLASS and LANGUAGE lines, then BEGIN ... END (or { }) holding CONTROL "text", id, "class", style, x,
//   y, cx, cy[, exstyle] and the short forms LTEXT, CTEXT, RTEXT, PUSHBUTTON, DEFPUSHBUTTON, CHECKBOX,
//   AUTOCHECKBOX, STATE3, AUTO3STATE, RADIOBUTTON, AUTORADIOBUTTON, GROUPBOX ("text", id, x, y, cx, cy[,
//   style[, exstyle]]), EDITTEXT, COMBOBOX, LISTBOX, SCROLLBAR (id, x, y, cx, cy[, style[, exstyle]]) and ICON
//   (image, id, x, y[, cx, cy[, style[, exstyle]]]). A style is an expression of |, +, -, ~, &, parentheses and
//   NOT NAME (which takes bits out of the short form's default style).
// - NAME MENU/MENUEX with POPUP "text"[, options] BEGIN ... END, MENUITEM "text", id[, options] and MENUITEM
//   SEPARATOR; options GRAYED, INACTIVE, CHECKED, MENUBREAK, MENUBARBREAK, HELP.
// - STRINGTABLE [options] BEGIN id[,] "text" ... END.
// - NAME TYPE "file" for BITMAP, ICON, CURSOR and any other type: the file is embedded byte for byte; its path
//   is relative to the script, "\" or "/" separated.
// - VERSIONINFO, ACCELERATORS, TOOLBAR, DESIGNINFO, TEXTINCLUDE, GUIDELINES and AFX_DIALOG_LAYOUT blocks are
//   skipped.
// Strings take "" for a quote and the C escapes \n \t \r \\ \". An undefined name is a text name.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------------------------------------------------------
// Text helpers.

std::u32string DecodeUtf8(const std::string& text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0) throw Error("invalid UTF-8 in a string");
    char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k <= extra; ++k) {
      if (i + k >= text.size()) throw Error("truncated UTF-8 in a string");
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    out.push_back(cp);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

// A wide string literal for the generated source.
std::string WideLiteral(const std::string& utf8) {
  std::string out = "L\"";
  char buf[16];
  for (char32_t cp : DecodeUtf8(utf8)) {
    if (cp == '"' || cp == '\\') {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\t') {
      out += "\\t";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (cp >= 0x20 && cp < 0x7F) {
      out += static_cast<char>(cp);
    } else if (cp < 0xA0) {
      std::snprintf(buf, sizeof buf, "\\x%02X\" L\"", static_cast<unsigned>(cp));
      out += buf;
    } else {
      std::snprintf(buf, sizeof buf, cp > 0xFFFF ? "\\U%08X" : "\\u%04X", static_cast<unsigned>(cp));
      out += buf;
    }
  }
  return out + "\"";
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error("cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// ---------------------------------------------------------------------------------------------------------------
// Tokens.

enum class Tok { End, Name, Number, String, Punct };

struct Token {
  Tok kind = Tok::End;
  std::string text;  // name, punctuation, or the decoded string (UTF-8)
  int64_t number = 0;
  std::string where;
};

class Lexer {
 public:
  Lexer(std::string text, std::string file) : m_text(std::move(text)), m_file(std::move(file)) {}

  std::vector<Token> All() {
    std::vector<Token> tokens;
    for (;;) {
      Token t = Next();
      if (t.kind == Tok::End) break;
      tokens.push_back(std::move(t));
    }
    return tokens;
  }

 private:
  Token Next() {
    SkipSpace();
    Token t;
    t.where = m_file + ":" + std::to_string(m_line);
    if (m_pos >= m_text.size()) return t;
    char c = m_text[m_pos];
    if (c == '"') {
      t.kind = Tok::String;
      t.text = ReadString();
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      t.kind = Tok::Number;
      size_t start = m_pos;
      while (m_pos < m_text.size() && std::isalnum(static_cast<unsigned char>(m_text[m_pos]))) ++m_pos;
      t.text = m_text.substr(start, m_pos - start);
      t.number = ParseNumber(t.text, t.where);
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '.' ||
               static_cast<unsigned char>(c) >= 0x80) {
      t.kind = Tok::Name;
      size_t start = m_pos;
      while (m_pos < m_text.size() &&
             (std::isalnum(static_cast<unsigned char>(m_text[m_pos])) || m_text[m_pos] == '_' ||
              m_text[m_pos] == '.' || static_cast<unsigned char>(m_text[m_pos]) >= 0x80)) {
        ++m_pos;
      }
      t.text = m_text.substr(start, m_pos - start);
    } else {
      t.kind = Tok::Punct;
      t.text = std::string(1, c);
      ++m_pos;
    }
    return t;
  }

  void SkipSpace() {
    while (m_pos < m_text.size()) {
      char c = m_text[m_pos];
      if (c == '\n') {
        ++m_line;
        ++m_pos;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        ++m_pos;
      } else if (m_text.compare(m_pos, 2, "//") == 0) {
        while (m_pos < m_text.size() && m_text[m_pos] != '\n') ++m_pos;
      } else if (m_text.compare(m_pos, 2, "/*") == 0) {
        size_t end = m_text.find("*/", m_pos + 2);
        for (size_t i = m_pos; i < std::min(end, m_text.size()); ++i) m_line += m_text[i] == '\n';
        m_pos = end == std::string::npos ? m_text.size() : end + 2;
      } else {
        break;
      }
    }
  }

  std::string ReadString() {
    std::string out;
    ++m_pos;  // opening quote
    for (;;) {
      if (m_pos >= m_text.size()) throw Error(m_file + ":" + std::to_string(m_line) + ": unterminated string");
      char c = m_text[m_pos++];
      if (c == '"') {
        if (m_pos < m_text.size() && m_text[m_pos] == '"') {
          out += '"';
          ++m_pos;
          continue;
        }
        return out;
      }
      if (c == '\n') ++m_line;
      if (c == '\\' && m_pos < m_text.size()) {
        char e = m_text[m_pos++];
        switch (e) {
          case 'n': out += '\n'; break;
          case 't': out += '\t'; break;
          case 'r': out += '\r'; break;
          case '\\': out += '\\'; break;
          case '"': out += '"'; break;
          case '0': out += '\0'; break;
          default: out += '\\'; out += e; break;
        }
        continue;
      }
      out += c;
    }
  }

  static int64_t ParseNumber(std::string text, const std::string& where) {
    while (!text.empty() && (text.back() == 'L' || text.back() == 'l' || text.back() == 'U' || text.back() == 'u')) {
      text.pop_back();
    }
    char* end = nullptr;
    int64_t value = std::strtoll(text.c_str(), &end, 0);
    if (text.empty() || *end != '\0') throw Error(where + ": bad number " + text);
    return value;
  }

  std::string m_text;
  std::string m_file;
  size_t m_pos = 0;
  int m_line = 1;
};

// ---------------------------------------------------------------------------------------------------------------
// Symbols and expressions.

class Symbols {
 public:
  void Define(const std::string& name, std::vector<Token> body) { m_defs[name] = std::move(body); }
  void Undefine(const std::string& name) { m_defs.erase(name); }
  bool IsDefined(const std::string& name) const { return m_defs.count(name) != 0; }
  const std::vector<Token>* Body(const std::string& name) const {
    auto found = m_defs.find(name);
    return found == m_defs.end() ? nullptr : &found->second;
  }

 private:
  std::map<std::string, std::vector<Token>> m_defs;
};

// Evaluates an integer expression over tokens [pos, end): | & + - ~ ! ( ) NOT, numbers, defined names,
// MAKEINTRESOURCE(x) and casts such as (LPTSTR) or (HWND), which are dropped.
class Expr {
 public:
  Expr(const Symbols& symbols, const std::vector<Token>& tokens, size_t pos, size_t end)
      : m_symbols(symbols), m_tokens(tokens), m_pos(pos), m_end(end) {}

  int64_t Evaluate() {
    int64_t value = Or();
    if (m_pos != m_end) throw Error(Where() + ": unexpected '" + m_tokens[m_pos].text + "' in expression");
    return value;
  }

 private:
  int64_t Or() {
    int64_t v = And();
    while (Is("|")) {
      ++m_pos;
      v |= And();
    }
    return v;
  }
  int64_t And() {
    int64_t v = Sum();
    while (Is("&") && !Is2("&", "&")) {
      ++m_pos;
      v &= Sum();
    }
    return v;
  }
  int64_t Sum() {
    int64_t v = Product();
    while (Is("+") || Is("-")) {
      bool plus = m_tokens[m_pos++].text == "+";
      int64_t r = Product();
      v = plus ? v + r : v - r;
    }
    return v;
  }
  int64_t Product() {
    int64_t v = Unary();
    while (Is("*") || Is("/") || Is("<") || Is(">")) {
      std::string op = m_tokens[m_pos++].text;
      if (op == "<" || op == ">") {
        if (!Is(op.c_str())) throw Error(Where() + ": bad operator");
        ++m_pos;
      }
      int64_t r = Unary();
      if (op == "*") v *= r;
      if (op == "/") v = r ? v / r : 0;
      if (op == "<") v <<= r;
      if (op == ">") v >>= r;
    }
    return v;
  }
  int64_t Unary() {
    if (Is("-")) return ++m_pos, -Unary();
    if (Is("~")) return ++m_pos, ~Unary();
    if (Is("!")) return ++m_pos, !Unary();
    if (Is("+")) return ++m_pos, Unary();
    return Primary();
  }
  int64_t Primary() {
    if (m_pos >= m_end) throw Error(Where() + ": expression expected");
    const Token& t = m_tokens[m_pos];
    if (t.kind == Tok::Number) return ++m_pos, t.number;
    if (Is("(")) {
      // A cast such as (LPTSTR) or (DWORD) is dropped.
      if (m_pos + 2 < m_end && m_tokens[m_pos + 1].kind == Tok::Name && m_tokens[m_pos + 2].text == ")" &&
          !m_symbols.IsDefined(m_tokens[m_pos + 1].text) && m_pos + 3 < m_end &&
          m_tokens[m_pos + 3].text != ")" && m_tokens[m_pos + 3].text != "|") {
        m_pos += 3;
        return Unary();
      }
      ++m_pos;
      int64_t v = Or();
      Expect(")");
      return v;
    }
    if (t.kind == Tok::Name) {
      ++m_pos;
      if (t.text == "defined") {
        bool paren = Is("(");
        if (paren) ++m_pos;
        bool defined = m_pos < m_end && m_symbols.IsDefined(m_tokens[m_pos].text);
        ++m_pos;
        if (paren) Expect(")");
        return defined;
      }
      if (t.text == "MAKEINTRESOURCE" || t.text == "MAKEINTRESOURCEW" || t.text == "MAKEINTRESOURCEA") {
        Expect("(");
        int64_t v = Or();
        Expect(")");
        return v & 0xFFFF;
      }
      const std::vector<Token>* body = m_symbols.Body(t.text);
      if (body == nullptr) throw Error(t.where + ": unknown name " + t.text);
      if (++m_depth > 64) throw Error(t.where + ": " + t.text + " expands into itself");
      int64_t v = body->empty() ? 0 : Expr(m_symbols, *body, 0, body->size()).Evaluate();
      --m_depth;
      return v;
    }
    throw Error(t.where + ": unexpected '" + t.text + "' in expression");
  }

  bool Is(const char* p) const { return m_pos < m_end && m_tokens[m_pos].kind == Tok::Punct && m_tokens[m_pos].text == p; }
  bool Is2(const char* a, const char* b) const {
    return Is(a) && m_pos + 1 < m_end && m_tokens[m_pos + 1].text == b;
  }
  void Expect(const char* p) {
    if (!Is(p)) throw Error(Where() + ": expected '" + p + "'");
    ++m_pos;
  }
  std::string Where() const {
    if (m_tokens.empty()) return "?";
    return m_tokens[std::min(m_pos, m_tokens.size() - 1)].where;
  }

  const Symbols& m_symbols;
  const std::vector<Token>& m_tokens;
  size_t m_pos;
  size_t m_end;
  int m_depth = 0;
};

// ---------------------------------------------------------------------------------------------------------------
// Preprocessing: resolves #include and #define and drops the lines that conditionals turn off, giving the
// tokens of the resource statements.

class Preprocessor {
 public:
  Preprocessor(Symbols& symbols, std::vector<fs::path> includeDirs)
      : m_symbols(symbols), m_includeDirs(std::move(includeDirs)) {}

  void Run(const fs::path& file, std::vector<Token>& out) {
    fs::path absolute = fs::absolute(file);
    if (++m_depth > 32) throw Error("includes nested too deep at " + file.string());
    m_dependencies.insert(absolute.string());
    std::string text = ReadFile(absolute);
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    std::vector<bool> active{true};
    std::vector<bool> taken{true};  // an earlier branch of the #if chain was taken
    std::string pending;            // statement text gathered for the lexer
    int line = 0;
    int pendingLine = 1;
    std::istringstream lines(text);
    std::string raw;
    auto flush = [&]() {
      if (pending.empty()) return;
      auto tokens = Lexer(pending, file.filename().string()).All();
      FixLines(tokens, pendingLine);
      out.insert(out.end(), tokens.begin(), tokens.end());
      pending.clear();
    };
    bool inComment = false;
    while (std::getline(lines, raw)) {
      ++line;
      if (!raw.empty() && raw.back() == '\r') raw.pop_back();
      while (!raw.empty() && raw.back() == '\\') {  // continued directive
        std::string next;
        if (!std::getline(lines, next)) break;
        ++line;
        raw.pop_back();
        raw += next;
      }
      std::string trimmed = raw.substr(std::min(raw.find_first_not_of(" \t"), raw.size()));
      if (!inComment && !trimmed.empty() && trimmed[0] == '#') {
        flush();
        Directive(trimmed, file, line, active, taken, out);
        continue;
      }
      if (active.back()) {
        if (pending.empty()) pendingLine = line;
        pending += raw + "\n";
      }
      // Track block comments so that a # inside one is not read as a directive.
      for (size_t i = 0; i + 1 < raw.size(); ++i) {
        if (!inComment && raw.compare(i, 2, "//") == 0) break;
        if (!inComment && raw.compare(i, 2, "/*") == 0) inComment = true, ++i;
        else if (inComment && raw.compare(i, 2, "*/") == 0) inComment = false, ++i;
      }
    }
    flush();
    if (active.size() != 1) throw Error(file.string() + ": missing #endif");
    --m_depth;
  }

  const std::set<std::string>& Dependencies() const { return m_dependencies; }

 private:
  static void FixLines(std::vector<Token>& tokens, int firstLine) {
    for (Token& t : tokens) {
      size_t colon = t.where.rfind(':');
      int line = std::atoi(t.where.c_str() + colon + 1) + firstLine - 1;
      t.where = t.where.substr(0, colon + 1) + std::to_string(line);
    }
  }

  void Directive(const std::string& text, const fs::path& file, int line, std::vector<bool>& active,
                 std::vector<bool>& taken, std::vector<Token>& out) {
    std::string where = file.filename().string() + ":" + std::to_string(line);
    auto tokens = Lexer(text.substr(1), file.filename().string()).All();
    FixLines(tokens, line);
    if (tokens.empty()) return;
    const std::string word = tokens[0].text;
    auto condition = [&]() { return Expr(m_symbols, tokens, 1, tokens.size()).Evaluate() != 0; };
    auto open = [&](bool value) {
      bool parent = active.back();
      active.push_back(parent && value);
      taken.push_back(value);
    };
    if (word == "ifdef" || word == "ifndef") {
      bool defined = tokens.size() > 1 && m_symbols.IsDefined(tokens[1].text);
      open(word == "ifdef" ? defined : !defined);
    } else if (word == "if") {
      open(active.back() ? condition() : false);
    } else if (word == "elif" || word == "else") {
      if (active.size() < 2) throw Error(where + ": #" + word + " without #if");
      bool parent = active[active.size() - 2];
      bool value = !taken.back() && (word == "else" || (parent && condition()));
      active.back() = parent && value;
      taken.back() = taken.back() || value;
    } else if (word == "endif") {
      if (active.size() < 2) throw Error(where + ": #endif without #if");
      active.pop_back();
      taken.pop_back();
    } else if (!active.back()) {
      return;
    } else if (word == "define") {
      if (tokens.size() < 2) throw Error(where + ": #define without a name");
      // A function-like macro (NAME( without space) is recorded as defined but cannot be evaluated.
      std::vector<Token> body(tokens.begin() + 2, tokens.end());
      if (tokens.size() > 2 && tokens[2].text == "(" && text.find(tokens[1].text + "(") != std::string::npos) {
        body.clear();
      }
      m_symbols.Define(tokens[1].text, std::move(body));
    } else if (word == "undef") {
      if (tokens.size() > 1) m_symbols.Undefine(tokens[1].text);
    } else if (word == "include") {
      if (tokens.size() < 2 || tokens[1].kind != Tok::String) return;  // <system> headers are not ours
      Run(FindInclude(tokens[1].text, file, where), out);
    }
  }

  fs::path FindInclude(const std::string& name, const fs::path& from, const std::string& where) {
    std::string normal = name;
    for (char& c : normal) c = c == '\\' ? '/' : c;
    fs::path beside = fs::absolute(from).parent_path() / normal;
    if (fs::exists(beside)) return beside;
    for (const auto& dir : m_includeDirs) {
      if (fs::exists(dir / normal)) return dir / normal;
    }
    throw Error(where + ": cannot find include " + name);
  }

  Symbols& m_symbols;
  std::vector<fs::path> m_includeDirs;
  std::set<std::string> m_dependencies;
  int m_depth = 0;
};

// ---------------------------------------------------------------------------------------------------------------
// The resources.

struct ResName {
  int64_t id = 0;
  std::string text;  // when not numeric
};

struct Item {
  std::string className;
  std::string text;
  int64_t id = 0;
  int64_t style = 0;
  int64_t exStyle = 0;
  int64_t x = 0, y = 0, cx = 0, cy = 0;
};

struct Dialog {
  ResName name;
  int64_t style = 0x80000000LL | 0x00C00000LL | 0x00080000LL;  // WS_POPUP | WS_CAPTION | WS_SYSMENU
  int64_t exStyle = 0;
  int64_t x = 0, y = 0, cx = 0, cy = 0;
  std::string caption;
  std::string fontFace;
  int64_t fontSize = 0, fontWeight = 0, fontItalic = 0;
  int64_t menu = 0;
  std::vector<Item> items;
};

struct MenuItem {
  int depth = 0;
  int64_t flags = 0;
  int64_t id = 0;
  std::string text;
};

struct Menu {
  ResName name;
  std::vector<MenuItem> items;
};

struct File {
  std::string type;
  ResName name;
  fs::path path;
};

// Style bits the short forms start from.
constexpr int64_t kChild = 0x40000000LL, kVisible = 0x10000000LL, kTabStop = 0x00010000LL, kGroup = 0x00020000LL,
                  kBorder = 0x00800000LL;

class Parser {
 public:
  Parser(const Symbols& symbols, const std::vector<Token>& tokens, fs::path base)
      : m_symbols(symbols), m_t(tokens), m_base(std::move(base)) {}

  void Parse() {
    while (m_pos < m_t.size()) Statement();
  }

  std::vector<Dialog> dialogs;
  std::vector<Menu> menus;
  std::map<int64_t, std::string> strings;
  std::vector<File> files;

 private:
  void Statement() {
    const Token& first = m_t[m_pos];
    std::string word = Upper(first.text);
    if (first.kind == Tok::Name && word == "STRINGTABLE") return ++m_pos, StringTable();
    if (first.kind == Tok::Name && word == "LANGUAGE") {
      ++m_pos;
      Number();
      if (IsPunct(",")) ++m_pos, Number();
      return;
    }
    ResName name = Name();
    if (m_pos >= m_t.size()) throw Error(first.where + ": resource type expected");
    std::string type = m_t[m_pos].kind == Tok::String ? m_t[m_pos].text : Upper(m_t[m_pos].text);
    ++m_pos;
    if (type == "DIALOG" || type == "DIALOGEX") return DialogStatement(name);
    if (type == "MENU" || type == "MENUEX") return MenuStatement(name);
    if (type == "VERSIONINFO" || type == "ACCELERATORS" || type == "TOOLBAR" || type == "DESIGNINFO" ||
        type == "TEXTINCLUDE" || type == "GUIDELINES" || type == "AFX_DIALOG_LAYOUT") {
      return SkipBlock();
    }
    // NAME TYPE [memory options] "file"
    while (m_pos < m_t.size() && m_t[m_pos].kind == Tok::Name &&
           (Upper(m_t[m_pos].text) == "DISCARDABLE" || Upper(m_t[m_pos].text) == "MOVEABLE" ||
            Upper(m_t[m_pos].text) == "PURE" || Upper(m_t[m_pos].text) == "PRELOAD" ||
            Upper(m_t[m_pos].text) == "LOADONCALL")) {
      ++m_pos;
    }
    if (m_pos >= m_t.size() || m_t[m_pos].kind != Tok::String) {
      throw Error(first.where + ": a file name is expected after " + type);
    }
    std::string file = m_t[m_pos++].text;
    for (char& c : file) c = c == '\\' ? '/' : c;
    files.push_back(File{type, name, m_base / file});
  }

  void DialogStatement(ResName name) {
    Dialog d;
    d.name = std::move(name);
    d.x = Number(), Comma(), d.y = Number(), Comma(), d.cx = Number(), Comma(), d.cy = Number();
    if (IsPunct(",")) ++m_pos, Number();  // help id
    for (;;) {
      if (m_pos >= m_t.size()) throw Error("dialog without BEGIN");
      std::string word = Upper(m_t[m_pos].text);
      if (IsBegin()) break;
      ++m_pos;
      if (word == "STYLE") {
        d.style = Style(0);
      } else if (word == "EXSTYLE") {
        d.exStyle = Style(0);
      } else if (word == "CAPTION") {
        d.caption = String();
      } else if (word == "FONT") {
        d.fontSize = Number();
        Comma();
        d.fontFace = String();
        if (IsPunct(",")) ++m_pos, d.fontWeight = Number();
        if (IsPunct(",")) ++m_pos, d.fontItalic = Number();
        if (IsPunct(",")) ++m_pos, Number();
      } else if (word == "MENU") {
        d.menu = Name().id;
      } else if (word == "CLASS") {
        ++m_pos;
      } else if (word == "LANGUAGE") {
        Number(), Comma(), Number();
      } else if (word == "CHARACTERISTICS" || word == "VERSION") {
        Number();
      } else {
        throw Error(m_t[m_pos - 1].where + ": unknown dialog option " + word);
      }
    }
    ++m_pos;
    while (!IsEnd()) d.items.push_back(Control());
    ++m_pos;
    dialogs.push_back(std::move(d));
  }

  Item Control() {
    const Token& keyword = m_t[m_pos++];
    std::string word = Upper(keyword.text);
    Item item;
    auto textForm = [&](const char* cls, int64_t style) {
      item.className = cls;
      item.text = TextOrName();
      Comma();
      item.id = Number();
      Comma();
      Box(item);
      item.style = kChild | kVisible | style;
      if (IsPunct(",")) ++m_pos, item.style = Style(item.style);
      if (IsPunct(",")) ++m_pos, item.exStyle = Style(0);
    };
    auto idForm = [&](const char* cls, int64_t style) {
      item.className = cls;
      item.id = Number();
      Comma();
      Box(item);
      item.style = kChild | kVisible | style;
      if (IsPunct(",")) ++m_pos, item.style = Style(item.style);
      if (IsPunct(",")) ++m_pos, item.exStyle = Style(0);
    };
    if (word == "CONTROL") {
      item.text = TextOrName();
      Comma();
      item.id = Number();
      Comma();
      item.className = m_t[m_pos].kind == Tok::String ? m_t[m_pos].text : ClassName(m_t[m_pos].text);
      ++m_pos;
      Comma();
      item.style = Style(kChild | kVisible);
      Comma();
      Box(item);
      if (IsPunct(",")) ++m_pos, item.exStyle = Style(0);
    } else if (word == "LTEXT") {
      textForm("Static", 0x0 | kGroup);
    } else if (word == "CTEXT") {
      textForm("Static", 0x1 | kGroup);
    } else if (word == "RTEXT") {
      textForm("Static", 0x2 | kGroup);
    } else if (word == "PUSHBUTTON") {
      textForm("Button", 0x0 | kTabStop);
    } else if (word == "DEFPUSHBUTTON") {
      textForm("Button", 0x1 | kTabStop);
    } else if (word == "CHECKBOX") {
      textForm("Button", 0x2 | kTabStop);
    } else if (word == "AUTOCHECKBOX") {
      textForm("Button", 0x3 | kTabStop);
    } else if (word == "RADIOBUTTON") {
      textForm("Button", 0x4);
    } else if (word == "STATE3") {
      textForm("Button", 0x5 | kTabStop);
    } else if (word == "AUTO3STATE") {
      textForm("Button", 0x6 | kTabStop);
    } else if (word == "GROUPBOX") {
      textForm("Button", 0x7);
    } else if (word == "AUTORADIOBUTTON") {
      textForm("Button", 0x9);
    } else if (word == "EDITTEXT") {
      idForm("Edit", kBorder | kTabStop);
    } else if (word == "COMBOBOX") {
      // A kind written in the style (CBS_DROPDOWN, CBS_DROPDOWNLIST) replaces the default CBS_SIMPLE.
      idForm("ComboBox", kTabStop);
      if ((item.style & 0x3) == 0) item.style |= 0x1;
    } else if (word == "LISTBOX") {
      idForm("ListBox", 0x1 | kBorder);
    } else if (word == "SCROLLBAR") {
      idForm("ScrollBar", 0x0);
    } else if (word == "ICON") {
      item.className = "Static";
      item.text = TextOrName();
      Comma();
      item.id = Number();
      Comma();
      item.x = Number(), Comma(), item.y = Number();
      item.style = kChild | kVisible | 0x3;
      if (IsPunct(",")) ++m_pos, item.cx = Number();
      if (IsPunct(",")) ++m_pos, item.cy = Number();
      if (IsPunct(",")) ++m_pos, item.style = Style(item.style);
      if (IsPunct(",")) ++m_pos, item.exStyle = Style(0);
    } else {
      throw Error(keyword.where + ": unknown control " + keyword.text);
    }
    return item;
  }

  // The predefined class atoms may be written as names.
  static std::string ClassName(const std::string& name) {
    std::string u = Upper(name);
    if (u == "BUTTON") return "Button";
    if (u == "STATIC") return "Static";
    if (u == "EDIT") return "Edit";
    if (u == "COMBOBOX") return "ComboBox";
    if (u == "LISTBOX") return "ListBox";
    if (u == "SCROLLBAR") return "ScrollBar";
    return name;
  }

  void MenuStatement(ResName name) {
    Menu menu;
    menu.name = std::move(name);
    while (!IsBegin()) ++m_pos;  // memory options
    ++m_pos;
    MenuItems(menu, 0);
    menus.push_back(std::move(menu));
  }

  void MenuItems(Menu& menu, int depth) {
    while (!IsEnd()) {
      std::string word = Upper(m_t[m_pos].text);
      ++m_pos;
      MenuItem item;
      item.depth = depth;
      if (word == "POPUP") {
        item.text = String();
        item.flags = 0x10 | MenuOptions();  // MF_POPUP
        menu.items.push_back(item);
        if (!IsBegin()) throw Error(m_t[m_pos].where + ": BEGIN expected after POPUP");
        ++m_pos;
        MenuItems(menu, depth + 1);
      } else if (word == "MENUITEM") {
        if (m_pos < m_t.size() && Upper(m_t[m_pos].text) == "SEPARATOR" && m_t[m_pos].kind == Tok::Name) {
          ++m_pos;
          item.flags = 0x800;  // MF_SEPARATOR
        } else {
          item.text = String();
          Comma();
          item.id = Number();
          item.flags = MenuOptions();
        }
        menu.items.push_back(item);
      } else {
        throw Error(m_t[m_pos - 1].where + ": POPUP or MENUITEM expected");
      }
    }
    ++m_pos;
  }

  int64_t MenuOptions() {
    int64_t flags = 0;
    while (IsPunct(",") || (m_pos < m_t.size() && m_t[m_pos].kind == Tok::Name && !IsBegin() && !IsEnd() &&
                            IsMenuOption(Upper(m_t[m_pos].text)))) {
      if (IsPunct(",")) {
        ++m_pos;
        continue;
      }
      std::string o = Upper(m_t[m_pos++].text);
      if (o == "GRAYED") flags |= 0x1;
      if (o == "INACTIVE") flags |= 0x2;
      if (o == "CHECKED") flags |= 0x8;
      if (o == "MENUBARBREAK") flags |= 0x20;
      if (o == "MENUBREAK") flags |= 0x40;
      if (o == "HELP") flags |= 0x4000;
    }
    return flags;
  }
  static bool IsMenuOption(const std::string& o) {
    return o == "GRAYED" || o == "INACTIVE" || o == "CHECKED" || o == "MENUBARBREAK" || o == "MENUBREAK" ||
           o == "HELP";
  }

  void StringTable() {
    while (!IsBegin()) ++m_pos;  // options
    ++m_pos;
    while (!IsEnd()) {
      int64_t id = Number();
      if (IsPunct(",")) ++m_pos;
      strings[id] = String();
    }
    ++m_pos;
  }

  void SkipBlock() {
    while (m_pos < m_t.size() && !IsBegin()) ++m_pos;
    int depth = 0;
    while (m_pos < m_t.size()) {
      if (IsBegin()) ++depth;
      if (IsEnd() && --depth == 0) {
        ++m_pos;
        return;
      }
      ++m_pos;
    }
  }

  // A name: a number, a defined name (its value) or a text name.
  ResName Name() {
    const Token& t = m_t[m_pos];
    ResName name;
    if (t.kind == Tok::Number) {
      name.id = t.number;
      ++m_pos;
    } else if (t.kind == Tok::Name && m_symbols.IsDefined(t.text)) {
      name.id = Number();
    } else if (t.kind == Tok::Name || t.kind == Tok::String) {
      name.text = t.text;
      ++m_pos;
    } else {
      throw Error(t.where + ": resource name expected");
    }
    return name;
  }

  // An expression up to the next comma (or the end of the statement's arguments).
  int64_t Number() {
    size_t end = ExpressionEnd();
    if (end == m_pos) throw Error(Where() + ": number expected");
    int64_t v = Expr(m_symbols, m_t, m_pos, end).Evaluate();
    m_pos = end;
    return v;
  }

  // A style expression: "NOT NAME" terms take bits out of the starting value, the others are or-ed in.
  int64_t Style(int64_t start) {
    int64_t value = start;
    size_t end = ExpressionEnd();
    size_t term = m_pos;
    while (term < end) {
      size_t next = term;
      int parens = 0;
      while (next < end && !(parens == 0 && m_t[next].kind == Tok::Punct && m_t[next].text == "|")) {
        if (m_t[next].text == "(") ++parens;
        if (m_t[next].text == ")") --parens;
        ++next;
      }
      if (m_t[term].kind == Tok::Name && Upper(m_t[term].text) == "NOT") {
        value &= ~Expr(m_symbols, m_t, term + 1, next).Evaluate();
      } else {
        value |= Expr(m_symbols, m_t, term, next).Evaluate();
      }
      term = next + 1;
    }
    m_pos = end;
    return value;
  }

  // The end of an expression: the next comma at depth 0, or the start of the next statement.
  size_t ExpressionEnd() const {
    size_t p = m_pos;
    int parens = 0;
    bool wantOperand = true;
    while (p < m_t.size()) {
      const Token& t = m_t[p];
      if (t.kind == Tok::Punct && t.text == "(") {
        ++parens;
        wantOperand = true;
      } else if (t.kind == Tok::Punct && t.text == ")") {
        if (parens == 0) break;
        --parens;
        wantOperand = false;
      } else if (t.kind == Tok::Punct && t.text == "," && parens == 0) {
        break;
      } else if (t.kind == Tok::Punct) {
        wantOperand = true;
      } else if (t.kind == Tok::String) {
        break;
      } else {
        // Two operands in a row outside parentheses: the second starts the next statement.
        if (!wantOperand && parens == 0) break;
        wantOperand = Upper(t.text) == "NOT";
      }
      ++p;
    }
    return p;
  }

  std::string String() {
    if (m_pos >= m_t.size() || m_t[m_pos].kind != Tok::String) throw Error(Where() + ": string expected");
    return m_t[m_pos++].text;
  }
  // The text of a control: a string, or a number/name (an icon's resource), kept as text.
  std::string TextOrName() {
    if (m_pos < m_t.size() && m_t[m_pos].kind == Tok::String) return String();
    return std::to_string(Number());
  }
  void Box(Item& item) {
    item.x = Number(), Comma(), item.y = Number(), Comma(), item.cx = Number(), Comma(), item.cy = Number();
  }
  void Comma() {
    if (!IsPunct(",")) throw Error(Where() + ": ',' expected");
    ++m_pos;
  }
  bool IsPunct(const char* p) const { return m_pos < m_t.size() && m_t[m_pos].kind == Tok::Punct && m_t[m_pos].text == p; }
  bool IsBegin() const { return IsPunct("{") || (m_pos < m_t.size() && m_t[m_pos].kind == Tok::Name && Upper(m_t[m_pos].text) == "BEGIN"); }
  bool IsEnd() const {
    if (m_pos >= m_t.size()) throw Error("END expected at the end of the file");
    return IsPunct("}") || (m_t[m_pos].kind == Tok::Name && Upper(m_t[m_pos].text) == "END");
  }
  std::string Where() const { return m_pos < m_t.size() ? m_t[m_pos].where : "end of file"; }

  const Symbols& m_symbols;
  const std::vector<Token>& m_t;
  fs::path m_base;
  size_t m_pos = 0;
};

// ---------------------------------------------------------------------------------------------------------------
// Output.

std::string Hex(int64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%08Xu", static_cast<unsigned>(v & 0xFFFFFFFF));
  return buf;
}

std::string Generate(const Parser& p, const std::string& name, std::set<std::string>& deps) {
  std::ostringstream o;
  o << "// Generated by telvane_rcc from the resource script; do not edit.\n"
    << "#include \"platform/ui/resource.h\"\n\nnamespace {\n\n";
  int index = 0;
  std::vector<std::string> dialogRows;
  for (const Dialog& d : p.dialogs) {
    if (d.name.id == 0) throw Error("dialog " + d.name.text + " needs a numeric id");
    std::string items = "kItems" + std::to_string(index);
    o << "const ui::DialogItemTemplate " << items << "[] = {\n";
    for (const Item& it : d.items) {
      o << "    {" << WideLiteral(it.className) << ", " << WideLiteral(it.text) << ", "
        << static_cast<int>(it.id) << ", " << Hex(it.style) << ", " << Hex(it.exStyle) << ", " << it.x << ", "
        << it.y << ", " << it.cx << ", " << it.cy << "},\n";
    }
    if (d.items.empty()) o << "    {L\"\", L\"\", 0, 0, 0, 0, 0, 0, 0},\n";
    o << "};\n";
    std::ostringstream row;
    row << "    {" << d.name.id << "u, " << Hex(d.style) << ", " << Hex(d.exStyle) << ", " << d.x << ", " << d.y
        << ", " << d.cx << ", " << d.cy << ", " << WideLiteral(d.caption) << ", " << WideLiteral(d.fontFace) << ", "
        << d.fontSize << ", " << d.fontWeight << ", " << (d.fontItalic ? 1 : 0) << ", " << d.menu << "u, " << items
        << ", " << d.items.size() << "},\n";
    dialogRows.push_back(row.str());
    ++index;
  }
  std::vector<std::string> menuRows;
  for (const Menu& m : p.menus) {
    if (m.name.id == 0) throw Error("menu " + m.name.text + " needs a numeric id");
    std::string items = "kMenu" + std::to_string(index++);
    o << "const ui::MenuItemTemplate " << items << "[] = {\n";
    for (const MenuItem& it : m.items) {
      o << "    {" << it.depth << ", " << Hex(it.flags) << ", " << it.id << "u, " << WideLiteral(it.text) << "},\n";
    }
    if (m.items.empty()) o << "    {0, 0, 0, L\"\"},\n";
    o << "};\n";
    menuRows.push_back("    {" + std::to_string(m.name.id) + "u, " + items + ", " + std::to_string(m.items.size()) +
                       "},\n");
  }
  std::vector<std::string> fileRows;
  for (const File& f : p.files) {
    std::string bytes = ReadFile(f.path);
    deps.insert(fs::absolute(f.path).string());
    std::string data = "kFile" + std::to_string(index++);
    o << "const unsigned char " << data << "[] = {";
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (i % 24 == 0) o << "\n   ";
      o << ' ' << static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << ',';
    }
    if (bytes.empty()) o << "0";
    o << "\n};\n";
    fileRows.push_back("    {" + WideLiteral(f.type) + ", " + std::to_string(f.name.id) + "u, " +
                       WideLiteral(f.name.text) + ", " + data + ", " + std::to_string(bytes.size()) + "},\n");
  }
  auto table = [&](const char* type, const char* var, const std::vector<std::string>& rows) {
    if (rows.empty()) return std::string("nullptr, 0");
    o << "const " << type << " " << var << "[] = {\n";
    for (const auto& r : rows) o << r;
    o << "};\n";
    return std::string(var) + ", " + std::to_string(rows.size());
  };
  std::string dialogs = table("ui::DialogTemplate", "kDialogs", dialogRows);
  std::string menus = table("ui::MenuTemplate", "kMenus", menuRows);
  std::vector<std::string> stringRows;
  for (const auto& [id, text] : p.strings) {
    stringRows.push_back("    {" + std::to_string(id) + "u, " + WideLiteral(text) + "},\n");
  }
  std::string strings = table("ui::StringResource", "kStrings", stringRows);
  std::string fileTable = table("ui::FileResource", "kFiles", fileRows);
  o << "\nconst ui::ResourceTable kTable = {" << dialogs << ", " << menus << ", " << strings << ", " << fileTable
    << "};\n"
    << "const ui::ResourceRegistrar kRegistrar(&kTable);\n\n}  // namespace\n\n"
    << "// The table, for code that registers or inspects it explicitly.\n"
    << "const ui::ResourceTable& " << name << "() { return kTable; }\n";
  return o.str();
}

void WriteIfChanged(const fs::path& path, const std::string& text) {
  if (fs::exists(path)) {
    try {
      if (ReadFile(path) == text) return;
    } catch (const Error&) {
    }
  }
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) throw Error("cannot write " + path.string());
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::vector<std::string> positional;
    std::vector<fs::path> includes;
    std::vector<fs::path> symbolFiles;
    std::string depfile;
    std::string name = "TelvaneResourceTable";
    for (int i = 1; i < argc; ++i) {
      std::string a = argv[i];
      auto value = [&]() -> std::string {
        if (i + 1 >= argc) throw Error(a + " needs a value");
        return argv[++i];
      };
      if (a == "-I") includes.emplace_back(value());
      else if (a.rfind("-I", 0) == 0) includes.emplace_back(a.substr(2));
      else if (a == "--symbols") symbolFiles.emplace_back(value());
      else if (a == "--depfile") depfile = value();
      else if (a == "--name") name = value();
      else positional.push_back(a);
    }
    if (positional.size() != 2) {
      std::fprintf(stderr, "usage: telvane_rcc INPUT.rc OUTPUT.cpp [--symbols H] [-I DIR] [--depfile F] [--name N]\n");
      return 2;
    }
    Symbols symbols;
    Preprocessor pre(symbols, includes);
    std::vector<Token> ignored;
    for (const auto& s : symbolFiles) pre.Run(s, ignored);
    std::vector<Token> tokens;
    fs::path input = positional[0];
    pre.Run(input, tokens);
    Parser parser(symbols, tokens, fs::absolute(input).parent_path());
    parser.Parse();
    std::set<std::string> deps = pre.Dependencies();
    std::string text = Generate(parser, name, deps);
    WriteIfChanged(positional[1], text);
    if (!depfile.empty()) {
      std::ostringstream d;
      d << positional[1] << ":";
      for (const auto& dep : deps) {
        d << " \\\n  ";
        for (char c : dep) d << (c == ' ' ? "\\ " : std::string(1, c));
      }
      d << "\n";
      WriteIfChanged(depfile, d.str());
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "telvane_rcc: %s\n", e.what());
    return 1;
  }
}
