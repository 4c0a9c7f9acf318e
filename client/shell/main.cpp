// The entry of Telvane: hands the arguments to the application object and runs the framework.
#include "client/shell/RanvikClientApp.h"
#include "client/shell/StartSecrets.h"
#include "platform/win/version.h"

TELVANE_VERSION_BLOCK(TELVANE_VERSION_MAJOR, TELVANE_VERSION_MINOR, TELVANE_VERSION_BUILD, TELVANE_VERSION_REVISION);

int main(int argc, char** argv) {
  // Before anything is started: no program this one starts inherits them.
  TakeStartSecrets();
  theApp.SetArguments(argc, argv);
  return AfxWinMain(argc, argv);
}
