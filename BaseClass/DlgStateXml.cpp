/*
 * Saves the state of a dialog's controls to an XML file and puts it back later. SaveDialog builds
 * a fresh document, lets SaveWindow walk the window tree and then writes the file; LoadDialog
 * parses a file and lets LoadWindow walk the same tree. The elements nest as the windows do, and
 * each is found again by class name and control id, so changing either makes a saved state
 * unreachable. The document and the file name are members, and a name passed to either call stays
 * in use for later ones.
 */
#include "BaseClass/DlgStateXml.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <tinyxml.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/Base64.h"
#include "core/Credential.h"
#include "core/TextConvert.h"
#include "core/WriteLog.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/wnd.h"
#include "platform/win/fsutil.h"
#include "platform/win/file.h"
#include "platform/win/path.h"

namespace {

enum class Kind { Button, Edit, Combo, Static, ScrollBar, Slider, DatePicker, Other };

constexpr int kCheckStyleBit = 0x2;
constexpr int kPasswordStyle = 0x20;
// Buffer size for password texts in both directions. When scrambling into it fails, the whole save
// is abandoned.
constexpr int kScrambledBytes = 4096;

// Goes by the system class, compared without regard to case, so a control wrapped in a framework
// class of its own is still recognised. For other classes only the position and the children are
// saved.
Kind KindOf(HWND window) {
  wchar_t name[64] = {};
  ::GetClassName(window, name, 63);
  static const struct {
    const wchar_t* name;
    Kind kind;
  } kKinds[] = {{L"Button", Kind::Button},         {L"Edit", Kind::Edit},
                {L"ComboBox", Kind::Combo},        {L"Static", Kind::Static},
                {L"ScrollBar", Kind::ScrollBar},   {L"msctls_trackbar32", Kind::Slider},
                {L"SysDateTimePick32", Kind::DatePicker}};
  for (const auto& entry : kKinds) {
    if (wcscasecmp(name, entry.name) == 0) return entry.kind;
  }
  return Kind::Other;
}

// The framework class of the window's object; a window without one of its own goes by its system class, the
// dialog class standing as "CDialog".
std::string ElementName(HWND window) {
  CWnd* object = CWnd::FromHandlePermanent(window);
  if (object != nullptr) {
    const char* name = object->GetRuntimeClass()->m_lpszClassName;
    // A plain CWnd object says nothing about the control, so the system class names it instead.
    if (std::strcmp(name, "CWnd") != 0) return name;
  }
  wchar_t system[128] = {};
  ::GetClassName(window, system, 127);
  if (std::wcscmp(system, L"#32770") == 0) return "CDialog";
  return WstringToUtf8(system);
}

// A missing attribute reads as 0: unchecked for a button, the first entry for a combo.
int IntAttribute(const TiXmlElement* element, const char* name) {
  const char* value = element->Attribute(name);
  return value != nullptr ? static_cast<int>(std::strtol(value, nullptr, 10)) : 0;
}

TiXmlElement* FindChild(const TiXmlElement* parent, const std::string& name, int id) {
  for (const TiXmlElement* child = parent->FirstChildElement(name.c_str()); child != nullptr;
       child = child->NextSiblingElement(name.c_str())) {
    if (IntAttribute(child, "Id") == id) return const_cast<TiXmlElement*>(child);
  }
  return nullptr;
}

// A null list admits every window. Both walks pass the list only for the dialog's direct children
// and null below them, so a listed child brings its whole subtree along.
bool Listed(const std::vector<int>* controls, HWND window) {
  return controls == nullptr || std::find(controls->begin(), controls->end(), ::GetDlgCtrlID(window)) != controls->end();
}

CString WindowText(HWND window) {
  const int length = ::GetWindowTextLength(window);
  // One extra character holds the terminator. The reported length may exceed the real one, hence
  // the cut afterwards.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  ::GetWindowText(window, text.data(), length + 1);
  text.resize(std::wcslen(text.c_str()));
  return CString(text.c_str());
}

}  // namespace

CDlgStateXml::CDlgStateXml(const char* fileName)
    : m_pDoc(new TiXmlDocument), m_strFileName(fileName != nullptr ? fileName : "xmlconfig.xml") {}

CDlgStateXml::~CDlgStateXml() { delete m_pDoc; }

// ---------------------------------------------------------------------------------------------------------------
// Saving.

