/*
 * Defines the destructor where P2PCommand is complete, as release needs; a null command is
 * skipped.
 */
#include "p2p/QNMessage.h"

#include "p2p/P2PCommand.h"

namespace quillon {

QNCommandMessage::~QNCommandMessage() {
  if (command) command->release();
}

}  // namespace quillon
