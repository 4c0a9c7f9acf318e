// What the staff pages take from the face library, behind two replaceable functions: the face detector of
// imported pictures and the dialog that sends staff faces to a camera. The face library installs its own at
// start-up; until it does, the detector takes the whole picture as the face (every readable picture passes)
// and sending says that it is not available. Tests install scripted ones.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "client/StaffRecords.h"
#include "client/attendance/StaffQueries.h"
#include "platform/win/types.h"

class CWnd;
struct _DEVICE_INFO;

namespace attend {

// Detects the largest face of the picture: 0 with its box (left, top, right, bottom in pixels), -1001 no
// face, -2001 head not upright. A picture that cannot be read throws. Serialised by the detector itself.
typedef std::function<int(const std::wstring& picture, FACE_BOX& box)> FaceDetector;
FaceDetector& ImportFaceDetector();
// Makes the detector ready (its model files load; this may take a while); the batch import calls it before its
// first row. Empty until the face library installs one.
typedef std::function<void()> FaceDetectorLoad;
FaceDetectorLoad& ImportFaceDetectorLoad();

// Sends the users' faces to the camera (modal; returns when the operator closes it). query, when not empty,
// names every person to send instead of users.
typedef std::function<INT_PTR(CWnd* parent, const wchar_t* lang, const UserRowMap& users, _DEVICE_INFO* device,
                              const std::wstring& query)>
    StaffFaceSender;
StaffFaceSender& StaffFaceSendDialog();

// Crops the picture around its face into target: the detector's result (0, -1001, -2001) or -90001 when the
// check failed; saved is 1 when a cropped picture was written. A box that needed clamping on all four sides
// writes nothing (the caller copies the picture whole).
int CropImportFace(const std::wstring& source, const std::wstring& target, int& saved);

}  // namespace attend
