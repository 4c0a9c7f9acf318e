// CDataCache: the in-memory model of the current project - its project row, organisations (device groups),
// program users, roles, devices, the rights of each role over devices and organisations, recording plans and
// the client version text - loaded from the sys_* tables, every query filtered on the current project's id.
// There is one instance for the run, reached through g_pDataCache; every operation is virtual.
//
// Ownership: records belong to the cache; pages never free them. Maps and lists handed out are copies whose
// record pointers are shared with the cache: callers free only the container. Device records stay valid for
// the cache's life: a reload updates them in place, and a record that a reload drops has its validity word
// cleared and is kept until the cache is destroyed; so is a record that removeDevice takes out.
//
// Locking: every operation holds the cache's own recursive lock, so the worker's device counts and the
// recording thread's plan snapshot are safe against reloads on the UI thread. SQL runs on the application's
// shared connection (AppServices().Database()) under that connection's lock, taken after the cache's: never call the
// cache while holding the connection's lock.
//
// Threads: reloadDevices, applyRefresh, addDevice and changeDevice (the device pages' edits) rewrite device records
// in place (their texts included) on the UI thread, always under the lock, so the record pointers that
// getDeviceById, getDeviceByIpPort, getDeviceMap and the device lists hand out are read on the UI thread only. Any
// other thread (device sessions, workers, the recording thread) takes a copy of the record under the lock with
// getDeviceCopy and reads that.
//
// The pages keep cache and database in step: they write through a db operation and apply the same change to
// the cache, except for the operations that update both themselves (dbAssignOrganDevices, DbInsertDevice,
// removeDevice, dbSetAttendDevices) and the room and plan writes, which reload the devices' room and plan ids.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "client/CaptureCounts.h"
#include "client/ModelChanges.h"
#include "client/ProjectRecords.h"
#include "client/RowUpdate.h"
#include "platform/win/cstring.h"
#include "platform/win/sync.h"

class XMysql;
class XMysqlRecord;

// The application name under which sys_version registers this client's version.
constexpr const wchar_t* CLIENT_VERSION_APP = L"ranvikclient";

// Operations of saveRecordProject.
enum RecordProjectOp { RECORD_PROJECT_DELETE = 0, RECORD_PROJECT_INSERT = 1, RECORD_PROJECT_UPDATE = 2 };

// The three device trees that register their items (numbers 0 to 2).
constexpr int DEVICE_TREE_COUNT = 3;

// What a refresh changed that the program acts on beyond the cache (the device sessions).
struct ModelRefreshResult {
  unsigned tables = 0;                     // the tables whose rows were applied (modelchange::Table bits)
  std::vector<int64_t> addedDevices;       // filed now
  std::vector<int64_t> removedDevices;     // retired: their rows are gone
  std::vector<int64_t> reconnectDevices;   // address, ports, account, reports or type changed
};

class CDataCache {
 public:
  typedef std::map<int64_t, _ORGAN_INFO*> OrganMap;
  typedef std::map<int64_t, _USER_INFO*> UserMap;
  typedef std::map<int64_t, _ROLE_INFO*> RoleMap;
  typedef std::map<CString, _DEVICE_INFO*> DeviceMap;  // by id text, or by address key
  typedef std::list<_DEVICE_INFO*> DeviceList;
  typedef std::list<_ORGAN_INFO*> OrganList;
  typedef std::list<CString> DeviceIdTextList;
  typedef std::list<int64_t> IdList;
  typedef std::map<int64_t, _CAMERA_GROUP*> CameraGroupMap;
  typedef std::list<_GROUP_ITEM*> GroupItemList;
  typedef std::map<int64_t, _RECORD_PROJECT*> RecordProjectMap;

  CDataCache();
  CDataCache(const CDataCache&) = delete;
  CDataCache& operator=(const CDataCache&) = delete;

  // Project and whole-model loads.
  virtual ~CDataCache();
  virtual bool getProject(_PROJECT_INFO& project);
  virtual bool getVirtualRootOrganId(int64_t& organId);
  virtual bool reloadAll();
  virtual bool reloadDevices();
  virtual bool reloadRoleDevices();
  virtual bool reloadGroupItems();
  virtual bool refreshGroupItems();

