// The plain parts of the device list page's LAN search: which folder name a camera's reported address gives,
// the addresses of a batch address change (all checked before anything is sent), and which cameras sit outside
// this computer's subnet.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

struct _SEARCH_DEVICE_INFO;
struct SearchedCamera;

// The folder name a camera gives: its address when that is a dotted IPv4 address, else its serial number when it
// is a valid file name, else empty (the caller names the folder after the device id).
std::string ReportedFolderName(const std::string& address, const std::string& serial);

// The camera of a search entry for the batch add (address, ports, chosen account, folder name).
SearchedCamera CameraOfEntry(const _SEARCH_DEVICE_INFO& entry);

// True when a device of the project stands at the address and control port the camera answers from.
bool IsCameraAdded(const _SEARCH_DEVICE_INFO& entry);

// True when the logged-in user may re-address the found camera: the administrator any; anyone else only a
// camera stored at the address it answers from whose device their role holds.
bool MayReaddressCamera(const _SEARCH_DEVICE_INFO& entry);

// Results of PlanBatchAddresses.
enum { kBatchAddressesOk = 0, kBatchAddressBad = -1 };
// Consecutive addresses from start for count cameras; every one must lie in start's subnet under the mask, be
// neither the network nor the broadcast address and not be taken (a stored device's address). On failure bad
// is the first address that fails and nothing is planned.
int PlanBatchAddresses(uint32_t start, uint32_t mask, size_t count, const std::set<uint32_t>& taken,
                       std::vector<uint32_t>& addresses, uint32_t& bad);

// True when the dotted address lies outside the subnet of pcAddress under the mask (an address that does not
// parse counts as outside).
bool OutsideSubnet(const std::string& address, uint32_t pcAddress, uint32_t mask);
