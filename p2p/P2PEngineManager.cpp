/*
 * Keeps the engines by p2pType, owns them and passes start and stop on to each. The constructor
 * stores an engine only when the factory returned one, so the loops can call through the stored
 * pointers unchecked.
 */
#include "p2p/P2PEngineManager.h"

namespace quillon {

P2PEngineManager::P2PEngineManager(P2PEngineHandler* handler, P2PEngineFactory factory) {
  if (!factory) return;
  if (P2PEngine* engine = factory(0, handler)) engines_[0] = engine;
}

P2PEngineManager::~P2PEngineManager() {
  for (auto& [type, engine] : engines_) delete engine;
}

P2PEngine* P2PEngineManager::findEngine(int p2pType) {
  auto it = engines_.find(p2pType);
  return it == engines_.end() ? nullptr : it->second;
}

void P2PEngineManager::startEngine() {
  for (auto& [type, engine] : engines_) engine->startEngine();
}

void P2PEngineManager::stopEngine() {
  for (auto& [type, engine] : engines_) engine->stopEngine();
}

}  // namespace quillon
