/*
 * Turns a server string into entries of camera id, address and port, and looks up the entry of one
 * id. parseServerString cuts the text at semicolons and passes each trimmed piece to parseEntry;
 * one malformed piece fails the whole string. loopbackServerEntry writes an entry in the same
 * format.
 */
#include "platform/pppp/ServerString.h"

#include <arpa/inet.h>
#include <charconv>

#include "platform/pppp/Wire.h"

namespace pppp {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::optional<ServerEntry> parseEntry(std::string_view entry) {
  auto eq = entry.find('=');
  auto colon = entry.rfind(':');
  if (eq == std::string_view::npos || colon == std::string_view::npos || colon < eq) return std::nullopt;
  ServerEntry e;
  e.cameraId = std::string(trim(entry.substr(0, eq)));
  std::string host(trim(entry.substr(eq + 1, colon - eq - 1)));
  std::string_view portText = trim(entry.substr(colon + 1));
  if (!wire::isValidCameraId(e.cameraId)) return std::nullopt;
  in_addr addr{};
  if (inet_pton(AF_INET, host.c_str(), &addr) != 1) return std::nullopt;
  e.addr = addr.s_addr;
  unsigned port = 0;
  auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
  // The number must fill the text: "80x" leaves a rest, an empty port parses nothing, and 70000
  // fits the unsigned but not the port range.
  if (ec != std::errc() || end != portText.data() + portText.size() || port == 0 || port > 65535) return std::nullopt;
  e.port = static_cast<uint16_t>(port);
  return e;
}

}  // namespace

std::optional<std::vector<ServerEntry>> parseServerString(std::string_view text) {
  std::vector<ServerEntry> entries;
  while (!text.empty()) {
    auto semi = text.find(';');
    std::string_view entry = trim(text.substr(0, semi));
    text = semi == std::string_view::npos ? std::string_view() : text.substr(semi + 1);
    if (entry.empty()) continue;  // tolerate "a;;b" and a trailing ';'
    auto e = parseEntry(entry);
    if (!e) return std::nullopt;
    entries.push_back(std::move(*e));
  }
  if (entries.empty()) return std::nullopt;
  return entries;
}

const ServerEntry* findServerEntry(const std::vector<ServerEntry>& entries, std::string_view cameraId) {
  for (const auto& e : entries)
    if (e.cameraId == cameraId) return &e;
  return nullptr;
}

std::string loopbackServerEntry(std::string_view cameraId, uint16_t port) {
  return std::string(cameraId) + "=127.0.0.1:" + std::to_string(port);
}

}  // namespace pppp
