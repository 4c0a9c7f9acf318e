// The process-wide registry of cameras by ID. Records are shared and never removed while the interface runs,
// so a record found stays valid without the registry lock.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "p2p/QNCamera.h"
#include "p2p/QNLock.h"

namespace quillon {

class QNCameraManager : public QNObject {
 public:
  // None for a null ID.
  std::shared_ptr<QNCamera> findCamera(const char* cameraID);
  // Adds the camera (a TNPCamera for p2pType 0) or updates the record of a known ID, which keeps its class.
  // reservedText and password must not be null; a null serverString or p2pKey keeps the old value.
  std::shared_ptr<QNCamera> addCamera(const char* cameraID, int p2pType, const char* reservedText,
                                      const char* password, const char* serverString, const char* p2pKey,
                                      bool wakeUp);
  // The cameras of one p2pType in ID order.
  std::vector<std::shared_ptr<QNCamera>> listCameras(int p2pType);
  // All cameras in ID order.
  std::vector<std::shared_ptr<QNCamera>> allCameras();
  void removeCamera(const char* cameraID);
  void clearCameras();

 private:
  QNLock lock_;
  std::map<std::string, std::shared_ptr<QNCamera>> cameras_;
};

}  // namespace quillon
