/*
 * Keeps the camera records in a map guarded by one lock and hands them out as shared pointers.
 * Lookups and listings copy those pointers under the lock, so callers work on the records after it
 * is released. Removing an entry gives up just the registry's share, and a record lives on while a
 * caller still holds it.
 */
#include "p2p/QNCameraManager.h"

#include "p2p/QNLog.h"

namespace quillon {

std::shared_ptr<QNCamera> QNCameraManager::findCamera(const char* cameraID) {
  if (!cameraID) return nullptr;
  QNAutoLock guard(lock_);
  auto it = cameras_.find(cameraID);
  return it == cameras_.end() ? nullptr : it->second;
}

std::shared_ptr<QNCamera> QNCameraManager::addCamera(const char* cameraID, int p2pType, const char* reservedText,
                                                     const char* password, const char* serverString,
                                                     const char* p2pKey, bool wakeUp) {
  // Checked before the map is touched, so a refused call leaves no empty slot behind.
  if (!cameraID || !reservedText || !password) return nullptr;
  std::shared_ptr<QNCamera> camera;
  {
    QNAutoLock guard(lock_);
    // Indexing inserts an empty slot for an unknown ID; it is filled under the same lock, so no
    // other thread finds a null record.
    auto& slot = cameras_[cameraID];
    if (!slot) {
      if (p2pType == 0)
        slot = std::make_shared<TNPCamera>();
      else
        slot = std::make_shared<QNCamera>();
      QN_LOG(0, kLogFacade, "add camera(cameraID:%s,p2pType:%d)", cameraID, p2pType);
    }
    camera = slot;
  }
  camera->setCameraID(cameraID);
  camera->p2pType = p2pType;
  camera->wakeUp = wakeUp;
  camera->setReservedText(reservedText);
  camera->setPassword(password);
  if (p2pType == 0) {
    // The cast can fail: an ID first added with p2pType 1 keeps its plain QNCamera even when added
    // again with 0, and then has nowhere to store these texts.
    if (auto* tnp = dynamic_cast<TNPCamera*>(camera.get())) {
      if (serverString) tnp->setServerString(serverString);
      if (p2pKey) tnp->setP2PKey(p2pKey);
    }
  }
  return camera;
}

std::vector<std::shared_ptr<QNCamera>> QNCameraManager::listCameras(int p2pType) {
  std::vector<std::shared_ptr<QNCamera>> result;
  QNAutoLock guard(lock_);
  for (auto& [id, camera] : cameras_)
    if (camera->p2pType == p2pType) result.push_back(camera);
  return result;
}

std::vector<std::shared_ptr<QNCamera>> QNCameraManager::allCameras() {
  std::vector<std::shared_ptr<QNCamera>> result;
  QNAutoLock guard(lock_);
  for (auto& [id, camera] : cameras_) result.push_back(camera);
  return result;
}

void QNCameraManager::removeCamera(const char* cameraID) {
  if (!cameraID) return;
  QNAutoLock guard(lock_);
  cameras_.erase(cameraID);
}

void QNCameraManager::clearCameras() {
  QNAutoLock guard(lock_);
  cameras_.clear();
}

}  // namespace quillon
