// The LAN search over UDP: probes the search targets while it runs and hands every answer (one search record
// per camera, again at each probe) to a sink; remembers what it saw for the address proposals and snapshots.
// Also the address change and restore by serial number, which need no login.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "platform/camsdk/Net.h"
#include "platform/camsdk/NetSdk.h"

namespace camsdk {

class LanSearch {
 public:
  // (status the camera answered with, record): called on the search thread.
  using Sink = std::function<void(LONG status, _IPC_SEARCH_RECORD& record)>;

  explicit LanSearch(Sink sink);
  ~LanSearch();

  void Start();
  // Stops probing; waits for the thread unless called on it (or another SDK thread).
  void Stop();
  bool running() const { return running_.load(); }

  // Control port of the camera at this address as the search last reported it; 0 when unknown.
  uint16_t KnownControlPort(const std::string& address) const;
  std::set<std::string> KnownAddresses() const;

 private:
  void Run();
  void Receive(int fd);

  Sink sink_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> stop_{false};
  net::WakePipe wake_;
  std::atomic<bool> loopbackSearch_{false};  // every target is on this computer
  mutable std::mutex mutex_;
  std::map<std::string, uint16_t> known_;  // address -> control port
};

// Terminates every text field of a record that came from the network, so no reader runs past a field.
// Returns false when a field had no terminator.
bool TerminateRecordTexts(_IPC_SEARCH_RECORD& record);

// What is wrong with a search answer's identity, or null when nothing is: the serial number must be 1 to 31
// letters, digits, '-' or '_'; the address a dotted IPv4 address; the mask, gateway and name servers empty or
// dotted IPv4 addresses; the MAC address empty or twelve hexadecimal digits, in pairs that ':' or '-' may
// separate. The program names folders and files after the serial and reaches the camera at the address.
const char* SearchRecordFault(const _IPC_SEARCH_RECORD& record);

// Whether a search answer from sender may be believed to state its own address: the sender must be the address
// the record states. A search whose targets are all on this computer (loopbackSearch) talks only to programs here
// standing in for cameras: from a loopback sender it also takes records that state an address outside loopback.
// Answers that fail are dropped and logged; the sender is all that tells a camera from a program speaking for it.
bool SenderMayState(const sockaddr_in& sender, const char* statedAddress, bool loopbackSearch);

// Sends a Modify or Restore datagram to the camera of the record's serial and waits for its answer: its status,
// IPC_ERR_NO_ANSWER, or IPC_ERR_REFUSED when two addresses answer for the serial. A probe by serial goes to the
// search targets first; the request then goes only to the address that answered it (as SenderMayState believes
// it), over the nonce of that answer. The record's accounts carry the administrator account the caller knows (the
// first account with a password): its password proves the request and never leaves this computer; a camera that
// does not take the proof answers proto::kRequestUnproven, one that refuses after wrong proofs
// proto::kRequestLocked.
LONG SendBySerial(bool restore, LONG status, const _IPC_SEARCH_RECORD& record);

}  // namespace camsdk
