/*
 * Looks up texts by language and key in one shared XML document, and picks each object's font from
 * the attributes of the language's element. GetText settles the language code, FindLangNode finds
 * its element, FindKeyElement goes down to the key and Utf8ToText converts the text found there.
 * g_csLang is held while a language is searched for or the document is replaced, and m_pLock is
 * each object's own lock; where both are held, m_pLock is taken first.
 */
#include "core/Lang.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>
#include <string_view>

#include "BaseClass/LangBuiltin.h"
#include "core/Globals.h"
#include "platform/win/codepage.h"
#include "platform/win/fsutil.h"
#include "platform/win/path.h"
#include "platform/win/thread.h"

namespace {

constexpr char kCheckElement[] = "CCFGShowDlg_dlgtitleinfo";
constexpr char kFallbackLanguage[] = "zh-cn";
constexpr size_t kMaxResourceBytes = 134217727;
constexpr int kDefaultFontHeight = 12;
constexpr int kMaxFaceChars = 31;

std::atomic<CLangWindowHost*> g_langHost{nullptr};

// Counts replacements of g_LangDoc, so that an element cached by a CLang is never used once the document it
// belongs to has been replaced. Changed under g_csLang.
std::atomic<uint64_t> g_langDocGeneration{1};

// Clear destroys the old elements, so pointers into them die here. A null source leaves the
// document empty.
void ReplaceLangDoc(const TiXmlDocument* source) {
  g_LangDoc.Clear();
  g_LangDoc.ClearError();
  if (source != nullptr) g_LangDoc = *source;
  g_langDocGeneration.fetch_add(1);
}

// The built-in table, tried when the first CLang of the process starts and whenever "lang.xml" cannot be used
// (LoadBuiltinLangXml); the caller holds g_csLang. False when the program has none (no window side yet).
bool LoadBuiltinLangResource() {
  CLangWindowHost* host = g_langHost.load();
  std::string data;
  if (host == nullptr || !host->FindResourceData("XML", L"\"LANG.XML\"", &data) || data.empty()) return false;
  // A resource of 128 MiB or more empties the document, whereas a missing or malformed one leaves
  // the current document as it was.
  if (data.size() > kMaxResourceBytes) {
    ReplaceLangDoc(nullptr);
    return false;
  }
  TiXmlDocument parsed;
  parsed.Parse(data.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
  if (parsed.Error()) return false;
  ReplaceLangDoc(&parsed);
  return true;
}

// The key's element; a key holding "/" is a path of child elements when no direct child has that name.
const TiXmlElement* FindKeyElement(const TiXmlElement* langNode, const char* key) {
  if (const TiXmlElement* direct = langNode->FirstChildElement(key)) return direct;
  if (std::strchr(key, '/') == nullptr) return nullptr;
  const TiXmlElement* element = langNode;
  std::string_view rest(key);
  // Each turn consumes one part: "a/b" goes to child "a" and then to its child "b". Empty parts
  // stay on the same element, and a missing child ends the loop with null.
  while (element != nullptr && !rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string part(rest.substr(0, slash));
    element = part.empty() ? element : element->FirstChildElement(part.c_str());
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  }
  return element;
}

// The first text below the element, following first children.
const char* FirstTextBelow(const TiXmlElement* element) {
  const TiXmlNode* node = element;
  while (node != nullptr && node->ToText() == nullptr) node = node->FirstChild();
  return node != nullptr ? node->Value() : nullptr;
}

}  // namespace

CLang::CLang(const wchar_t* lang, CWnd* owner) {
  m_pLock = new CRITICAL_SECTION;
  InitializeCriticalSection(m_pLock);
  // Virtual calls in a constructor stay in CLang, so a dialog's own SetLanguage and LoadText do
  // not run here or in the Init below.
  SetLanguage(lang);
  Init(lang, owner);
}

CLang::~CLang() {
  Release();
  DeleteCriticalSection(m_pLock);
  delete m_pLock;
  m_pLock = nullptr;
}

void CLang::Init(const wchar_t* lang, CWnd* owner) {
  // Running Init again (to give a dialog that now has its window the font) keeps the one registration.
  const bool firstInit = m_pTextBuf == nullptr;
  // A failed allocation is retried every 10 ms without end, so the code after the loop can count
  // on the buffer.
  while (m_pTextBuf == nullptr) {
    m_pTextBuf = new (std::nothrow) wchar_t[kTextBufChars];
    if (m_pTextBuf == nullptr) Sleep(10);
  }
  m_pTextBuf[0] = L'\0';
  m_pOwner = owner;

  if (firstInit) {
    win::CritSecLock lock(g_csLang);
    if (g_nLangRef++ == 0) LoadBuiltinLangResource();
  }
  {
    win::CritSecLock lock(m_pLock);
    m_pLangNode = nullptr;
  }

  // Two short codes are mapped here: "en" becomes "en-us" and "rs" becomes "ru-ru". SetLanguage
  // called directly looks for the code as given.
  std::wstring_view code = lang != nullptr ? lang : L"";
  if (code == L"en") {
    code = L"en-us";
  } else if (code == L"rs") {
    code = L"ru-ru";
  }
  SetLanguage(std::wstring(code).c_str());

  CLangWindowHost* host = g_langHost.load();
  if (m_pFont != nullptr && host != nullptr && host->IsLiveWindow(m_pOwner)) host->SetWindowFont(m_pOwner, m_pFont);
}

int CLang::SetLanguage(const wchar_t* lang) {
  TiXmlElement* langNode = nullptr;
  {
    win::CritSecLock lock(m_pLock);
    m_lang = lang != nullptr ? lang : L"";
    // m_lang already holds the new code, so without this reset FindLangNode could take the
    // previous language's element for a match.
    m_pLangNode = nullptr;
    // Read before the search: if the document is replaced in between, the stored number is already
    // out of date and the element will be looked up again.
    const uint64_t generation = g_langDocGeneration.load();
    langNode = FindLangNode(m_lang);
    m_pLangNode = langNode;
    m_nLangNodeGeneration = generation;
    if (langNode != nullptr) ChooseFont(langNode);
  }
  LoadText();
  // A "zh-cn" element found in place of an unknown code also counts as success, while m_lang keeps
  // the code that was asked for.
  return langNode != nullptr ? 0 : -1;
}

int CLang::LoadText() { return 0; }

void CLang::ChooseFont(const TiXmlElement* langNode) {
  int height = kDefaultFontHeight;
  // The two limits act differently: "6", or text that atoi reads as 0, gives the default 12, while
  // "72" gives 60.
  if (const char* size = langNode->Attribute("fontsize")) {
    height = std::atoi(size);
    if (height < 8) height = kDefaultFontHeight;
    if (height > 60) height = 60;
  }
  FreeFont();
  m_strFontName.Empty();
  m_nFontHeight = height;

  CLangWindowHost* host = g_langHost.load();
  // Takes a face when its font could be made. Without a host no font can be tried, so the first
  // name offered is accepted and m_pFont stays null.
  auto tryFace = [&](const std::wstring& face) {
    HFONT font = host != nullptr ? host->CreateDialogFont(face.c_str(), height) : nullptr;
    if (host != nullptr && font == nullptr) return false;
    m_pFont = font;
    m_strFontName = face.c_str();
    return true;
  };

  const char* list = langNode->Attribute("fontlist");
  std::string_view rest = list != nullptr ? list : "";
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    const std::string_view part = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    if (part.empty()) continue;
    if (tryFace(win::Utf8ToWide(part).substr(0, kMaxFaceChars))) return;
  }
  tryFace(L"Arial");
  // The name is still empty only when the host could not make Arial either; it is set anyway, with
  // no font behind it.
  if (m_strFontName.IsEmpty()) m_strFontName = L"Arial";
}

