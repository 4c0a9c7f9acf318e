// The rights catalogue shown in a tree: building a tree from g_RightsCatalogue, showing a role's rights text
// in it, and reading the ticked keys back. The roles page shows the tree with pictures (mode 101), the role
// editor with check boxes (mode 1). Window thread only.
#pragma once

#include <map>
#include <set>
#include <string>

#include "platform/ui/treectrl.h"

class CWnd;
class CImageList;

typedef std::map<std::string, HTREEITEM> RightKeyItemMap;
typedef std::map<HTREEITEM, std::string> RightItemKeyMap;

// Fills the tree from the catalogue and records both maps (the key-to-item map is emptied first). Mode 100
// or more gives the tree the check-box picture strip (bitmap 198) as its normal pictures, smaller modes
// remove them; mode % 10 other than 0 expands every module. Returns 0.
int BuildRightsTree(CWnd* owner, CTreeCtrl* tree, RightKeyItemMap& keyToItem, RightItemKeyMap& itemToKey, int mode);
// Sets the texts of a built tree's items from the catalogue again (after it was rebuilt in another language).
void RelabelRightsTree(CTreeCtrl* tree, const RightKeyItemMap& keyToItem);
// Shows a rights text: with allGranted every item is ticked; otherwise the text's keys that the tree holds
// (other keys are ignored) are ticked with the ticked picture, and their module's check state follows.
void ApplyRightsToTree(CTreeCtrl* tree, const std::string& rightsText, const RightKeyItemMap& keyToItem,
                       int allGranted);
// The keys of the ticked items of a tree built by BuildRightsTree (state bits masked with 0x3000 other than
// 0x1000), modules and their direct children.
std::set<std::string> TickedRightKeys(CTreeCtrl* tree, const RightItemKeyMap& itemToKey);
