/*
 * Page tests put the program into a known state here, by writing straight into theApp's rights and
 * switches, into g_pDataCache, or into the test database. Rights and switches last for the whole
 * process, so a test that changes them has to call ResetRights and ClearUiSwitches afterwards. The
 * cache and camera helpers hand out raw pointers that nothing here deletes.
 */
#include "tests/support/ProgramEnv.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include <unistd.h>

#include "client/DataCache.h"
#include "client/shell/RanvikClientApp.h"
#include "tests/support/TestDb.h"

namespace telvane::test {
namespace {

// A quoted SQL text of a test's own literal.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    // A backslash goes before each quote or backslash, so it's becomes 'it\'s'; this relies on the
    // server reading backslash as an escape, MySQL's default.
    if (c == '\'' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "'";
}

}  // namespace

void GrantRights(const std::vector<std::string>& keys) {
  theApp.m_mapRights.clear();
  theApp.m_nAdminFlag = 0;
  for (const std::string& key : keys) {
    if (key == "*") theApp.m_nAdminFlag = 1;
    // The "*" key is stored in the map too, besides setting the flag.
    theApp.m_mapRights[key] = 1;
  }
}

void GrantModuleRights(const std::string& module, std::initializer_list<std::string> subKeys) {
  std::vector<std::string> keys{module};
  for (const std::string& sub : subKeys) keys.push_back(module + "_" + sub);
  GrantRights(keys);
}

void ResetRights() {
  theApp.m_mapRights.clear();
  theApp.m_nAdminFlag = 1;
}

void WriteUiSwitches(const std::vector<std::string>& items) {
  char folder[] = "/tmp/telvane-ui-XXXXXX";
  // A fatal assertion leaves only this function, which must therefore return void; the calling
  // test goes on with its earlier switches.
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/ui.xml";
  {
    // The inner block closes the stream, so the whole text is on disk before Load opens the file.
    std::ofstream file(path);
    file << "<?xml version=\"1.0\" encoding=\"utf-8\"?><cfg>";
    for (const std::string& item : items) {
      // The first slash divides the item. Without one, npos + 1 wraps to 0 and the whole item
      // becomes both main and sub. Neither part is XML-escaped.
      const size_t slash = item.find('/');
      file << "<item main=\"" << item.substr(0, slash) << "\" sub=\"" << item.substr(slash + 1) << "\"/>";
    }
    file << "</cfg>";
  }
  theApp.m_uiConfig.Load(CString(path.c_str()));
  std::remove(path.c_str());
  rmdir(folder);
}

void ClearUiSwitches() { theApp.m_uiConfig.Load(L"/nonexistent/ui.xml"); }

bool SeedOrganAndDevice(const TestDb& db, const std::vector<OrganRow>& organs, const std::vector<DeviceRow>& devices,
                        std::string* error) {
  std::string sql;
  for (const OrganRow& organ : organs) {
    sql += "INSERT INTO sys_organ (id, proj_id, name, parent_id) VALUES (" + std::to_string(organ.id) + ", 1, " +
           Quoted(organ.name) + ", " + std::to_string(organ.parent) + ");";
  }
  for (const DeviceRow& device : devices) {
    std::string columns = "id, proj_id, name";
    std::string values = std::to_string(device.id) + ", 1, " + Quoted(device.name);
    if (device.organ != 0) {
      columns += ", organ_id";
      values += ", " + std::to_string(device.organ);
    }
    if (!device.ip.empty()) {
      columns += ", ip";
      values += ", " + Quoted(device.ip);
    }
    // No two devices of a project share an address and control port: one seeded without either gets its id as
    // the port.
    const int port = device.port != 0 || !device.ip.empty() ? device.port : device.id;
    // Device 7 with no address and no port gets 7 here; with an address but port 0 the column is
    // left out.
    if (port != 0) {
      columns += ", ptzport";
      values += ", " + std::to_string(port);
    }
    sql += "INSERT INTO sys_device (" + columns + ") VALUES (" + values + ");";
  }
  // Two empty lists send nothing and count as success, leaving *error untouched.
  return sql.empty() || db.Execute(sql, error);
}

void NewSiteCache(const wchar_t* organName) {
  g_pDataCache = new CDataCache();
  auto* organ = new _ORGAN_INFO;
  organ->id = 1;
  organ->name = organName;
  g_pDataCache->addOrgan(organ);
}

_DEVICE_INFO* SimCameraRecord(int64_t id, const wchar_t* name, int port) {
  auto* device = new _DEVICE_INFO;
  device->id = id;
  // idText repeats id as text, so a test that changes id must format it again.
  device->idText.Format(L"%lld", static_cast<long long>(id));
  device->organ_id = 1;
  device->device_type = 1;
  device->name = name;
  device->ip = L"127.0.0.1";
  device->ptzport = port;
  device->user = L"admin";
  device->pwd = L"907135";
  return device;
}

}  // namespace telvane::test