void CLang::FreeFont() {
  if (m_pFont == nullptr) return;
  if (CLangWindowHost* host = g_langHost.load()) host->DeleteDialogFont(m_pFont);
  m_pFont = nullptr;
}

TiXmlElement* CLang::FindLangNode(const wchar_t* lang) {
  const std::wstring_view code = lang != nullptr ? lang : L"";
  {
    win::CritSecLock lock(m_pLock);
    // The cached element serves only the same code and document generation. It may be the fallback
    // element, so asking again for an unknown code hits too.
    if (m_pLangNode != nullptr && m_nLangNodeGeneration == g_langDocGeneration.load() && m_lang.View() == code) {
      return m_pLangNode;
    }
  }
  const std::string wanted = win::WideToUtf8(code);
  win::CritSecLock lock(g_csLang);
  if (g_LangDoc.Error()) return nullptr;
  TiXmlElement* root = g_LangDoc.FirstChildElement("lang");
  TiXmlElement* fallback = nullptr;
  for (TiXmlElement* res = root != nullptr ? root->FirstChildElement("Resources") : nullptr; res != nullptr;
       res = res->NextSiblingElement()) {
    // Codes are compared exactly, including case, and a missing "lan" counts as an empty code. The
    // first match wins; the fallback is returned only after the whole list has been passed.
    const char* lan = res->Attribute("lan");
    const std::string_view resCode = lan != nullptr ? lan : "";
    if (resCode == kFallbackLanguage) fallback = res;
    if (resCode == wanted) return res;
  }
  return fallback;
}

