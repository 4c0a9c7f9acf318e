// telvane_run_config: the settings file of a program folder for scripts/run.
//
//   telvane_run_config write FOLDER HOST PORT SCHEMA USER   the password comes on standard input (one line);
//                                                         writes FOLDER/config/setting.xml (owner-only) with the
//                                                         database block and every other setting at its default
//   telvane_run_config password FOLDER                    prints the database password of that file (for
//                                                         handing it to the database's first start)
// The password never appears on a command line; the file keeps it scrambled as the program does.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "client/SystemSettings.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: telvane_run_config write FOLDER HOST PORT SCHEMA USER < password\n"
               "       telvane_run_config password FOLDER\n");
  return 2;
}

constexpr char kEmptySettings[] = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<CONFIG />\n";

std::string SettingsPath(const std::string& folder) { return folder + "/config/setting.xml"; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  const std::string folder = argv[2];
  if (command == "password" && argc == 3) {
    SystemSettings settings;
    if (!settings.Load(SettingsPath(folder).c_str())) return 1;
    std::fputs(settings.DbCfg.DbPass.c_str(), stdout);
    return 0;
  }
  if (command != "write" || argc != 7) return Usage();
  std::string password;
  if (!std::getline(std::cin, password) || password.empty()) {
    std::fprintf(stderr, "telvane_run_config: no password on standard input\n");
    return 1;
  }
  // Save writes where Load read: a new file starts as an empty settings document (owner-only).
  const std::string path = SettingsPath(folder);
  if (FILE* existing = std::fopen(path.c_str(), "rb")) {
    std::fclose(existing);
  } else {
    ::mkdir((folder + "/config").c_str(), 0700);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0 || ::write(fd, kEmptySettings, sizeof(kEmptySettings) - 1) < 0) {
      std::fprintf(stderr, "telvane_run_config: cannot create %s\n", path.c_str());
      return 1;
    }
    ::close(fd);
  }
  SystemSettings settings;
  if (!settings.Load(path.c_str())) {
    std::fprintf(stderr, "telvane_run_config: cannot read %s\n", path.c_str());
    return 1;
  }
  settings.DbCfg.DbHost = argv[3];
  settings.DbCfg.DbPort = std::atoi(argv[4]);
  settings.DbCfg.DbScheme = argv[5];
  settings.DbCfg.DbUser = argv[6];
  settings.DbCfg.DbPass = password;
  if (!settings.Save()) {
    std::fprintf(stderr, "telvane_run_config: cannot write %s\n", SettingsPath(folder).c_str());
    return 1;
  }
  return 0;
}