  // Organisations.
  virtual bool addOrgan(_ORGAN_INFO* organ);
  virtual bool delOrgan(int64_t id);
  virtual bool updateOrgan(const _ORGAN_INFO& organ);
  virtual bool getOrgan(int64_t id, _ORGAN_INFO*& organ);
  virtual bool getOrganMap(OrganMap& organs);
  virtual bool getChildOrgans(int64_t parentId, OrganList& organs);

  // Program users.
  virtual bool addUser(_USER_INFO* user);
  virtual bool updateUser(const _USER_INFO& user);
  virtual bool getUser(int64_t id, _USER_INFO*& user);
  virtual bool getUserMap(UserMap& users);
  virtual bool delUser(int64_t id);
  // The id of the user of that name and password, -1 when none. A name nobody holds costs one digest check of
  // the current work factor too, so the time of a refusal does not tell names apart.
  virtual int64_t checkUserPassword(CString name, CString password);
  virtual int64_t getUserRoleId(int64_t userId);

  // Roles.
  virtual bool addRole(_ROLE_INFO* role);
  virtual bool getRole(int64_t id, _ROLE_INFO& role);
  virtual bool updateRole(const _ROLE_INFO& role);
  virtual bool getRoleMap(RoleMap& roles);
  virtual bool getRoleName(int64_t id, CString& name);
  virtual bool isRoleInUse(int64_t roleId);
  virtual bool delRole(int64_t id);

  // Devices and recording plans.
  virtual bool addDevice(_DEVICE_INFO* device);
  virtual bool getDeviceById(CString idText, _DEVICE_INFO*& device);
  virtual bool getDeviceByIpPort(CString addressKey, _DEVICE_INFO*& device);
  virtual int getDeviceCount();
  virtual int compareDeviceName(const CString& idText, const CString& name);
  virtual bool getDeviceMap(DeviceMap& devices);
  virtual bool getRecordProjectMap(RecordProjectMap& plans);
  virtual bool getRecordProject(_RECORD_PROJECT& plan, int64_t planId);
  virtual bool saveRecordProject(const _RECORD_PROJECT& plan, int operation);
  virtual bool getOnlineDevices(DeviceMap& devices);
  virtual bool reserved38();
  virtual bool updateDeviceState(const CString& idText, int state, uint64_t& treeItem);
  virtual bool setDeviceState(const CString& idText, int state);
  virtual bool getDevicesByOrgan(int64_t organId, DeviceList& devices);
  virtual bool getCamerasByOrgan(int64_t organId, DeviceList& devices);
  // Every camera grouped by its organisation, in one pass (the device tree's rebuild).
  bool getCamerasByOrgans(std::unordered_map<int64_t, std::vector<_DEVICE_INFO*>>& groups);
  virtual bool setDeviceOrgan(const CString& idText, int64_t organId);
  virtual bool setDeviceTreeItem(const CString& key, uint64_t treeItem, int tree);
  // The tree items of a whole rebuild under one lock, into the tree's map and the records' own treeItem words
  // (the records are the cache's).
  void setDeviceTreeItems(const std::vector<std::pair<const _DEVICE_INFO*, uint64_t>>& items, int tree);
  virtual bool getDeviceTreeItem(const CString& key, uint64_t& treeItem, int tree, uint64_t* treeItem2 = nullptr);

  // Rights of roles over devices and organisations; camera groups.
  virtual bool addRoleDevice(int64_t roleId, const CString& deviceIdText);
  virtual bool setRoleDevices(int64_t roleId, const DeviceIdTextList& devices);
  virtual bool clearRoleDevices(int64_t roleId);
  virtual bool getRoleDevices(int64_t roleId, DeviceIdTextList& devices);
  virtual bool isRoleDevice(int64_t roleId, const CString& deviceIdText);
  virtual bool addRoleOrgan(int64_t roleId, int64_t organId);
  virtual bool setRoleOrgans(int64_t roleId, const IdList& organs);
  virtual bool clearRoleOrgans(int64_t roleId);
  virtual bool getRoleOrganRecords(int64_t roleId, OrganList& organs);
  virtual bool getRoleOrgans(int64_t roleId, IdList& organs);
  virtual bool isRoleOrgan(int64_t roleId, int64_t organId);
  virtual bool addCameraGroup(_CAMERA_GROUP* group);
  virtual bool getCameraGroupMap(CameraGroupMap& groups);
  virtual bool reserved59();
  virtual bool getCameraGroup(int64_t id, _CAMERA_GROUP*& group);
  virtual bool addGroupItem(_GROUP_ITEM* item);
  virtual bool reserved62();
  virtual bool getGroupItems(int64_t groupId, GroupItemList& items);
  virtual bool hasGroupItem(int64_t groupId, const CString& name);

