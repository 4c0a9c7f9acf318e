// CLang::GetText over a table of 3,000 keys in three languages: lookups per second, beside a hash-map lookup of
// the same keys as a reference for what an indexed table would give.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Lang.h"
#include "bench/common/RatioReport.h"
#include "platform/win/codepage.h"

namespace {

constexpr int kKeys = 3000;
const wchar_t* const kLanguages[] = {L"zh-cn", L"en-us", L"ru-ru"};

std::string KeyName(int i) { return "BENCH_KEY_" + std::to_string(i) + "_TEXT"; }

std::string TextOf(int language, int i) {
  static const char* const prefixes[] = {"文本", "Text", "Текст"};
  return std::string(prefixes[language]) + " " + std::to_string(i);
}

std::string WriteTable() {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("telvane_bench_lang_" + std::to_string(::getpid()) + ".xml");
  std::ofstream out(path, std::ios::binary);
  out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<lang>\n";
  for (int language = 0; language < 3; ++language) {
    out << "<Resources lan=\"" << win::WideToUtf8(kLanguages[language]) << "\">\n";
    out << "<CCFGShowDlg_dlgtitleinfo>x</CCFGShowDlg_dlgtitleinfo>\n";
    for (int i = 0; i < kKeys; ++i) {
      out << "<" << KeyName(i) << ">" << TextOf(language, i) << "</" << KeyName(i) << ">\n";
    }
    out << "</Resources>\n";
  }
  out << "</lang>\n";
  return path.string();
}

// Keys asked in a scattered order, so that lookups land all over the table.
const std::vector<std::string>& AskedKeys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> out;
    for (int i = 0; i < kKeys; ++i) out.push_back(KeyName((i * 7919) % kKeys));
    return out;
  }();
  return keys;
}

void BM_CLangGetText(benchmark::State& state) {
  CLang lang(L"zh-cn", nullptr);
  const std::vector<std::string>& keys = AskedKeys();
  size_t i = 0;
  for (auto _ : state) {
    const std::string& key = keys[i % keys.size()];
    benchmark::DoNotOptimize(lang.GetText(key.c_str(), L"默认", kLanguages[i % 3]));
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CLangGetText);

// Reference: the same texts in one hash map per language, converted to wide text on each lookup as GetText does.
void BM_HashMapLookup(benchmark::State& state) {
  std::unordered_map<std::string, std::string> tables[3];
  for (int language = 0; language < 3; ++language) {
    for (int i = 0; i < kKeys; ++i) tables[language][KeyName(i)] = TextOf(language, i);
  }
  const std::vector<std::string>& keys = AskedKeys();
  size_t i = 0;
  for (auto _ : state) {
    const auto& table = tables[i % 3];
    const auto found = table.find(keys[i % keys.size()]);
    benchmark::DoNotOptimize(CString(win::Utf8ToWide(found->second).c_str()));
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HashMapLookup);

}  // namespace

int main(int argc, char** argv) {
  const std::string path = WriteTable();
  if (CLang::LoadLangXml(path.c_str()) != 0) {
    std::fprintf(stderr, "cannot load the benchmark table %s\n", path.c_str());
    return 1;
  }
  // The figure is how much a lookup costs beyond a hash map's; it has no target of its own.
  const int result = bench::RunWithRatios(
      argc, argv, {{"CLang::GetText vs unordered_map lookup", "BM_CLangGetText", "BM_HashMapLookup", 0}});
  std::filesystem::remove(path);
  return result;
}
