// The engines of the process by p2pType. Which engines exist is decided by the engine factory the build links
// in (createDefaultEngine); tests hand the manager a factory of their own.
#pragma once

#include <map>

#include "p2p/P2PEngine.h"

namespace quillon {

// Makes the engine for one p2pType, bound to the handler; none when the build has no engine of that kind.
typedef P2PEngine* (*P2PEngineFactory)(int p2pType, P2PEngineHandler* handler);
P2PEngine* createDefaultEngine(int p2pType, P2PEngineHandler* handler);

class P2PEngineManager : public QNObject {
 public:
  // Asks the factory for the engine of p2pType 0, the only kind of camera the library serves.
  P2PEngineManager(P2PEngineHandler* handler, P2PEngineFactory factory);
  ~P2PEngineManager() override;
  P2PEngineManager(const P2PEngineManager&) = delete;
  P2PEngineManager& operator=(const P2PEngineManager&) = delete;

  P2PEngine* findEngine(int p2pType);
  void startEngine();
  void stopEngine();

 private:
  std::map<int, P2PEngine*> engines_;
};

}  // namespace quillon
