// The database host text: one host, or a list of hosts in the client library's own form
// ("host[:port][,host[:port]...]", an IPv6 address between brackets), every host a server of the same database
// (the nodes of a cluster). A host without a port takes the account's port.
#pragma once

#include <string>
#include <vector>

struct DbHostEntry {
  std::string host;  // a name or an address; an IPv6 address without its brackets
  int port = 0;      // 0: the client library's default
};

// The most hosts a list may name.
constexpr size_t kMaxDbHosts = 16;

// Parses a host text. An empty text is "localhost". False for a text that is not a list of hosts: an empty entry,
// a name with characters no host name or address has, a port outside 1 to 65535, more than kMaxDbHosts hosts; then
// badEntry (when given) is the first entry that is wrong, trimmed.
bool ParseDbHosts(const std::string& text, int defaultPort, std::vector<DbHostEntry>& hosts,
                  std::string* badEntry = nullptr);

// A host text as it is stored: its entries without the blanks around them, joined by commas ("a:1, b" gives
// "a:1,b").
std::string TidyDbHosts(const std::string& text);

// The first host of a host text (the text itself when it is not a list), for what needs a single host.
std::string FirstDbHost(const std::string& text);