  // Loads: each adds what it reads to the cache (records already cached are updated in place); the rights
  // loads replace the lists, and a failed query leaves the cache as it was.
  virtual bool loadProject();
  virtual bool loadOrgans();
  virtual bool loadUsers();
  virtual bool loadRoles();
  virtual bool loadDevices();
  virtual bool loadRoleDevices();
  virtual bool loadRoleOrgans();
  virtual bool loadVersion();
  virtual bool loadRecordProjects();
  virtual bool reserved74();
  virtual bool loadGroupItems();
  virtual bool clearGroupItems();
  virtual int reserved77();
  virtual int clearDeviceTreeItems(int tree);
  virtual int reserved79();
  virtual int reserved80();
  virtual int reserved81();
  virtual int reserved82();

  // Database writes of organisations, users, roles and rights: results are the insert id or the affected-row
  // count, -1 when the server refused the statement. Texts are escaped here; a null text counts as empty.
  virtual int64_t dbAddOrgan(int64_t projId, const CString& name, int64_t parentId, int virtualRoot,
                             const CString& remark);
  // The edits of one row (RowUpdate.h): the columns the editor changed, only while the row holds what the
  // editor opened. A RowSaveResult; after kRowChangedElsewhere the cache holds the current row (reloadUser,
  // reloadRole, reloadOrgan), so that the editor can show it.
  virtual int64_t dbUpdateOrgan(const _ORGAN_INFO& opened, const _ORGAN_INFO& edited);
  virtual int64_t dbSetRoleRights(int64_t projId, int64_t roleId, const IdList& organs,
                                  const DeviceIdTextList& devices);
  virtual int dbAssignOrganDevices(int64_t organA, const DeviceIdTextList& devicesA, int64_t organB,
                                   const DeviceIdTextList& devicesB);
  virtual int64_t dbSetDeviceOrgan(int64_t organId, const CString& deviceIdText, int64_t projId);
  virtual int64_t dbDelOrgan(int64_t projId, int64_t organId);
  virtual int64_t dbAddCameraGroup(const CString& name, int64_t seq, int64_t circle, int64_t layout, int64_t delay,
                                   int64_t userId, const CString& remark);
  virtual int64_t dbUpdateUser(const _USER_INFO& opened, const _USER_INFO& edited);
  virtual int64_t dbUpdateRole(const _ROLE_INFO& opened, const _ROLE_INFO& edited);
  // Read one row again into the cache (a row that is gone leaves it): true when the row exists.
  bool reloadUser(int64_t id);
  bool reloadRole(int64_t id);
  bool reloadOrgan(int64_t id);
  // The adds of names that must be unique answer kRowNameTaken (-2) when the server refuses the name as
  // another row's, -1 for any other refusal.
  virtual int64_t dbAddRole(int64_t projId, const wchar_t* name, const wchar_t* rolejson, int64_t level,
                            const wchar_t* remark);
  virtual int64_t dbAddUser(int64_t projId, const wchar_t* name, const wchar_t* passwordDigest,
                            const wchar_t* mobile, const wchar_t* qq, const wchar_t* weixin, int64_t roleId,
                            const wchar_t* remark, int64_t registeredUser);
  virtual int64_t dbDelUser(int64_t id);
  virtual int64_t dbDelRole(int64_t id);
  virtual int64_t dbMoveDevice(const CString& deviceIdText, int64_t organId);
  virtual int64_t checkUserLogin(CString name, CString password, _ROLE_INFO& role);
  virtual int setOwner(void* owner);
  virtual int setHost(const std::string& host);
  virtual int reserved100(const std::string& text1, const std::string& text2);
  // Answers an operation-log request {"type","page","cnt","ip","user"} (type -1 every type; ip and user
  // match as substrings when not empty) with {"allcount","pageidx","ls":[{"id","AddTM","username","IP",
  // "type","typename","Info"}...]}, newest first; the path, body and time-out are not used. 0 with the reply
  // set, -1 when the query failed (the reply stays empty).
  virtual int getUserLog(const std::string& path, const std::string& body, const Json::Value& request,
                         std::string& response, int count);
  virtual int64_t getServerTime();
  virtual std::string getStoredText(std::string& text);
  virtual int reserved104();
  virtual int loadDeviceRecordProjects();
  virtual int getChangedRecordAssignments(_RECORD_PLAN_SET& snapshot);
  // A room with its devices, in one transaction: the new room's id, 0 when nothing was stored, kRowNameTaken when
  // another room has the name.
  virtual int64_t dbAddRoom(const std::string& escapedName, const IdList& deviceIds);
  // Renames the room and makes exactly these devices its own, in one transaction: 1 done, 0 no such room, -1 a
  // statement refused, kRowNameTaken another room has the name (nothing changed but for 1).
  virtual int64_t dbUpdateRoom(const std::string& roomIdText, const std::string& escapedName,
                               const IdList& deviceIds);
  virtual std::string& joinDeviceIds(std::string& text, const IdList& ids, std::string separator);
  virtual int loadDeviceRooms();
  virtual int64_t dbSetAttendDevices(const IdList& deviceIds);
  virtual int countDeviceStates(_CAPTURE_COUNTS& counts);

