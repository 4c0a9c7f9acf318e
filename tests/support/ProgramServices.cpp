// Every test program that links the program registers the application object's services, as the program does
// when it starts: pages and models reach the session, the rights, the connection and the folders through them,
// and a test sets theApp's members as the login would.
//
// Each test process also keeps the capture and alarm journals in a folder of its own: the test programs share the
// build's program folder, and a writer without a database moves its queue into the journal, which another test
// process's writer would otherwise replay into its own database or report as its own.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "client/RecordJournal.h"
#include "client/shell/RanvikClientApp.h"

namespace {

const bool kRegistered = (SetAppServices(&theApp), true);

class ProcessJournalFolder {
 public:
  ProcessJournalFolder() : m_owner(::getpid()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "telvane-journal-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;  // the program folder's, as before
    m_folder = pattern;
    SetRecordJournalFolder(m_folder);
  }
  // A forked child leaves the folder to the process that made it.
  ~ProcessJournalFolder() {
    std::error_code ignored;
    if (!m_folder.empty() && ::getpid() == m_owner) std::filesystem::remove_all(m_folder, ignored);
  }

 private:
  pid_t m_owner;
  std::string m_folder;
};

const ProcessJournalFolder kJournalFolder;

}  // namespace