CString CLang::GetText(const char* key, const wchar_t* defaultText, const wchar_t* lang) {
  if (key == nullptr || *key == '\0') return CString(defaultText);
  CString code;
  if (lang != nullptr && *lang != L'\0') {
    code = lang;
  } else {
    win::CritSecLock lock(m_pLock);
    code = m_lang.IsEmpty() ? CString(L"zh-cn") : m_lang;
  }
  CString text;
  if (const TiXmlElement* langNode = FindLangNode(code)) {
    if (const TiXmlElement* keyElement = FindKeyElement(langNode, key)) text = Utf8ToText(FirstTextBelow(keyElement));
  }
  // A missing language or key and an element without text all arrive here as an empty string, so
  // each yields the default.
  return text.IsEmpty() ? CString(defaultText) : text;
}

CString CLang::Utf8ToText(const char* utf8) {
  if (utf8 == nullptr || *utf8 == '\0') return CString();
  const int bytes = static_cast<int>(std::strlen(utf8));
  const int needed = MultiByteToWideChar(CP_UTF8, 0, utf8, bytes, nullptr, 0);
  if (needed <= 0) return CString();
  // A text of 5120 characters still goes through the buffer; one of 5121 is cut to 5119.
  if (needed > kMaxTextChars) {
    // Too long for the buffer: the text is cut, as the window controls would.
    const std::wstring wide = win::Utf8ToWide(std::string_view(utf8, bytes));
    return CString(wide.c_str(), kMaxTextChars - 1);
  }
  win::CritSecLock lock(m_pLock);
  if (m_pTextBuf == nullptr) return CString(win::Utf8ToWide(std::string_view(utf8, bytes)).c_str());
  const int converted = MultiByteToWideChar(CP_UTF8, 0, utf8, bytes, m_pTextBuf, kTextBufChars - 1);
  if (converted <= 0) return CString();
  m_pTextBuf[converted] = L'\0';
  return CString(m_pTextBuf, converted);
}

int CLang::SetItemText(int controlId, const char* key, const wchar_t* defaultText, const wchar_t* lang) {
  if (m_pOwner == nullptr) return -1;
  const CString text = GetText(key, defaultText, lang);
  if (CLangWindowHost* host = g_langHost.load()) host->SetControlText(m_pOwner, controlId, text);
  return 0;
}

