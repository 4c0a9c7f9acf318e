// CDataCache's operation log: entries written by the pages' actions and the paged, filtered reply of the
// log page.
#include <json/json.h>

#include <algorithm>
#include <string>

#include "core/Lang.h"
#include "core/LockPtr.h"
#include "BaseClass/MainDlgServices.h"
#include "core/TextConvert.h"
#include "client/DataCache.h"
#include "client/ComputerAddress.h"
#include "client/SqlText.h"
#include "client/SystemSettings.h"
#include "client/UserLogTypes.h"
#include "client/AppServices.h"
#include "mysql/DbHosts.h"
#include "mysql/XMysql.h"

namespace {

// Counts wide characters, not the UTF-8 bytes they become.
constexpr size_t kMaxInfoChars = 4096;
constexpr int kMaxPageSize = 1000;

// Reads a number that may arrive as a number, a boolean or a text, and turns whatever it cannot
// read into 0. std::stoll stops at the first character that does not fit, so "12abc" gives 12,
// while "abc" or a number too large throws and gives 0.
int64_t JsonInt(const Json::Value& value) {
  if (value.isIntegral() || value.isBool()) return value.asInt64();
  if (value.isString()) {
    try {
      return std::stoll(value.asString());
    } catch (...) {
      return 0;
    }
  }
  return 0;
}

}  // namespace

int64_t CDataCache::dbAddUserLog(int type, const std::string& infoUtf8) {
  std::wstring info = Utf8ToWstring(infoUtf8);
  // Cut while still wide: of 5000 characters the first 4096 are stored, and the entry is written
  // rather than dropped.
  if (info.size() > kMaxInfoChars) info.resize(kMaxInfoChars);
  // Of a host list, the first server stands for them all: the nodes of one cluster share a network.
  const std::string host = ComputerAddress(FirstDbHost(GetSystemSettings().DbCfg.DbHost));
  XMysql& db = Db();
  // QuoteText supplies the quotes itself, so the format has a bare %s for each text.
  return Exec(SqlFormat(
      "insert into sys_systemlog(proj_id,user_id,username,IP,type,Info) values(%lld,%lld,%s,%s,%d,%s)",
      static_cast<long long>(CurrentProjectId()), static_cast<long long>(AppServices().UserId()),
      db.QuoteText(WstringToUtf8(std::wstring(AppServices().UserName().View()))).c_str(), db.QuoteText(host).c_str(),
      type, db.QuoteText(WstringToUtf8(info)).c_str()));
}

int CDataCache::getUserLog(const std::string&, const std::string&, const Json::Value& request,
                           std::string& response, int) {
  XMysql& db = Db();
  // A request that is not an object lists every type, page 1, ten rows. In an object a missing
  // type reads as 0 and filters on 0, so -1 must be sent to get all types.
  const int64_t type = request.isObject() ? JsonInt(request["type"]) : -1;
  const int64_t page = std::max<int64_t>(1, request.isObject() ? JsonInt(request["page"]) : 1);
  // Keeps the page between 1 and 1000 rows: a cnt of 5000 gives 1000, a cnt of 0 gives 1.
  const int64_t size = std::clamp<int64_t>(request.isObject() ? JsonInt(request["cnt"]) : 10, 1, kMaxPageSize);
  std::string where = SqlFormat("proj_id=%lld", static_cast<long long>(CurrentProjectId()));
  if (type != -1) where += SqlFormat(" and type=%lld", static_cast<long long>(type));
  const std::string ip = request.isObject() ? request["ip"].asString() : std::string();
  const std::string user = request.isObject() ? request["user"].asString() : std::string();
  // locate looks for the text anywhere in the column, and characters such as % have no special
  // meaning as they would with like.
  if (!ip.empty()) where += " and locate(" + db.QuoteText(ip) + ",IP)>0";
  if (!user.empty()) where += " and locate(" + db.QuoteText(user) + ",username)>0";

  CLockPtrGuard lock(db.GetLock());
  int64_t count = 0;
  Json::Value total;
  // Uses the same condition as the page query below, so allcount is the total of the filtered
  // entries, not of the page.
  if (!db.Select_SQL_V1(("select count(*) as n from sys_systemlog where " + where).c_str(), total, count) ||
      count < 1) {
    return -1;
  }
  Json::Value rows;
  // Newest first by id. Page 3 with 20 rows skips (3 - 1) * 20 = 40, giving "limit 40,20".
  const std::string sql = "select id,date_format(AddTM,'%Y-%m-%d %H:%i:%s') as AddTM,username,IP,type,Info "
                          "from sys_systemlog where " + where +
                          SqlFormat(" order by id desc limit %lld,%lld", static_cast<long long>((page - 1) * size),
                                    static_cast<long long>(size));
  if (!db.Select_SQL_V1(sql.c_str(), rows, count)) return -1;
  Json::Value reply(Json::objectValue);
  reply["allcount"] = static_cast<Json::Int64>(std::stoll(total[0]["n"].asString()));
  reply["pageidx"] = static_cast<Json::Int64>(page);
  reply["ls"] = Json::Value(Json::arrayValue);
  for (Json::Value& row : rows) {
    const int code = static_cast<int>(JsonInt(row["type"]));
    row["typename"] = WstringToUtf8(std::wstring(UserLogTypeText(ProgramLang(), code).View()));
    reply["ls"].append(row);
  }
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  response = Json::writeString(builder, reply);
  return 0;
}
