/*
 * Keeps the registered viewers in one atomic pointer, which is neither owned nor deleted here.
 */
#include "client/devices/DeviceViewers.h"

#include <atomic>

namespace {

std::atomic<IDeviceViewers*> g_deviceViewers{nullptr};

}  // namespace

IDeviceViewers* DeviceViewers() { return g_deviceViewers.load(); }
void SetDeviceViewers(IDeviceViewers* viewers) { g_deviceViewers.store(viewers); }
