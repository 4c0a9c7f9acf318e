// The device tree panel's RefreshDeviceTree of 2,000 cameras in 100 organisations (ten sites of nine areas
// each under one root, twenty cameras an area) against inserting the same items into the same tree control
// directly, in the same run (target within 1.5x). Both clear the tree first and end with every item expanded.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/common/RatioReport.h"
#include "client/DataCache.h"
#include "client/devices/DevDlg.h"
#include "client/shell/RanvikClientApp.h"
#include "platform/ui/app.h"
#include "platform/ui/dialog.h"
#include "resources/resource.h"

namespace {

constexpr int kSites = 10;
constexpr int kAreasPerSite = 9;
// The tree comes to 1 root + 10 sites + 10 * 9 areas = 101 organisations, and 90 * 20 = 1,800
// cameras.
constexpr int kCamerasPerArea = 20;

// The organisations in tree order: parent index (-1 for the root) and record.
struct Organ {
  // An index into Fixture::organs, not a record id. A parent always stands before its children, so
  // one forward pass can insert the whole list.
  int parent;
  _ORGAN_INFO* record;
};

// Builds the data and the panel that both benchmarks share. The cache is filled before the panel
// is created, and the vectors keep plain pointers to the records handed to the cache, so those
// records must outlive every use of the tree.
struct Fixture {
  Fixture() {
    host = std::make_unique<CDialog>(IDD_FULLSCREEN_DLG);
    host->Create(IDD_FULLSCREEN_DLG, nullptr);
    host->MoveWindow(0, 0, 300, 800, FALSE);
    g_pDataCache = new CDataCache();
    theApp.m_nAdminFlag = 1;
    int nextOrgan = 1;
    int64_t nextDevice = 1;
    // Needs the parent twice: parentId links the records, parentIndex links the entries of organs.
    // Ids start at 1 and indexes at 0, so the root has id 1 and index 0.
    auto addOrgan = [&](int parentId, int parentIndex, const wchar_t* prefix, int number) {
      auto* organ = new _ORGAN_INFO;
      organ->id = nextOrgan++;
      organ->parent_id = parentId;
      organ->name.Format(L"%ls %d", prefix, number);
      g_pDataCache->addOrgan(organ);
      organs.push_back(Organ{parentIndex, organ});
      return organ;
    };
    _ORGAN_INFO* root = addOrgan(0, -1, L"Company", 1);
    for (int s = 0; s < kSites; ++s) {
      // Read before addOrgan appends, so the size is the index the new site is about to get.
      const int siteIndex = static_cast<int>(organs.size());
      _ORGAN_INFO* site = addOrgan(root->id, 0, L"Site", s + 1);
      for (int a = 0; a < kAreasPerSite; ++a) {
        const int areaIndex = static_cast<int>(organs.size());
        _ORGAN_INFO* area = addOrgan(site->id, siteIndex, L"Area", s * kAreasPerSite + a + 1);
        for (int c = 0; c < kCamerasPerArea; ++c) {
          auto* device = new _DEVICE_INFO;
          device->id = nextDevice++;
          device->idText.Format(L"%lld", static_cast<long long>(device->id));
          device->organ_id = area->id;
          device->device_type = 1;
          // Cameras 0, 3, ... 18 of an area get status 0, so 7 of its 20 have 0 and 13 have 1.
          device->status = c % 3 == 0 ? 0 : 1;
          device->name.Format(L"camera %05lld", static_cast<long long>(device->id));
          g_pDataCache->addDevice(device);
          cameras.emplace_back(areaIndex, device);
        }
      }
    }
    panel = std::make_unique<CDevDlg>(host.get(), L"zh-cn");
    panel->Create(IDD_DEVDLG, host.get());
    panel->MoveWindow(0, 0, 275, 780, FALSE);
  }
  // Declared before panel, so it is destroyed after the panel whose parent it is.
  std::unique_ptr<CDialog> host;
  std::unique_ptr<CDevDlg> panel;
  std::vector<Organ> organs;                              // 100
  std::vector<std::pair<int, _DEVICE_INFO*>> cameras;     // 2,000: organisation index, record
};

// Built on the first call, which each benchmark makes before its timed loop.
Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void BM_RefreshDeviceTree(benchmark::State& state) {
  Fixture& fixture = Shared();
  for (auto _ : state) fixture.panel->RefreshDeviceTree();
  // 101 + 1,800 = 1,901 items are expected; a refresh that left some out would otherwise just look
  // fast.
  if (fixture.panel->m_tree.GetCount() != fixture.organs.size() + fixture.cameras.size()) {
    state.SkipWithError("the tree does not hold every organisation and camera");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(fixture.cameras.size()));
}
BENCHMARK(BM_RefreshDeviceTree)->Unit(benchmark::kMillisecond);

// The same items straight into the tree control: organisations first under their parents, then each
// organisation's cameras, the counts as item texts, then expanded.
void BM_InsertTreeItemsDirectly(benchmark::State& state) {
  Fixture& fixture = Shared();
  CTreeCtrl& tree = fixture.panel->m_tree;
  // Reused by every iteration. DeleteAllItems invalidates the old handles, but each slot is
  // refilled before a child reads it.
  std::vector<HTREEITEM> items(fixture.organs.size());
  std::vector<int> counts(fixture.organs.size());
  for (auto _ : state) {
    tree.SendMessage(WM_SETREDRAW, FALSE, 0);
    tree.DeleteAllItems();
    for (size_t i = 0; i < fixture.organs.size(); ++i) {
      const Organ& organ = fixture.organs[i];
      items[i] = tree.InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM, organ.record->name, 4, 3, 0,
                                 0, reinterpret_cast<LPARAM>(organ.record),
                                 organ.parent < 0 ? TVI_ROOT : items[static_cast<size_t>(organ.parent)], TVI_LAST);
      counts[i] = 0;
    }
    for (const auto& [organIndex, device] : fixture.cameras) {
      tree.InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM, device->name, device->status,
                      device->status, 0, 0, reinterpret_cast<LPARAM>(device), items[static_cast<size_t>(organIndex)],
                      TVI_LAST);
      // Counts the camera for its area and everything above: one in the first area climbs 2, 1, 0
      // and stops at -1. An area ends at 20, a site at 180, the root at 1,800.
      for (int up = organIndex; up >= 0; up = fixture.organs[static_cast<size_t>(up)].parent) ++counts[static_cast<size_t>(up)];
    }
    // A second pass, as the totals are complete only after the last camera; "Area 1" becomes "Area
    // 1(20)".
    for (size_t i = 0; i < fixture.organs.size(); ++i) {
      CString text;
      text.Format(L"%s(%d)", fixture.organs[i].record->name.GetString(), counts[i]);
      tree.SetItemText(items[i], text);
    }
    tree.SendMessage(WM_SETREDRAW, TRUE, 0);
    for (HTREEITEM item : items) tree.Expand(item, TVE_EXPAND);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(fixture.cameras.size()));
}
BENCHMARK(BM_InsertTreeItemsDirectly)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The last argument 0 keeps a value already set in the environment. This has to come before the
  // application is created, because Qt picks its platform then.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("UI_WINDOW_LINK", "off", 0);
  ui::EnsureApplication();
  // The names must match the registered benchmarks exactly; neither has arguments or fixed
  // iterations, so no suffix follows.
  return bench::RunWithRatios(argc, argv, {{"RefreshDeviceTree / direct inserts", "BM_RefreshDeviceTree",
                                            "BM_InsertTreeItemsDirectly", 1.5}});
}
