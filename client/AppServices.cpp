/*
 * Keeps three registered pointers in atomics, so that any thread can read them without a lock. The
 * pointers are not owned, and their objects must outlive the registration.
 */
#include "client/AppServices.h"

#include <atomic>

namespace {

std::atomic<IAppServices*> g_appServices{nullptr};
std::atomic<IMainWindowServices*> g_mainWindowServices{nullptr};
std::atomic<CDeviceRegistry*> g_deviceRegistry{nullptr};

template <typename T>
void ClearIfSame(std::atomic<T*>& slot, T* value) {
  // Compares and clears in one step: if a newer object has registered meanwhile, the older one's
  // late clear changes nothing.
  slot.compare_exchange_strong(value, nullptr);
}

}  // namespace

IAppServices& AppServices() { return *g_appServices.load(); }
void SetAppServices(IAppServices* services) { g_appServices.store(services); }

IMainWindowServices* MainWindowServices() { return g_mainWindowServices.load(); }
void SetMainWindowServices(IMainWindowServices* services) { g_mainWindowServices.store(services); }
void ClearMainWindowServices(IMainWindowServices* services) { ClearIfSame(g_mainWindowServices, services); }

CDeviceRegistry* DeviceRegistry() { return g_deviceRegistry.load(); }
void SetDeviceRegistry(CDeviceRegistry* registry) { g_deviceRegistry.store(registry); }
void ClearDeviceRegistry(CDeviceRegistry* registry) { ClearIfSame(g_deviceRegistry, registry); }
