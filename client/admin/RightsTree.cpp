/*
 * Shows the rights catalogue as a tree of modules and their rights, and carries granted rights
 * into and out of it. BuildRightsTree runs first and links items and keys in two maps.
 * ApplyRightsToTree finds items by key to mark them; TickedRightKeys goes from items back to keys.
 * The mark itself is kept in each item's state bits.
 */
#include "client/admin/RightsTree.h"

#include "core/TextConvert.h"
#include "client/RightsCatalogue.h"
#include "platform/ui/imagelist.h"
#include "resources/resource.h"

namespace {

// Bits 12 to 15 hold the index of an item's state image: 1 is an empty check box, 2 a ticked one.
constexpr UINT kStateMask = 0xF000;
constexpr UINT kNotGranted = 0x1000;
constexpr UINT kGranted = 0x2000;

// One strip for the program's life; never destroyed, since the window layer's own list of image lists may be
// gone by the time static objects are.
CImageList& CheckBoxPictures() {
  static CImageList* pictures = new CImageList();
  if (pictures->GetSafeHandle() == nullptr) pictures->Create(IDB_CHECKBOX_STRIP, 16, 1, RGB(255, 0, 255));
  return *pictures;
}

void SetGranted(CTreeCtrl* tree, HTREEITEM item, bool granted, bool picture) {
  tree->SetItemState(item, granted ? kGranted : kNotGranted, kStateMask);
  if (picture) tree->SetItemImage(item, granted ? 2 : 0, granted ? 2 : 0);
}

}  // namespace

int BuildRightsTree(CWnd*, CTreeCtrl* tree, RightKeyItemMap& keyToItem, RightItemKeyMap& itemToKey, int mode) {
  keyToItem.clear();
  // The mode combines two choices: 100 or more shows the pictures, and a last digit other than 0
  // opens the modules. So 101 does both, 100 only the first and 1 only the second.
  tree->SetImageList(mode >= 100 ? &CheckBoxPictures() : nullptr, TVSIL_NORMAL);
  const Json::Value& modules = g_RightsCatalogue["ls"];
  if (!modules.isArray()) return 0;
  for (const Json::Value& module : modules) {
    const std::string name = module["name"].asString();
    const CString text(Utf8ToWstring(module["val"].asString()).c_str());
    const HTREEITEM moduleItem = tree->InsertItem(text, 1, 1, TVI_ROOT, TVI_LAST);
    keyToItem[name] = moduleItem;
    itemToKey[moduleItem] = name;
    const Json::Value& subs = module["ls"];
    if (subs.isArray()) {
      for (const Json::Value& sub : subs) {
        const CString subText(Utf8ToWstring(sub["val"].asString()).c_str());
        const HTREEITEM item = tree->InsertItem(subText, 1, 1, moduleItem, TVI_LAST);
        // Module "device" with right "devicegroup" gives the key "device_devicegroup".
        const std::string key = name + "_" + sub["name"].asString();
        keyToItem[key] = item;
        itemToKey[item] = key;
      }
    }
    if (mode % 10 != 0) tree->Expand(moduleItem, TVE_EXPAND);
  }
  return 0;
}

void ApplyRightsToTree(CTreeCtrl* tree, const std::string& rightsText, const RightKeyItemMap& keyToItem,
                       int allGranted) {
  tree->SetRedraw(FALSE);
  const bool all = allGranted != 0;
  for (HTREEITEM module = tree->GetRootItem(); module != nullptr; module = tree->GetNextSiblingItem(module)) {
    // Every item is set first, so marks from an earlier rights text do not remain.
    SetGranted(tree, module, all, true);
    for (HTREEITEM item = tree->GetChildItem(module); item != nullptr; item = tree->GetNextSiblingItem(item)) {
      SetGranted(tree, item, all, true);
    }
  }
  if (!all) {
    for (const std::string& key : ParseRightsText(rightsText)) {
      const auto found = keyToItem.find(key);
      // Keys that have no item in this tree are skipped.
      if (found == keyToItem.end()) continue;
      SetGranted(tree, found->second, true, true);
      // A granted right also ticks its module, but the module's picture stays as it is; it changes
      // only when the module's own key is listed.
      if (HTREEITEM parent = tree->GetParentItem(found->second)) SetGranted(tree, parent, true, false);
    }
  }
  tree->SetRedraw(TRUE);
}

std::set<std::string> TickedRightKeys(CTreeCtrl* tree, const RightItemKeyMap& itemToKey) {
  std::set<std::string> keys;
  const auto collect = [&](HTREEITEM item) {
    // Only state 1 is left out, so an item in state 3 (0x3000) counts as ticked too.
    if ((tree->GetItemState(item, kStateMask) & 0x3000) == kNotGranted) return;
    const auto found = itemToKey.find(item);
    if (found != itemToKey.end() && !found->second.empty()) keys.insert(found->second);
  };
  for (HTREEITEM module = tree->GetRootItem(); module != nullptr; module = tree->GetNextSiblingItem(module)) {
    collect(module);
    for (HTREEITEM item = tree->GetChildItem(module); item != nullptr; item = tree->GetNextSiblingItem(item)) {
      collect(item);
    }
  }
  return keys;
}