void CDlgStateXml::SaveWindow(HWND window, TiXmlElement* parent, bool* holdsSecret, bool* scrambleFailed,
                              const std::vector<int>* controls) {
  const std::string name = ElementName(window);
  const int id = ::GetDlgCtrlID(window);
  // The document starts empty on each save, so an existing element means a sibling with the same
  // name and id. The two then share one element, and the later window's attributes replace the
  // earlier ones.
  TiXmlElement* element = FindChild(parent, name, id);
  if (element == nullptr) {
    element = new TiXmlElement(name.c_str());
    element->SetAttribute("Id", id);
    parent->LinkEndChild(element);
  }
  RECT rect{};
  ::GetWindowRect(window, &rect);
  // Turns screen coordinates into those of the parent's client area: with its origin at (100,200),
  // a corner at (130,250) is stored as l=30, t=50. LoadWindow does not read these four attributes,
  // so loading moves no window.
  if (HWND owner = ::GetParent(window)) ::MapWindowPoints(nullptr, owner, reinterpret_cast<POINT*>(&rect), 2);
  element->SetAttribute("l", rect.left);
  element->SetAttribute("r", rect.right);
  element->SetAttribute("t", rect.top);
  element->SetAttribute("b", rect.bottom);
  const LONG style = ::GetWindowLong(window, GWL_STYLE);
  switch (KindOf(window)) {
    case Kind::Button:
      element->SetAttribute("text", CStringToUtf8(WindowText(window)).c_str());
      if ((style & kCheckStyleBit) != 0) {
        element->SetAttribute("checked", static_cast<int>(::SendMessage(window, BM_GETCHECK, 0, 0)));
      }
      break;
    case Kind::Edit: {
      std::string text = CStringToUtf8(WindowText(window));
      if ((style & kPasswordStyle) != 0) {
        char scrambled[kScrambledBytes] = {};
        // The element name passed here is passed again to UnscrambleCredential on loading. A
        // failure is only noted, and SaveDialog then refuses to write.
        if (!ScrambleCredential(name.c_str(), text.c_str(), scrambled, sizeof scrambled)) *scrambleFailed = true;
        text = scrambled;
        *holdsSecret = true;
      }
      element->SetAttribute("text", text.c_str());
      break;
    }
    case Kind::Static:
      element->SetAttribute("text", CStringToUtf8(WindowText(window)).c_str());
      break;
    case Kind::Combo:
      // For a combo "text" holds the selected position, not the words; -1 stands for no selection
      // and clears it again on loading.
      element->SetAttribute("text", static_cast<int>(::SendMessage(window, CB_GETCURSEL, 0, 0)));
      break;
    case Kind::ScrollBar:
      // A scroll bar answers its own position query; the slider query means nothing to it.
      element->SetAttribute("pos", static_cast<int>(::SendMessage(window, SBM_GETPOS, 0, 0)));
      break;
    case Kind::Slider:
      element->SetAttribute("pos", static_cast<int>(::SendMessage(window, TBM_GETPOS, 0, 0)));
      break;
    case Kind::DatePicker: {
      SYSTEMTIME time{};
      ::SendMessage(window, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time));
      char encoded[32] = {};
      // The 16 bytes of a SYSTEMTIME become 24 characters, which fit the buffer with their
      // terminator.
      Base64Encode(reinterpret_cast<const unsigned char*>(&time), static_cast<int>(sizeof time), encoded);
      element->SetAttribute("text", encoded);
      break;
    }
    case Kind::Other:
      break;
  }
  for (HWND child = ::GetWindow(window, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (!Listed(controls, child)) continue;
    SaveWindow(child, element, holdsSecret, scrambleFailed, nullptr);
  }
}