  // Takes the device filed under the address key out of the address map and, unless keep is non-zero, out
  // of the id map and the database (DbDeleteDevice, in one transaction, before the maps change). The record
  // stays the cache's either way (a removed one is retired, its validity word cleared): the caller may read it
  // and never frees it. Null when the key is not filed, or when the database refused the delete (dbFailed set;
  // the device stays filed).
  _DEVICE_INFO* removeDevice(CString addressKey, int keep, bool* dbFailed = nullptr);

  // Writes the devices of one save or batch add in one transaction: the updated records' changes
  // (DbUpdateDevice, each against the record the editor opened) and new rows for the added records with, for a
  // user who is not the administrator, the role's rights. Only after the commit are the added records filed
  // (ids set; the cache owns them from then on). A RowSaveResult: anything but kRowSaved stores nothing, the
  // added records stay the caller's and the updated ones are not applied to the cache (that is the caller's,
  // after success); after kRowChangedElsewhere the cache holds the devices' current rows (reloadDevices).
  typedef std::pair<const _DEVICE_INFO*, const _DEVICE_INFO*> DeviceEdit;  // opened, edited
  // The name of the project's device stored at the address and control port (the camera that took them at another
  // workstation); false when none is or the query failed.
  bool dbDeviceNameAt(const CString& address, int ptzPort, CString& name);
  int dbSaveDevices(const std::vector<_DEVICE_INFO*>& added, const std::vector<DeviceEdit>& updated);

  // A copy of the device record filed under the id text, taken under the cache's lock: the way for threads
  // other than the UI thread to read a device. False when no device has that id text. The copy shares the
  // session pointer, which it does not own.
  bool getDeviceCopy(const CString& idText, _DEVICE_INFO& device);
  // Changes a record of the cache in place under the cache's lock, so that no copy taken meanwhile reads it half
  // written (UI thread; the record may be a retired one).
  void changeDevice(_DEVICE_INFO* device, const std::function<void(_DEVICE_INFO&)>& change);
  // The session a record points at (the device registry's): set for the record filed under the id text, or
  // dropped only while the record still points at that session; a batch of records of the cache at once.
  void setDeviceSession(const CString& idText, _DEVICE_HANDLE* session);
  void dropDeviceSession(const CString& idText, const _DEVICE_HANDLE* session);
  void setDeviceSessions(const std::vector<std::pair<const _DEVICE_INFO*, _DEVICE_HANDLE*>>& links);

  // Deletes an organisation in one transaction: its devices move to the target organisation, its role rows
  // go, then its row. The organisation's id, or -1 with nothing changed. applyOrganDelete makes the same
  // change in the cache, after the database took it.
  int64_t dbDelOrganMovingDevices(int64_t projId, int64_t organId, int64_t targetOrganId);
  void applyOrganDelete(int64_t organId, int64_t targetOrganId);