int CLang::ShowMessage(const wchar_t* text, const wchar_t* caption) {
  CLangWindowHost* host = g_langHost.load();
  if (host == nullptr) return 0;
  CWnd* parent = m_pOwner != nullptr && host->IsLiveWindow(m_pOwner) ? m_pOwner : nullptr;
  // A box without a caption of its own carries the program's title, as ShowMessageByKey's do.
  host->ShowMessageBox(parent, text != nullptr ? text : L"",
                       caption != nullptr && *caption != L'\0' ? caption : g_strMsgTitle.GetString());
  return 0;
}

int CLang::ShowMessageByKey(const char* textKey, const char* captionKey) {
  const CString text = GetText(textKey, L"", nullptr);
  CString caption;
  if (captionKey != nullptr && *captionKey != '\0') caption = GetText(captionKey, L"", nullptr);
  if (caption.IsEmpty()) caption = g_strMsgTitle;
  return ShowMessage(text, caption);
}

void CLang::Release() {
  FreeFont();
  if (m_pTextBuf != nullptr) {
    // Only an initialised object counts as a user of the document; releasing twice counts once.
    win::CritSecLock lock(g_csLang);
    --g_nLangRef;
  }
  win::CritSecLock lock(m_pLock);
  m_pLangNode = nullptr;
  delete[] m_pTextBuf;
  m_pTextBuf = nullptr;
}

int CLang::LoadLangXml(const char* path) {
  if (path == nullptr || *path == '\0') return kLangXmlNoPath;
  std::string bytes;
  if (!win::ReadWholeFile(win::Utf8PathToNative(path), &bytes)) return kLangXmlUnreadable;
  // Parsed into a document of its own, so a file that fails a check leaves the current texts in
  // place.
  TiXmlDocument loaded;
  loaded.Parse(bytes.c_str(), nullptr, TIXML_ENCODING_UTF8);
  if (loaded.Error()) return kLangXmlUnreadable;
  const TiXmlElement* root = loaded.FirstChildElement();
  const TiXmlNode* resources = root != nullptr ? root->FirstChild("Resources") : nullptr;
  if (resources == nullptr || resources->FirstChild(kCheckElement) == nullptr) return kLangXmlNotALanguageFile;
  win::CritSecLock lock(g_csLang);
  // Objects do not refresh themselves: the chosen font stays until SetLanguage or Init runs again.
  ReplaceLangDoc(&loaded);
  return kLangXmlLoaded;
}

void CLang::SetWindowHost(CLangWindowHost* host) { g_langHost.store(host); }

CLangWindowHost* CLang::GetWindowHost() { return g_langHost.load(); }

void LangColumnText(CLang& lang, wchar_t* textBuffer, int textMax, const char* key, const wchar_t* defaultText) {
  if (textBuffer == nullptr || textMax <= 0) return;
  const CString text = lang.GetText(key, defaultText);
  // The limit includes the terminator: with textMax 5 a text of 8 characters is cut to 4, and with
  // 1 only the terminator is written.
  const int length = text.GetLength() < textMax - 1 ? text.GetLength() : textMax - 1;
  std::wmemcpy(textBuffer, text.GetString(), static_cast<size_t>(length));
  textBuffer[length] = L'\0';
}

CLangLockOwner::CLangLockOwner() {
  g_csLang = new CRITICAL_SECTION;
  InitializeCriticalSection(g_csLang);
}

CLangLockOwner::~CLangLockOwner() {
  CRITICAL_SECTION* lock = g_csLang;
  g_csLang = nullptr;
  DeleteCriticalSection(lock);
  delete lock;
}

int LoadBuiltinLangTable() {
  win::CritSecLock lock(g_csLang);
  // Unlike LoadLangXml, this does not look for the check element; a table that parses is accepted.
  return LoadBuiltinLangResource() ? kLangXmlLoaded : kLangXmlUnreadable;
}
