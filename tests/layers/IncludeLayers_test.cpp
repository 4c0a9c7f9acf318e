// The include order of the source tree. Every #include "..." that names a file of the tree (looked up beside the
// including file, then under the tree's root, the include root of every target) must go from a layer to itself or
// to a layer below it:
//   platform, resources < core < mysql < BaseClass UI < client root and services < device model < video
//   < feature pages < shell < tools, bench and tests.
// The feature pages are siblings: one page folder reaches another only through headers of the client root. p2p
// and watchdog stand beside the program, over platform only. An edge that breaks the order fails with the file,
// the line and the two layers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kRoot = TELVANE_SOURCE_DIR;

// Where a file belongs. The longest prefix that matches a file's path (relative to the root) names its layer; a
// prefix ending in "/*" holds only the files directly in that folder. Layers of one rank are siblings and include
// nothing of each other; `beside` layers include only platform and are included by nothing but tools, bench and
// tests.
struct LayerRow {
  const char* prefix;
  const char* layer;
  int rank;
  bool beside;
};
constexpr int kAboveAll = 10;
const LayerRow kLayers[] = {
    {"platform/", "platform", 0, false},
    {"resources/", "resources", 0, false},
    {"p2p/", "p2p", 1, true},
    {"watchdog/", "watchdog", 1, true},
    {"core/", "core", 2, false},
    {"mysql/", "mysql", 3, false},
    {"BaseClass/", "BaseClass UI", 4, false},
    {"client/*", "client root and services", 5, false},
    {"client/devices/", "device model", 6, false},
    {"client/devices/pages/", "feature page device pages", 8, false},
    {"client/video/", "video", 7, false},
    {"client/admin/", "feature page admin", 8, false},
    {"client/attendance/", "feature page attendance", 8, false},
    {"client/cameratools/", "feature page cameratools", 8, false},
    {"client/capture/", "feature page capture", 8, false},
    {"client/faces/", "feature page faces", 8, false},
    {"client/signin/", "feature page signin", 8, false},
    {"client/shell/", "shell", 9, false},
    {"tools/", "tools, bench and tests", kAboveAll, false},
    {"bench/", "tools, bench and tests", kAboveAll, false},
    {"tests/", "tools, bench and tests", kAboveAll, false},
};

bool IsSource(const fs::path& path) {
  static const std::set<std::string> kExtensions = {".h", ".hpp", ".c", ".cc", ".cpp", ".inl"};
  return kExtensions.count(path.extension().string()) != 0;
}

std::string Relative(const fs::path& path) { return path.lexically_relative(kRoot).generic_string(); }

// The layer of a path from the root; null when no row holds it.
const LayerRow* LayerOf(const std::string& path) {
  const LayerRow* best = nullptr;
  size_t bestLength = 0;
  for (const LayerRow& row : kLayers) {
    std::string prefix = row.prefix;
    bool match = false;
    if (prefix.size() > 2 && prefix.compare(prefix.size() - 2, 2, "/*") == 0) {
      prefix.resize(prefix.size() - 1);
      match = path.compare(0, prefix.size(), prefix) == 0 && path.find('/', prefix.size()) == std::string::npos;
    } else {
      match = path.compare(0, prefix.size(), prefix) == 0;
    }
    if (match && prefix.size() > bestLength) {
      best = &row;
      bestLength = prefix.size();
    }
  }
  return best;
}

bool Allowed(const LayerRow& from, const LayerRow& to) {
  if (std::string(from.layer) == to.layer || from.rank == kAboveAll) return true;
  if (from.beside) return std::string(to.layer) == "platform";
  if (to.beside) return false;
  return to.rank < from.rank;
}

struct Edge {
  std::string file;
  int line;
  std::string include;  // the included file, from the root
  const LayerRow* from;
  const LayerRow* to;
};

