// The statement that stores a face capture as a recognition record, for the face capture writer and the
// attendance page's pull of a camera's stored records. Texts are escaped on the writing thread's connection.
#pragma once

#include <string>

class XMysql;
struct _CAPTURE_RECORD;

// The attendance call of a face capture (empty when it cannot be formatted): with the record's receive key, the
// call that stores that key once. A stranger passes UserId and FaceId "0" unless allUserIds (the "ui.xml" switch
// WRITE_ALL_USERID of the writing page) is on.
std::string BuildFaceRecordCall(XMysql& db, const _CAPTURE_RECORD& record, bool allUserIds);
