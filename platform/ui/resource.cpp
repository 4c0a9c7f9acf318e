/*
 * Keeps one process-wide list of registered resource tables and answers lookups by id, type or
 * name with pointers into them. The typed Find functions all go through FindIn, which takes one
 * array from each table and scans it under the registry's lock, newest table first. Registering a
 * table also installs two loader callbacks, through which the string class and the GDI layer reach
 * the same lookups. Tables are borrowed and never copied, so a result is good only as long as its
 * table.
 */
#include "platform/ui/resource.h"

#include <algorithm>
#include <cwchar>
#include <mutex>
#include <string>

#include "platform/ui/gdi.h"
#include "platform/win/cstring.h"

namespace ui {
namespace {

struct Registry {
  std::mutex lock;
  std::vector<const ResourceTable*> tables;  // newest last
};

Registry& TheRegistry() {
  static auto* registry = new Registry;  // outlives every static that may still look up a resource
  return *registry;
}

// Compares without regard to case. Two nulls match, but null and an empty text do not.
bool SameText(const wchar_t* a, const wchar_t* b) {
  if (a == nullptr || b == nullptr) return a == b;
  for (; *a && *b; ++a, ++b) {
    if (std::towupper(*a) != std::towupper(*b)) return false;
  }
  // One text has ended here, so "ICO" against "ICON" compares the terminator with 'N' and fails.
  return *a == *b;
}

// Walks the tables newest first and returns the first record the predicate accepts.
template <class Record, class Pick, class Pred>
const Record* FindIn(Pick pick, Pred pred) {
  auto& registry = TheRegistry();
  // The mutex is not recursive, so a pick or predicate must not register or look up resources
  // itself.
  std::lock_guard guard(registry.lock);
  for (auto it = registry.tables.rbegin(); it != registry.tables.rend(); ++it) {
    auto [records, count] = pick(**it);
    for (int i = 0; i < count; ++i) {
      if (pred(records[i])) return &records[i];
    }
  }
  return nullptr;
}

bool LoadFromStringTable(UINT id, std::wstring& text) {
  const StringResource* found = FindStringResource(id);
  if (found == nullptr) return false;
  text = found->text;
  return true;
}

// Bitmaps, icons and cursors for the GDI layer's LoadBitmap and LoadImage, by id.
bool LoadPictureResource(UINT id, std::string& bytes) {
  // Type order outranks table order: a BITMAP in an old table is found before an ICON with the
  // same id in a newer one.
  for (const wchar_t* type : {L"BITMAP", L"ICON", L"CURSOR", L"PNG"}) {
    if (const FileResource* file = FindFileResource(type, id)) {
      bytes.assign(reinterpret_cast<const char*>(file->data), file->size);
      return true;
    }
  }
  return false;
}

}  // namespace

void RegisterResources(const ResourceTable* table) {
  if (table == nullptr) return;
  {
    // This block ends before the loaders are installed, so the lock is not held during those
    // calls.
    auto& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    registry.tables.push_back(table);
  }
  win::SetStringResourceLoader(&LoadFromStringTable);
  SetBitmapResourceLoader(&LoadPictureResource);
}

void UnregisterResources(const ResourceTable* table) {
  auto& registry = TheRegistry();
  std::lock_guard guard(registry.lock);
  // Removes every entry for this pointer, even if it was registered twice; an unknown pointer
  // changes nothing.
  std::erase(registry.tables, table);
}

const DialogTemplate* FindDialogTemplate(UINT id) {
  return FindIn<DialogTemplate>([](const ResourceTable& t) { return std::pair(t.dialogs, t.dialogCount); },
                                [id](const DialogTemplate& d) { return d.id == id; });
}

const MenuTemplate* FindMenuTemplate(UINT id) {
  return FindIn<MenuTemplate>([](const ResourceTable& t) { return std::pair(t.menus, t.menuCount); },
                              [id](const MenuTemplate& m) { return m.id == id; });
}

const StringResource* FindStringResource(UINT id) {
  return FindIn<StringResource>([](const ResourceTable& t) { return std::pair(t.strings, t.stringCount); },
                                [id](const StringResource& s) { return s.id == id; });
}

const FileResource* FindFileResource(const wchar_t* type, UINT id, const wchar_t* name) {
  return FindIn<FileResource>([](const ResourceTable& t) { return std::pair(t.files, t.fileCount); },
                              [&](const FileResource& f) {
                                if (!SameText(f.type, type)) return false;
                                // A nonzero id decides alone and the name is ignored. With id 0
                                // only records that are themselves named by text can match.
                                return id != 0 ? f.id == id : (f.id == 0 && SameText(f.name, name));
                              });
}

}  // namespace ui
