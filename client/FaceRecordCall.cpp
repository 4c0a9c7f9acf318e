/*
 * Turns a capture record into the text of one stored procedure call and leaves running it to the
 * caller. Texts are escaped first, then a buffer is sized from them and filled, and a result that
 * does not fit is given up as a whole.
 */
#include "client/FaceRecordCall.h"

#include <cstdio>
#include <vector>

#include "core/PictureStore.h"
#include "core/TextConvert.h"
#include "client/CaptureRecord.h"
#include "client/RecordJournal.h"
#include "mysql/XMysql.h"

std::string BuildFaceRecordCall(XMysql& db, const _CAPTURE_RECORD& r, bool allUserIds) {
  const bool withUser = r.Result == 1 || allUserIds;
  const std::string userId = withUser ? db.EscapeText(CStringToUtf8(r.UserId)) : std::string("0");
  const std::string faceId = withUser ? db.EscapeText(CStringToUtf8(r.FaceId)) : std::string("0");
  const std::string time = db.EscapeText(CStringToUtf8(r.AddTM));
  const std::string path = db.EscapeText(CStringToUtf8(StoredPicturePath(r.ImagePath)));
  // The 1024 extra bytes are for the fixed text, the numbers and the receive key.
  std::vector<char> sql(userId.size() + faceId.size() + time.size() + path.size() + 1024);
  // A record with a receive key goes through the call that stores a key once; the device pull has none.
  const std::string call =
      IsReceiveKey(r.RecvKey) ? "p_Attend_AddFaceRecordOnce('" + r.RecvKey + "', " : "p_Attend_AddFaceRecordV2(";
  const int length = std::snprintf(
      sql.data(), sql.size(), "call %s'%lld', '%s', '%s', %d, %d, '%s', '%s',%d,%d,%d,%d,%d,%d);", call.c_str(),
      static_cast<long long>(r.Device.id), userId.c_str(), faceId.c_str(), r.Similar, r.Alive, time.c_str(),
      path.c_str(), r.Result, r.DoorOpen, r.FaceMask, r.Temperature, r.TemperatureOk, r.Hat);
  // snprintf returns the length it needed, so a value at or above the buffer size means a cut
  // statement, which must not be sent.
  if (length <= 0 || static_cast<size_t>(length) >= sql.size()) return std::string();
  return std::string(sql.data(), static_cast<size_t>(length));
}
