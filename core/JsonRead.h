// Reading JSON text that comes from outside the program (database rows, backup files) so that no text can end
// it: the nesting is measured before the parser sees the text (the parser recurses once a level and throws
// past its own limit), and nothing the parser throws leaves the reader.
//
// Threads: any.
#pragma once

#include <json/json.h>

#include <string>

// Deep enough for every text the program writes itself (rights texts and backup rows are one level).
constexpr int kMaxJsonDepth = 64;

// Results of ReadJsonText.
constexpr int kJsonRead = 0;
constexpr int kJsonBroken = -1;   // not JSON text
constexpr int kJsonTooDeep = -2;  // arrays and objects nested deeper than maxDepth

// Reads one JSON value; value is null unless the result is kJsonRead.
int ReadJsonText(const std::string& text, Json::Value& value, int maxDepth = kMaxJsonDepth);
