// Root of every class of the library.
#pragma once

namespace quillon {

class QNObject {
 public:
  virtual ~QNObject() = default;
};

}  // namespace quillon