  // Moves the added devices (id texts) to the organisation and the released ones to the release
  // organisation, in one transaction: the number moved, or -1 with nothing changed (a refused statement, or
  // an id text that is not a whole number).
  int64_t dbAllocateOrganDevices(int64_t projId, int64_t organId, const DeviceIdTextList& added,
                                 int64_t releaseOrganId, const DeviceIdTextList& released);

  // Writes one operation-log entry (sys_systemlog) for the logged-in user, with this computer's address as the
  // database server sees it (ComputerAddress): the new entry's id, -1 when the server refused it. The
  // description is UTF-8, cut to 4,096 characters.
  int64_t dbAddUserLog(int type, const std::string& infoUtf8);

  // True when the password is the one stored for the user (the own-account and exit questions). Like the
  // login check, a match against an older digest stores the password again in the current form.
  bool checkUserIdPassword(int64_t userId, const CString& password);

  // Several workstations: the change counters as reloadAll read them (before the rows), present false when the
  // database has none (an older one not upgraded: nothing is counted or polled then).
  modelchange::Versions changeVersions(bool* present = nullptr);
  // Applies what the poller read of the tables another workstation (or this one) changed, on the UI thread:
  // organisations, users and roles are brought to exactly the rows (records gone are retired, kept until the
  // cache goes), devices as reloadDevices does, the rights lists and plans replaced.
  void applyRefresh(const modelchange::Refresh& refresh, ModelRefreshResult& result);

  // The version of the client as registered in sys_version (system code page); the login dialog reads it.
  std::string versionText;

 protected:
  friend bool IsClientVersionLower(std::string clientVersion);
  friend int64_t DbInsertDevice(_DEVICE_INFO* device);
  friend int64_t DbUpdateDevice(const _DEVICE_INFO& opened, const _DEVICE_INFO& edited);
  friend int64_t DbDeleteDevice(const _DEVICE_INFO& device);

  XMysql& Db();
  // Runs a query on the shared connection; false when it gave no rows result.
  bool QueryRows(const std::string& sql, std::list<XMysqlRecord>& rows);
  // Runs a statement on the shared connection; the insert id or affected-row count, -1 when refused. A write of
  // a table whose changes are counted (modelchange) raises its counter in the same transaction: inside
  // RunTransaction at its commit, otherwise in a transaction of its own.
  int64_t Exec(const std::string& sql);
  // Exec with the accepted flag apart from the value (insert id, affected rows, or -1).
  bool Write(const std::string& sql, int64_t& value);
  // Exec with a duplicate-key refusal told apart: kRowNameTaken (-2) for it, -1 for any other refusal.
  int64_t ExecUnique(const std::string& sql);
  // Runs an editor's save (nothing when nothing changed): a RowSaveResult.
  int64_t ExecRowUpdate(const RowUpdate& update);
  // Reads the project's row of that id: apply gets it, or null when the row is gone. True when the row exists;
  // a failed query applies nothing.
  bool ReloadRow(const char* table, int64_t id, const std::function<void(const XMysqlRecord*)>& apply);
  // A text value between single quotes, escaped on the shared connection.
  std::string Quote(const CString& text);
  // The escaped UTF-8 form of a text, for a value between single quotes.
  std::string Esc(const CString& text);
  std::string Esc(const wchar_t* text);
  // A password value: quoted, and masked in every log entry that shows the statement.
  std::string Secret(const CString& text);
  int64_t CurrentProjectId() const;
  // Runs the statements of body on the shared connection in one transaction, holding its lock: committed
  // when body gives true, rolled back otherwise, and run again whole after a deadlock or a cluster's refusal
  // (XMysql::RunTransaction): body starts from nothing each time. The counters of the counted tables its Write
  // calls changed are raised before the commit. Inside a transaction already open, body is part of it. False when
  // anything failed.
  bool RunTransaction(const std::function<bool()>& body);

