// The meeting side of sign-in without windows: rooms with their door cameras, meetings with their
// participants, and the participants' registration as visitors. Each action checks the right "signin" itself
// (a forged call from a page is refused like a click), validates its input, writes the database on the shared
// connection and gives a result code; the pages gather input and show the result's message.
//
// Threads: window thread only, except ParticipantStatements, which is pure, and StoreMeeting, which runs on the
// caller's thread with the caller's own connection (the meeting editor's job thread).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/cstring.h"

class XMysql;

enum SignInResult {
  SIGNIN_OK = 0,
  SIGNIN_NO_RIGHT = -1,       // the user lacks "signin"
  SIGNIN_NAME_EMPTY = -2,     // room or meeting name empty
  SIGNIN_NAME_TOO_LONG = -3,  // room name over 32 characters
  SIGNIN_NAME_TAKEN = -4,     // another room has the name
  SIGNIN_DB_FAILED = -5,      // the server refused; nothing changed
  SIGNIN_NO_SELECTION = -6,   // no room or meeting id, or one over 32 characters
  SIGNIN_REFUSED = -7,        // the delete procedure refused (a room in use, no such meeting)
  SIGNIN_BAD_TIMES = -8,      // a meeting ending before it starts or when it starts
  SIGNIN_NO_ROOM = -9,        // a meeting without a room
  SIGNIN_ROOM_GONE = -10,     // the meeting's room was deleted (by another client) before the save
};

// Longest room name, in UTF-16 units.
constexpr int kMaxRoomNameChars = 32;
// Participants written to the visitors table per statement.
constexpr size_t kVisitorBatch = 10;

struct SignInMessage {
  const char* key;
  const wchar_t* defaultText;
};
// Message of a room action (add, modify, delete) or a meeting action ("meeting" forms) for a result.
SignInMessage RoomAddMessage(int result);
SignInMessage RoomModifyMessage(int result);
SignInMessage RoomDeleteMessage(int result);
SignInMessage MeetingDeleteMessage(int result);
SignInMessage MeetingSaveMessage(int result);

// Room names: SIGNIN_OK, SIGNIN_NAME_EMPTY or SIGNIN_NAME_TOO_LONG.
int CheckRoomName(const CString& name);
// The room's door cameras beyond the logged-in user's role (none for the administrator).
std::vector<int64_t> UnseenRoomCameras(int64_t roomId);
// Adds a room holding the cameras (those of the user's role); roomId gets its id.
int AddRoom(const CString& name, const std::vector<int64_t>& deviceIds, int64_t& roomId);
// Renames the room and makes these cameras (those of the user's role) its door cameras; its cameras beyond the
// user's role stay.
int ModifyRoom(const CString& roomIdText, const CString& name, const std::vector<int64_t>& deviceIds);
// Deletes a room no running or future meeting uses and that holds no camera beyond the user's role
// (SIGNIN_REFUSED); its cameras leave it. The cache's room numbers follow.
int DeleteRoom(const CString& roomIdText);

// The visitor registration of participants: "insert ... on duplicate key update" statements of at most
// kVisitorBatch ids each, in order. A repeated id starts a new visit (VisAddTM now, VisTM NULL, VisState 0, no
// last sighting: VisLastTM NULL, LastDevName empty) and keeps VisType. Ids that are not decimal integers are
// skipped and logged.
std::vector<std::string> ParticipantStatements(const std::vector<std::string>& userIds);

struct MeetingInput {
  CString name;
  int64_t roomId = 0;
  CString roomName;
  int64_t hostId = 0;
  CString hostName;
  CString startTime;  // "yyyy-MM-dd HH:mm:ss"
  CString endTime;
  CString info;
  std::vector<std::string> participantIds;  // UserID texts
  int64_t meetId = 0;                       // set on success
};
// The right and the fields of a meeting to store: SIGNIN_OK, SIGNIN_NO_RIGHT, SIGNIN_NAME_EMPTY, SIGNIN_NO_ROOM
// or SIGNIN_BAD_TIMES.
int CheckMeeting(const MeetingInput& meeting);
// Stores a checked meeting and its participants in one transaction on db and registers the participants as
// visitors: SIGNIN_OK with meetId set, or SIGNIN_DB_FAILED (nothing stored).
int StoreMeeting(XMysql& db, MeetingInput& meeting);
// Deletes a meeting with its participants.
int DeleteMeeting(const CString& meetIdText);

struct MeetingFilter {
  CString roomName;   // contained in RoomName; empty for any
  CString startFrom;  // StartTM at or after; empty for any
  CString endUntil;   // EndTM at or before; empty for any
};
// Write jobs of the visitors page.
enum VisitorJob {
  VISITOR_JOB_ADD = 100,
  VISITOR_JOB_DELETE = 101,
  VISITOR_JOB_SETVIP = 102,
  VISITOR_JOB_CLEARVIP = 103,
};

// The statements of a write job: batches of at most 10 numeric ids; ids that are not numbers are skipped and
// logged. Adding starts a new visit of an existing visitor and keeps its VisType.
std::vector<std::string> VisitorJobStatements(int job, const std::vector<std::string>& userIds);

// A recognised visitor's sighting: the visit call with the capture's time, then the last device's name.
std::vector<std::string> VisitorSightingStatements(int64_t visitorId, const CString& time, const CString& deviceName);
// The visitors page's query: newest sighting first, rows offset.. of pageSize.
CString VisitorPageQuery(int offset, int pageSize);

// The meetings page's paged query: filters, newest start first, the page's limit clause.
CString MeetingPageQuery(const MeetingFilter& filter, int page, int pageSize);
// The editor's list of picked people: their staff rows by id (non-numeric ids skipped).
CString PickedPeopleQuery(const std::vector<std::string>& userIds);
