#include "p2p/P2PEngineManager.h"

namespace quillon {

// The engines this library ships. No protocol engine is linked in yet: cameras stay registered and inert.
P2PEngine* createDefaultEngine(int p2pType, P2PEngineHandler* handler) {
  (void)p2pType;
  (void)handler;
  return nullptr;
}

}  // namespace quillon
