// Settings of the camera SDK layer itself: calls of our own, beside the SDK's names, that the program (or a
// test) may use to point the LAN search elsewhere, tune the network timings and receive the layer's log.
#pragma once

#include <string>

namespace camsdk {

// Where the LAN search looks: "host:port" entries separated by commas ("127.0.0.1:37020,192.168.1.255").
// Default: the environment variable TELVANE_CAMSDK_SEARCH when set, else loopback on the default search port.
// An empty or null list restores the default. Also used by the address change and restore by serial number.
void SetSearchTargets(const char* list);
std::string GetSearchTargets();

struct Timings {
  int connectTimeoutMs = 3000;   // TCP connect
  int loginTimeoutMs = 5000;     // challenge and login answer
  int keepAliveMs = 2000;        // a ping when the connection was quiet this long
  int deadTimeoutMs = 8000;      // a connection that stays silent this long is dropped (camera stopped answering)
  int messageTimeoutMs = 60000;  // a message begun must be complete within this long, else the connection drops
  int reconnectMs = 3000;        // pause before the next connect of an automatic reconnection
  // After a refused or unproven login the next try waits refusedRetryMs, doubling with each further refusal up
  // to refusedRetryMaxMs; a login that goes online starts again from the first pause.
  int refusedRetryMs = 3000;
  int refusedRetryMaxMs = 60000;
  int searchIntervalMs = 1000;   // LAN search probes
  int udpAnswerMs = 1500;        // how long an address change or restore waits for the camera's answer
  int framesMissingMs = 5000;    // a real play without frames this long is logged (once until frames return)
};
void SetTimings(const Timings& timings);
Timings GetTimings();

// The layer's log: level 1 error, 2 information; login is the login or real-play handle the line is about, 0 for
// none. Called on the layer's threads. Default: nothing, or stderr when TELVANE_CAMSDK_LOG is set. Passwords and
// proofs are never logged. A null hook restores the default.
using LogHook = void (*)(int level, long long login, const char* text);
void SetLogHook(LogHook hook);

}  // namespace camsdk
