// The rights catalogue: the fixed vocabulary of rights a role can be granted - eight modules of the client,
// each with the operations its pages check - the table of which handlers check each key, and the rights
// text of a role (the JSON object whose member names are the granted keys).
//
// A right key is a module name ("video") or a module name, "_" and a sub-right name ("video_playvideo").
// Modules marked with a ui.xml switch exist only when the switch is on; attendance sub-rights come in groups
// with switches of their own.
//
// Threads: the catalogue value and the trees are used on the window thread only.
#pragma once

#include <json/json.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/win/cstring.h"

class CLang;
class UiConfigDoc;

// One row of the catalogue: a module (sub empty) or one of its sub-rights.
struct RightsCatalogueEntry {
  const char* module;
  const char* sub;       // empty for the module's own row
  const char* textKey;
  const wchar_t* defaultText;
  const char* switchMain;  // the ui.xml switch that makes the row exist; empty: always present
  const char* switchSub;
};

// Every row of the catalogue in order, switches not applied.
const std::vector<RightsCatalogueEntry>& RightsCatalogueTable();

// The process-wide catalogue: {"ls":[{"name","val","ls":[{"name","val"}...]}...]}, "val" the UTF-8 text.
extern Json::Value g_RightsCatalogue;

// Clears the catalogue and builds it with the switches of the document, texts through the language part.
void BuildRightsCatalogueValue(Json::Value& catalogue, CLang& lang, const UiConfigDoc& ui);

// The keys of a built catalogue in tree order (module key, then its sub-rights' keys).
std::vector<std::string> RightsCatalogueKeys(const Json::Value& catalogue);

// The member names of a rights text; empty for a text that is not a JSON object (null, broken, empty, nested
// past the guarded reader's depth). unreadable, when given, is set for a text that is not empty and not JSON
// the reader takes (broken or too deep).
std::set<std::string> ParseRightsText(const std::string& text, bool* unreadable = nullptr);

// The rights text of a set of keys: the compact JSON object {"a":1,"b":1} with members in byte order and a
// line feed; "null\n" for an empty set. Keys must be ASCII.
std::string MakeRightsText(const std::set<std::string>& keys);

// The rights text a save writes: the ticked keys, plus the keys of the stored text that the editing
// client's tree does not show (modules switched off here, keys of newer clients), so that a save never
// drops a right this client could not see.
std::string MergeRightsText(const std::set<std::string>& ticked, const std::set<std::string>& shownKeys,
                            const std::string& storedText);

// Who checks a key: the handlers (class::function) that refuse without it and the issue that builds them.
struct RightHandlerEntry {
  const char* key;
  const char* handlers;
  int issue;
};
const std::vector<RightHandlerEntry>& RightHandlerTable();

// True when the logged-in user holds the right (HasRight); otherwise a level-1 log entry names the handler.
bool HandlerRightHeld(const char* key, const char* subKey, const char* handler);

// Checks the right for a handler on the current user (the application's HasRight). Without it: a message
// box "您没有此操作权限" over the owner window (when it is a live window) and a level-1 log entry naming the
// handler. True when the user holds the right.
class CWnd;
bool CheckHandlerRight(CWnd* owner, CLang& lang, const char* key, const char* subKey, const char* handler);
