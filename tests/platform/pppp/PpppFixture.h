// A client and test devices in one process: the library initialised, devices listening on loopback.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/pppp/PPPP_API.h"
#include "platform/pppp/PPPP_Device.h"

namespace pppp::test {

inline constexpr const char* kCameraId = "TLVN-000001-ABCDE";
inline constexpr const char* kKey = "Q7r2Lm9Xc4Vb8Nk1Ps6T";
// Waits that only end early when something is broken; sanitizers on a busy machine are slow.
inline constexpr uint32_t kGenerousMs = 60000;

// Waits for a condition that another thread brings about; false when it did not hold within the limit.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::milliseconds(kGenerousMs)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

inline std::vector<char> pattern(size_t size, unsigned seed) {
  std::vector<char> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 9)) & 0xFF);
  return bytes;
}

class PpppTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(PPPP_Initialize(nullptr, 0), ERROR_PPPP_SUCCESSFUL); }
  void TearDown() override { PPPP_DeInitialize(); }

  static std::unique_ptr<Device> startDevice(const std::string& id = kCameraId, DeviceOptions options = {kKey}) {
    auto device = std::make_unique<Device>(id, std::move(options));
    EXPECT_EQ(device->listen(), 0);
    return device;
  }

  struct Pair {
    int32_t handle = -1;
    std::shared_ptr<DeviceSession> device;
  };

  // A session from this client to the device, and the device's end of it.
  static Pair open(Device& device, const char* key = kKey) {
    Pair p;
    p.handle = PPPP_Connect(device.cameraId().c_str(), 0x49, 0, device.serverString().c_str(), key);
    EXPECT_GE(p.handle, 0);
    if (p.handle >= 0) p.device = device.accept(kGenerousMs);
    EXPECT_TRUE(p.device);
    return p;
  }

  // Reads size bytes of the channel; the result code and the bytes that arrived.
  static std::pair<int, std::vector<char>> readBytes(int32_t handle, uint8_t channel, int32_t size,
                                                     uint32_t timeoutMs = kGenerousMs) {
    std::vector<char> buffer(static_cast<size_t>(size));
    int32_t n = size;
    int rc = PPPP_Read(handle, channel, buffer.data(), &n, timeoutMs);
    buffer.resize(static_cast<size_t>(n));
    return {rc, buffer};
  }

  static std::pair<int, std::vector<char>> readBytes(DeviceSession& session, uint8_t channel, int32_t size,
                                                     uint32_t timeoutMs = kGenerousMs) {
    std::vector<char> buffer(static_cast<size_t>(size));
    int32_t n = size;
    int rc = session.read(channel, buffer.data(), &n, timeoutMs);
    buffer.resize(static_cast<size_t>(n));
    return {rc, buffer};
  }

  static std::vector<char> bytes(const std::string& text) { return {text.begin(), text.end()}; }
};

}  // namespace pppp::test
