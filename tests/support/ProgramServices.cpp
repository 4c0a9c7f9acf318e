// Every test program that links the program registers the application object's services, as the program does
// when it starts: pages and models reach the session, the rights, the connection and the folders through them,
// and a test sets theApp's members as the login would.
#include "client/shell/RanvikClientApp.h"

namespace {

const bool kRegistered = (SetAppServices(&theApp), true);

}  // namespace
