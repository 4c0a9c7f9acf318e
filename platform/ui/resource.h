// The program's compiled resources: dialog templates, menus, the string table and embedded files (bitmaps,
// icons, cursors and other typed data). The resource-script compiler (rcc/) turns a .rc file into a table of
// these records; the generated source registers its table when the program starts.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/win/types.h"

namespace ui {

// One control line of a dialog template; coordinates in dialog units.
struct DialogItemTemplate {
  const wchar_t* className;  // "Button", "Static", "Edit", "ComboBox", "SysListView32", ...
  const wchar_t* text;
  int id;
  DWORD style;
  DWORD exStyle;
  short x, y, cx, cy;
};

struct DialogTemplate {
  UINT id;
  DWORD style;
  DWORD exStyle;
  short x, y, cx, cy;
  const wchar_t* caption;
  const wchar_t* fontFace;  // empty without a FONT line
  int fontSize;             // points
  int fontWeight;
  BOOL fontItalic;
  UINT menuId;  // 0 without a MENU line
  const DialogItemTemplate* items;
  int itemCount;
};

// A menu as a flat list in source order: an item's depth says how deep it is nested; a popup's items follow it.
struct MenuItemTemplate {
  int depth;
  UINT flags;  // MF_POPUP, MF_SEPARATOR, MF_GRAYED, MF_CHECKED, ...
  UINT id;
  const wchar_t* text;
};

struct MenuTemplate {
  UINT id;
  const MenuItemTemplate* items;
  int itemCount;
};

struct StringResource {
  UINT id;
  const wchar_t* text;
};

// A file named by a resource line (BITMAP, ICON, CURSOR or a custom type), embedded byte for byte.
struct FileResource {
  const wchar_t* type;  // "BITMAP", "ICON", "CURSOR", "PNG", ...
  UINT id;              // 0 for a resource named by text
  const wchar_t* name;  // the text name, or empty
  const unsigned char* data;
  size_t size;
};

struct ResourceTable {
  const DialogTemplate* dialogs;
  int dialogCount;
  const MenuTemplate* menus;
  int menuCount;
  const StringResource* strings;
  int stringCount;
  const FileResource* files;
  int fileCount;
};

// Adds a table; later tables win over earlier ones for the same id. The tables must outlive the program.
void RegisterResources(const ResourceTable* table);
void UnregisterResources(const ResourceTable* table);

// Generated sources register their table through a static object of this type.
struct ResourceRegistrar {
  explicit ResourceRegistrar(const ResourceTable* table) { RegisterResources(table); }
};

const DialogTemplate* FindDialogTemplate(UINT id);
const MenuTemplate* FindMenuTemplate(UINT id);
const StringResource* FindStringResource(UINT id);
// A file of the given type ("BITMAP", "CURSOR", ...) by id, or by name when id is 0.
const FileResource* FindFileResource(const wchar_t* type, UINT id, const wchar_t* name = nullptr);

}  // namespace ui
