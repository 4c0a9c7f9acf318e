/*
 * Splits a host text at its commas, cuts the white space off both ends of each piece and checks it
 * as a name or a bracketed IPv6 address with an optional port. Parsing is all or nothing: one
 * wrong entry empties the output list. Taking the first host builds on that parse and falls back
 * to the raw text, while tidying only trims and rejoins, without checking the entries.
 */
#include "mysql/DbHosts.h"

#include <cctype>

namespace {

std::string Trimmed(const std::string& text, size_t begin, size_t end) {
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_'; }

bool IsIpv6Char(char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.'; }

// "65535" and below, at least 1; nothing but digits.
bool ParsePort(const std::string& text, int& port) {
  // Five digits at most keep value at 99999 or below, so the sum cannot overflow before the range
  // check.
  if (text.empty() || text.size() > 5) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > 65535) return false;
  port = value;
  return true;
}

bool ParseEntry(const std::string& entry, int defaultPort, DbHostEntry& out) {
  if (entry.empty()) return false;
  std::string host;
  std::string port;
  if (entry[0] == '[') {
    // "[::1]:3307" has its closing bracket at 4: the host is "::1" and the port text starts at 6.
    const size_t close = entry.find(']');
    if (close == std::string::npos) return false;
    host = entry.substr(1, close - 1);
    if (host.empty()) return false;
    for (char c : host) {
      if (!IsIpv6Char(c)) return false;
    }
    if (close + 1 < entry.size()) {
      if (entry[close + 1] != ':') return false;
      port = entry.substr(close + 2);
      if (port.empty()) return false;
    }
  } else {
    // The first colon ends the name, so an IPv6 address without brackets fails: "::1" leaves an
    // empty host.
    const size_t colon = entry.find(':');
    host = entry.substr(0, colon);
    if (colon != std::string::npos) {
      port = entry.substr(colon + 1);
      if (port.empty()) return false;
    }
    if (host.empty()) return false;
    for (char c : host) {
      if (!IsNameChar(c)) return false;
    }
  }
  out.host = host;
  out.port = defaultPort;
  return port.empty() || ParsePort(port, out.port);
}

}  // namespace

bool ParseDbHosts(const std::string& text, int defaultPort, std::vector<DbHostEntry>& hosts, std::string* badEntry) {
  hosts.clear();
  if (Trimmed(text, 0, text.size()).empty()) {
    hosts.push_back({"localhost", defaultPort});
    return true;
  }
  size_t begin = 0;
  for (;;) {
    const size_t comma = text.find(',', begin);
    const size_t end = comma == std::string::npos ? text.size() : comma;
    const std::string entry = Trimmed(text, begin, end);
    DbHostEntry parsed;
    // The count is tested first: a 17th entry is reported as the bad one even when it is well
    // formed.
    if (hosts.size() == kMaxDbHosts || !ParseEntry(entry, defaultPort, parsed)) {
      if (badEntry != nullptr) *badEntry = entry;
      hosts.clear();
      return false;
    }
    hosts.push_back(parsed);
    if (comma == std::string::npos) return true;
    begin = comma + 1;
  }
}

std::string FirstDbHost(const std::string& text) {
  std::vector<DbHostEntry> hosts;
  if (!ParseDbHosts(text, 0, hosts)) return text;
  return hosts.front().host;
}

std::string TidyDbHosts(const std::string& text) {
  std::string tidy;
  size_t begin = 0;
  for (;;) {
    const size_t comma = text.find(',', begin);
    const size_t end = comma == std::string::npos ? text.size() : comma;
    // A begin above 0 means a comma came before, so empty entries keep their place: "a,,b" stays
    // "a,,b".
    if (begin > 0) tidy += ',';
    tidy += Trimmed(text, begin, end);
    if (comma == std::string::npos) return tidy;
    begin = comma + 1;
  }
}