// Every include of the tree that names a file of the tree, and the files no row of the table holds.
void ReadTree(std::vector<Edge>& edges, std::vector<std::string>& unplaced) {
  static const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::set<std::string> folders;
  for (const LayerRow& row : kLayers) {
    const std::string prefix = row.prefix;
    folders.insert(prefix.substr(0, prefix.find('/')));
  }
  for (const std::string& folder : folders) {
    for (const auto& entry : fs::recursive_directory_iterator(kRoot / folder)) {
      if (!entry.is_regular_file() || !IsSource(entry.path())) continue;
      const std::string file = Relative(entry.path());
      const LayerRow* from = LayerOf(file);
      if (from == nullptr) {
        unplaced.push_back(file);
        continue;
      }
      std::ifstream in(entry.path());
      std::string text;
      std::smatch match;
      for (int line = 1; std::getline(in, text); ++line) {
        if (text.find("include") == std::string::npos || !std::regex_search(text, match, include)) continue;
        fs::path target = (entry.path().parent_path() / match[1].str()).lexically_normal();
        if (!fs::is_regular_file(target)) target = (kRoot / match[1].str()).lexically_normal();
        if (!fs::is_regular_file(target)) continue;  // a system or generated header
        const std::string included = Relative(target);
        const LayerRow* to = LayerOf(included);
        if (to == nullptr) {
          unplaced.push_back(included);
          continue;
        }
        edges.push_back({file, line, included, from, to});
      }
    }
  }
}

TEST(IncludeLayers, EveryIncludeGoesDownTheLayerOrder) {
  std::vector<Edge> edges;
  std::vector<std::string> unplaced;
  ReadTree(edges, unplaced);
  ASSERT_GT(edges.size(), 1000u) << "the tree was not read from " << kRoot;
  std::sort(unplaced.begin(), unplaced.end());
  unplaced.erase(std::unique(unplaced.begin(), unplaced.end()), unplaced.end());
  for (const std::string& file : unplaced) ADD_FAILURE() << file << " is in no layer: give its folder a row";

  for (const Edge& edge : edges) {
    if (Allowed(*edge.from, *edge.to)) continue;
    const bool siblings = edge.from->rank == edge.to->rank && !edge.from->beside && !edge.to->beside;
    ADD_FAILURE() << edge.file << ":" << edge.line << ": " << edge.from->layer << " includes " << edge.include
                  << " of " << edge.to->layer
                  << (siblings ? " (feature pages share only headers of the client root)" : "");
  }
}

// The table itself: a few files and the layers they must land in, and the order between them.
TEST(IncludeLayers, TheTablePlacesFilesAsTheTargetsDo) {
  const struct Case {
    const char* file;
    const char* layer;
  } cases[] = {
      {"platform/win/thread.h", "platform"},
      {"core/ThreadClass.h", "core"},
      {"core/AppMessages.h", "core"},
      {"BaseClass/TBaseDialog.h", "BaseClass UI"},
      {"BaseClass/forms/UpdateDlg.h", "BaseClass UI"},
      {"mysql/XMysql.h", "mysql"},
      {"client/DataCache.h", "client root and services"},
      {"client/devices/DeviceRegistry.h", "device model"},
      {"client/devices/pages/AICfgFixPosDlg.h", "feature page device pages"},
      {"client/faces/FaceDetectClass.h", "feature page faces"},
      {"client/shell/RanvikClientApp.h", "shell"},
      {"tests/support/TestDb.h", "tools, bench and tests"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const LayerRow* row = LayerOf(c.file);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(std::string(row->layer), c.layer);
  }
  EXPECT_EQ(LayerOf("client/newfolder/Page.h"), nullptr) << "a new client folder needs its own row";
  const struct Order {
    const char* from;
    const char* to;
    bool allowed;
  } orders[] = {
      {"BaseClass/TBaseDialog.h", "mysql/XMysql.h", true},
      {"mysql/XMysql.h", "BaseClass/TBaseDialog.h", false},
      {"core/ThreadClass.h", "mysql/XMysql.h", false},
      {"client/faces/FaceDetectClass.h", "client/attendance/AttendQueries.h", false},
      {"client/faces/FaceDetectClass.h", "client/video/VideoDlg.h", true},
      {"client/devices/pages/AICfgFixPosDlg.h", "client/video/VideoDlg.h", true},
      {"client/devices/DevDlg.h", "client/devices/pages/AICfgFixPosDlg.h", false},
      {"client/devices/pages/AICfgFixPosDlg.h", "client/capture/AIMainDlg.h", false},
      {"p2p/TNPWire.h", "platform/win/thread.h", true},
      {"p2p/TNPWire.h", "core/ThreadClass.h", false},
      {"core/ThreadClass.h", "p2p/TNPWire.h", false},
      {"tests/support/TestDb.h", "p2p/TNPWire.h", true},
  };
  for (const Order& o : orders) {
    SCOPED_TRACE(std::string(o.from) + " -> " + o.to);
    EXPECT_EQ(Allowed(*LayerOf(o.from), *LayerOf(o.to)), o.allowed);
  }
}

}  // namespace
