// CDlgStateXml: keeps the state of a dialog's controls in an XML file and puts it back: check marks, edit texts,
// combo selections, slider and scroll positions and date-time values. The element tree mirrors the window tree
// (root "xml", one element per window named by its class, matched on load by name and control id). Pages build
// one on the stack for one save or one load.
//
// The file is UTF-8 under an XML declaration; a file without one (written by earlier versions) is read as code
// page 936. Texts of password-style edit boxes are stored scrambled, and a file that holds one is written to a
// temporary file readable by its owner only and renamed over the old one.
#pragma once

#include <string>
#include <vector>

#include "platform/win/types.h"

class CWnd;
class TiXmlDocument;
class TiXmlElement;


class CDlgStateXml {
 public:
  // "xmlconfig.xml" when no file name is given (a narrow path in the system code page).
  explicit CDlgStateXml(const char* fileName = nullptr);
  ~CDlgStateXml();
  CDlgStateXml(const CDlgStateXml&) = delete;
  CDlgStateXml& operator=(const CDlgStateXml&) = delete;

  // Non-zero when the file was written, 0 when it could not be (also when a password box holds a text too long to
  // scramble: the file is left as it was). A given file name replaces the stored one.
  // With controls given, only the dialog's children with those ids (and what lies inside them) are saved.
  int SaveDialog(CWnd* dialog, const char* fileName = nullptr, const std::vector<int>* controls = nullptr);
  // 0 applied; -1 the file cannot be read or parsed; -2 it has no root element or the dialog is not a window.
  // With controls given, only the dialog's children with those ids take what the file holds for them.
  int LoadDialog(CWnd* dialog, const char* fileName = nullptr, const std::vector<int>* controls = nullptr);

  TiXmlDocument* m_pDoc;
  std::string m_strFileName;

 private:
  // Writes the window and its children under parent. holdsSecret is set by a password box; scrambleFailed by one
  // whose text is too long to scramble (the file must not be written then). controls: the ids of the window's
  // children to walk into (null: all).
  void SaveWindow(HWND window, TiXmlElement* parent, bool* holdsSecret, bool* scrambleFailed,
                  const std::vector<int>* controls);
  void LoadWindow(HWND window, const TiXmlElement* parent, bool utf8, const std::vector<int>* controls);
};
