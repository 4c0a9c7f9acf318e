#include "p2p/Quillon.h"
#include "p2p/QNLog.h"
#include "p2p/QuillonImpl.h"

extern "C" QUILLON_EXPORT quillon::Quillon* getQuillon(quillon::QuillonListener* listener) {
  using namespace quillon;
  // Created by the first call and kept until the process ends.
  static QuillonImpl* impl = [] {
    setGlobalLogLevel(3);
    setGlobalLogMask(0);
    return new QuillonImpl(createDefaultEngine);
  }();
  impl->setListener(listener);
  return impl;
}
