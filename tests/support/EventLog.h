// The program's event log as the tests read it: the JSON lines under "jslog" in the working folder, where
// g_WriteLog writes in every test program.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "core/WriteLog.h"

namespace telvane::test {

// The lines written so far that carry the text, and the second text when one is given (buffered lines are
// pushed out first). Test programs running side by side share the folder: a second text unique to the test keeps
// their lines apart.
inline int EventLogLinesWith(const std::string& text, const std::string& alsoText = std::string()) {
  g_WriteLog.Flush();
  int lines = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("jslog", error)) {
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);)
      lines += line.find(text) != std::string::npos && line.find(alsoText) != std::string::npos ? 1 : 0;
  }
  return lines;
}

}  // namespace telvane::test