  _DEVICE_INFO* NewDeviceFromRow(const XMysqlRecord& row) const;
  bool FileDevice(_DEVICE_INFO* device);
  void RetireDevice(_DEVICE_INFO* device);
  void RebuildAddressMap(const std::list<_DEVICE_INFO*>& ordered);
  // The loads' second half, also applied from a refresh's rows. dropMissing retires the records the rows lack.
  void ApplyDeviceRows(const std::list<XMysqlRecord>& rows, ModelRefreshResult* result);
  void ApplyOrganRows(const std::list<XMysqlRecord>& rows, bool dropMissing);
  void ApplyUserRows(const std::list<XMysqlRecord>& rows, bool dropMissing);
  void ApplyRoleRows(const std::list<XMysqlRecord>& rows, bool dropMissing);
  void ApplyRoleDeviceRows(const std::list<XMysqlRecord>& rows);
  void ApplyRoleOrganRows(const std::list<XMysqlRecord>& rows);
  void ApplyPlanRows(const std::list<XMysqlRecord>& rows);
  int64_t RunAttendStatements(const IdList& deviceIds, int64_t& lastValue);
  void ApplyAttendFlags(const IdList& deviceIds);
  int64_t RunRoomUpdate(const std::string& roomIdText, const std::string& escapedName, const IdList& deviceIds);
  // Puts the listed devices into the room (none: nothing to do); false when the statement was refused.
  bool RunRoomDevices(int64_t roomId, const IdList& deviceIds);
  bool RunRecordProjectStatements(const _RECORD_PROJECT& plan, int operation);
  int64_t InsertDeviceRows(const _DEVICE_INFO& device);
  // Checks a password against a user's stored digest (taken by the caller under the lock) and renews an older
  // digest after a match.
  bool MatchStoredPassword(int64_t userId, const std::string& stored, const CString& password);
  void FileInsertedDevice(_DEVICE_INFO* device, int64_t newId);
  std::string PlanDeviceAssignment(int64_t planId, const _RECORD_PROJECT& plan) const;

  _PROJECT_INFO project;
  OrganMap organMap;
  UserMap userMap;
  RoleMap roleMap;
  DeviceMap deviceIpPortMap;  // the same records as deviceMap, filed by address key; not owning
  DeviceMap deviceMap;        // the owning map, by id text
  std::map<int64_t, DeviceIdTextList> roleDeviceMap;
  std::map<int64_t, IdList> roleOrganMap;
  CameraGroupMap cameraGroupMap;
  GroupItemList groupItems;
  RecordProjectMap recordProjectMap;
  std::unordered_map<CString, uint64_t> treeItemMaps[DEVICE_TREE_COUNT];
  void* owner = nullptr;
  std::string hostText;
  int64_t timeOffset = 0;
  std::string storedText;
  std::map<CString, std::list<int64_t>> deviceChildMap;  // nothing fills it; the device tree looks here
  int planChanged = 0;
  // Device records a reload dropped: validity word cleared, kept so that pointers held elsewhere stay readable.
  std::list<_DEVICE_INFO*> retiredDevices;
  std::list<_ORGAN_INFO*> retiredOrgans;
  std::list<_USER_INFO*> retiredUsers;
  std::list<_ROLE_INFO*> retiredRoles;
  // Change counters: -1 not read yet (writes count), 0 the database has none, 1 read by reloadAll.
  int m_nChangeCounters = -1;
  modelchange::Versions m_changeVersions;
  int m_nTransactionDepth = 0;       // RunTransaction bodies running
  unsigned m_nPendingChanges = 0;    // the counted tables the open transaction wrote
  CRITICAL_SECTION* m_pLock = nullptr;
};

extern CDataCache* g_pDataCache;

// Splits a version text at each "." (pieces after a leading separator and between two separators that are
// empty do not count; the rest after the last separator always does).
std::list<std::string> SplitVersion(const std::string& version);
// True when the client's version text is lower than the version registered in sys_version.
bool IsClientVersionLower(std::string clientVersion);
// The check of a database account before it is saved: true when the connection reads a program user (a
// sys_user row with an id of 0 or above).
bool ReadsProgramUsers(XMysql& connection);

// The device page's writes. DbInsertDevice gives the device its id, files it in the cache (which owns it from
// then on) and, for a user who is not the administrator, grants the user's role the device and its
// organisation; -1 when the insert fails, kRowNameTaken when another device of the project has its address
// and port (the record stays the caller's either way). DbUpdateDevice writes the
// columns the editor changed, while the row still holds what the editor opened (a RowSaveResult);
// DbDeleteDevice removes its rights rows and its row.
int64_t DbInsertDevice(_DEVICE_INFO* device);
int64_t DbUpdateDevice(const _DEVICE_INFO& opened, const _DEVICE_INFO& edited);
int64_t DbDeleteDevice(const _DEVICE_INFO& device);