int CDlgStateXml::SaveDialog(CWnd* dialog, const char* fileName, const std::vector<int>* controls) {
  if (fileName != nullptr) m_strFileName = fileName;
  m_pDoc->Clear();
  // LoadDialog looks at this declaration to decide how to decode the texts, so it must stay the
  // first node.
  m_pDoc->LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
  m_pDoc->LinkEndChild(new TiXmlElement("xml"));
  bool holdsSecret = false;
  bool scrambleFailed = false;
  // Without a live window the walk is skipped and the document keeps an empty root.
  if (dialog != nullptr && ::IsWindow(dialog->GetSafeHwnd())) {
    SaveWindow(dialog->GetSafeHwnd(), m_pDoc->RootElement(), &holdsSecret, &scrambleFailed, controls);
  }
  TiXmlPrinter printer;
  m_pDoc->Accept(&printer);
  const std::string native = win::ToNativePath(m_strFileName.c_str());
  bool written = false;
  if (scrambleFailed) {
    // A password that cannot be kept would be lost on the next load: the file stays as it was.
  } else if (holdsSecret) {
    // Taken as soon as the walk met a password edit, even an empty one.
    written = win::ReplaceOwnerOnlyFile(native, printer.Str());
  } else if (FILE* file = win_fopen(m_strFileName.c_str(), "wb")) {
    written = std::fwrite(printer.CStr(), 1, printer.Size(), file) == printer.Size();
    // The close comes first in the condition so that it also runs after a short write. A failing
    // close counts as not saved, since buffered data may not have reached the file.
    written = std::fclose(file) == 0 && written;
  }
  if (!written) {
    Json::Value entry;
    entry["ac"] = "dlgstate";
    entry["msg"] = scrambleFailed ? "password too long to keep" : "save failed";
    entry["path"] = m_strFileName;
    entry["func"] = "CDlgStateXml::SaveDialog";
    WRITE_LOG(entry, 1);
  }
  return written ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Loading.

void CDlgStateXml::LoadWindow(HWND window, const TiXmlElement* parent, bool utf8,
                              const std::vector<int>* controls) {
  const int id = ::GetDlgCtrlID(window);
  // Skips the window together with its children, as -1 does not identify a control.
  if (id == -1) return;
  const std::string name = ElementName(window);
  const TiXmlElement* element = FindChild(parent, name, id);
  // A window the file does not know keeps its present state, and so do its children.
  if (element == nullptr) return;
  const LONG style = ::GetWindowLong(window, GWL_STYLE);
  const char* text = element->Attribute("text");
  switch (KindOf(window)) {
    case Kind::Button:
      if ((style & kCheckStyleBit) != 0) {
        ::SendMessage(window, BM_SETCHECK, static_cast<WPARAM>(IntAttribute(element, "checked")), 0);
      }
      break;
    case Kind::Edit: {
      std::string value = text != nullptr ? text : "";
      if ((style & kPasswordStyle) != 0 && !value.empty()) {
        char secret[kScrambledBytes] = {};
        // If unscrambling fails, the stored text itself goes into the edit.
        if (UnscrambleCredential(name.c_str(), value.c_str(), secret, sizeof secret)) value = secret;
      }
      const CString wide = utf8 ? Utf8ToCStringLenient(value.c_str()) : CString(CStringA(value.c_str()));
      ::SetWindowText(window, wide);
      break;
    }
    case Kind::ScrollBar:
      ::SendMessage(window, SBM_SETPOS, static_cast<WPARAM>(IntAttribute(element, "pos")), TRUE);
      break;
    case Kind::Slider:
      if (name == "CSliderCtrl") ::SendMessage(window, TBM_SETPOS, TRUE, IntAttribute(element, "pos"));
      break;
    case Kind::Combo:
      ::SendMessage(window, CB_SETCURSEL, static_cast<WPARAM>(IntAttribute(element, "text")), 0);
      break;
    case Kind::DatePicker:
      if (text != nullptr && *text != '\0') {
        unsigned char bytes[40] = {};
        // Reading at most 24 characters yields at most 18 bytes, so a longer attribute cannot
        // overrun the buffer.
        const int length = static_cast<int>(std::min<size_t>(std::strlen(text), 24));
        // Fewer than 16 bytes cannot fill a SYSTEMTIME, and the picker then keeps its date.
        if (Base64Decode(text, length, bytes) >= static_cast<int>(sizeof(SYSTEMTIME))) {
          SYSTEMTIME time{};
          std::memcpy(&time, bytes, sizeof time);
          ::SendMessage(window, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&time));
        }
      }
      break;
    // The text of a static is saved but not put back, so labels stay as the dialog set them.
    case Kind::Static:
    case Kind::Other:
      break;
  }
  for (HWND child = ::GetWindow(window, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (!Listed(controls, child)) continue;
    LoadWindow(child, element, utf8, nullptr);
  }
}

// Returns 0 after a load, -1 if the file cannot be opened or parsed, and -2 if there is no root
// element or no live dialog. Controls are touched only after all these checks, so a failed load
// leaves the dialog as it was.
int CDlgStateXml::LoadDialog(CWnd* dialog, const char* fileName, const std::vector<int>* controls) {
  if (fileName != nullptr) m_strFileName = fileName;
  m_pDoc->Clear();
  FILE* file = win_fopen(m_strFileName.c_str(), "rb");
  if (file == nullptr) return -1;
  // A file without declaration is read byte for byte; its texts are in code page 936.
  const bool parsed = m_pDoc->LoadFile(file, TIXML_ENCODING_UNKNOWN);
  std::fclose(file);
  if (!parsed) return -1;
  const TiXmlElement* root = m_pDoc->RootElement();
  if (root == nullptr || dialog == nullptr || !::IsWindow(dialog->GetSafeHwnd())) return -2;
  bool utf8 = false;
  // Only a declaration that is the very first node counts. Without one, or with another encoding,
  // the texts are not taken as UTF-8.
  if (const TiXmlDeclaration* declaration = m_pDoc->FirstChild() ? m_pDoc->FirstChild()->ToDeclaration() : nullptr) {
    utf8 = strcasecmp(declaration->Encoding(), "UTF-8") == 0;
  }
  LoadWindow(dialog->GetSafeHwnd(), root, utf8, controls);
  return 0;
}
