#include "p2p/P2PEngineManager.h"
#include "p2p/TNPEngine.h"

namespace quillon {

// The engines this library ships: TNP for p2pType 0.
P2PEngine* createDefaultEngine(int p2pType, P2PEngineHandler* handler) {
  return p2pType == 0 ? new TNPEngine(handler) : nullptr;
}

}  // namespace quillon
