// One simulated camera: a control port on loopback that speaks the camera side of the SDK protocol, its
// state (accounts, configuration store, version, clock, face library, user data, PTZ head and presets, talk) and
// its fault switches. The same port serves logins and live streams (Media.h: one connection per real play, frames
// sent when due). Everything may be called from any thread; the camera's own thread serves the connections, under
// the camera's one lock.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/camsdk/Net.h"
#include "platform/camsdk/NetSdk.h"
#include "platform/camsdk/Protocol.h"
#include "tools/camsim/CameraConfig.h"
#include "tools/camsim/FaceLibrary.h"
#include "tools/camsim/RecognitionLog.h"
#include "tools/camsim/Reports.h"

class TiXmlElement;

namespace camsim {


// The PTZ head: position in steps, moved by the running command at its speeds (steps per second = 10 x speed).
struct PtzState {
  int pan = 0;
  int tilt = 0;
  int zoom = 0;
  int command = 26;  // the running command; 26 stopped
  int hSpeed = 0;
  int vSpeed = 0;
  std::map<int, std::array<int, 3>> presets;  // number -> pan, tilt, zoom
};

// Hostile reports a camera sends on demand.
enum class HostileReport {
  DataBeyondEvent,    // root "datalen" larger than the picture bytes that follow
  CropOutsideData,    // crop mode with a crop past the end of the picture bytes and one at a negative offset
  UnterminatedXml,    // the XML text without its NUL
  OversizedXml,       // XML far beyond any sane report (a 200 KB description)
  UnterminatedAlarm,  // an alarm record whose 128-byte info has no NUL
  UnterminatedText,   // a text report (event 21) without any NUL
};

// Faults of the live streams; each applies to every stream of the camera at once.
struct StreamFaults {
  bool framesStopped = false;      // no frames (the connection stays and answers pings)
  int oddHeaderSize = 0;           // above 0: the next packet of each stream is a header of this size
  bool corruptFrames = false;      // video frames with garbage in their NAL units
  bool lengthsBeyondData = false;  // frames announce more bytes than they carry
  int slowBytesPerSecond = 0;      // above 0: the streams leave no faster than this
};

struct UploadedFile {
  camsdk::proto::FileKind kind = camsdk::proto::kFileFirmware;
  std::string name;
  std::string bytes;
};

// A camera that sends more than a client can take: captures and alarms at the given rates (0: as fast as the
// connections take them), holding back only while a logged-in connection has more than backlogBytes unsent,
// as a camera's socket holds it back when the client reads too slowly.
struct FloodSpec {
  int capturesPerSecond = 0;
  int alarmsPerSecond = 0;  // -1: no alarms
  CaptureSpec capture;      // each capture's "description" carries its number ("F<n>") unless set
  size_t backlogBytes = size_t{4} << 20;
};

// One command's count of refused proofs and its lock (the rule of platform/camsdk/Protocol.h). Not locked itself:
// the camera's lock guards it.
class ProofGuard {
 public:
  bool Locked(int64_t now) const { return now < lockedUntil_; }
  // A refused proof at now: the length of the lock it starts, 0 when it starts none.
  int Refused(int64_t now, const CameraConfig& rule);
  // A proof that held outside a lock.
  void Proven() {
    failures_ = 0;
    nextLockMs_ = 0;
  }

 private:
  int failures_ = 0;
  int nextLockMs_ = 0;
  int64_t lockedUntil_ = 0;
};

class Camera {
 public:
  explicit Camera(CameraConfig config);
  ~Camera();
  Camera(const Camera&) = delete;
  Camera& operator=(const Camera&) = delete;

  // Opens the control port and starts serving; false when the port cannot be opened.
  bool Start();
  void Stop();

  uint16_t port() const { return port_.load(); }
  CameraConfig config() const;
  std::string serial() const;
  std::string version() const;

  // The search record the camera answers a LAN search with (account passwords empty).
  _IPC_SEARCH_RECORD SearchRecord() const;
  // The nonce of one search answer. The camera keeps the last kSearchNonces it issued, each for kSearchNonceMs.
  static constexpr size_t kSearchNonces = 32;
  static constexpr int64_t kSearchNonceMs = 60000;
  camsdk::proto::Nonce IssueSearchNonce();
  // An address change or restore must prove itself: 0 when the nonce is one the camera issued and has not taken,
  // the user an enabled administrator and the proof made with that account's password over the request;
  // kRequestUnproven otherwise; kRequestLocked while wrong proofs lock the command. The nonce is taken either way.
  int32_t CheckCommandProof(camsdk::proto::MessageKind kind, const std::string& user,
                            const camsdk::proto::Nonce& nonce, const std::string& proof, const std::string& record);
  // How late a refused proof is answered.
  int RefusalDelayMs() const;
  // The locks the camera started against guessing, in order: "login <ms>" or "request <ms>".
  std::vector<std::string> Locks() const;
  // Address change and restore by serial number: 0 done, or the camera's refusal.
  int32_t ApplyNetworkBlock(const _IPC_SEARCH_RECORD& record);
  int32_t RestoreFactory();

  // Fault switches.
  void SetRefuseLogin(bool refuse);
  // Firmware that does not take: the upload succeeds and the camera restarts with its old version.
  void SetFirmwareFault(bool fault);
  // The storage card "sd1": present by default; without it a format (system command 1017) is refused.
  void SetStorageCard(bool present);
  // The serial number query (system command 1019) answers an empty serial.
  void SetEmptySerialReply(bool empty);
  void SetStopAnswering(bool silent);    // keeps connections open but answers nothing (no pong either)
  void SetReplyDelay(int milliseconds);  // answers and pongs leave this late
  void DropConnections();
  void SetOffline(bool offline);  // closes the port and every connection until switched back
  bool PortOpen() const;           // false once the camera's thread has closed the port

  void SetStreamFaults(const StreamFaults& faults);
  // Refuses talk with this status (35, 36 or 37; 0 answers normally: busy only while another client talks).
  void SetTalkRefusal(int status);
  // Record search (system control 1021): 0 answers from the recordings index, 1 every page holds a record (the
  // pages never end), 2 every reply is malformed, 3 replies as 0 but without the "Page" attribute.
  enum RecordSearchFault {
    kRecordSearchNormal = 0,
    kRecordSearchEndless = 1,
    kRecordSearchMalformed = 2,
    kRecordSearchNoPage = 3
  };
  void SetRecordSearchFault(int fault);
  // The pages asked so far, in arrival order.
  std::vector<int> RecordSearchPages() const;
  // The recognition log (commands 760 and 761; RecognitionLog.h), its faults, and the requests it had so far in
  // arrival order: "760:<page>" and "761:<picture name>".
  void SetRecognitionLog(std::vector<RecognitionRecord> log);
  void SetRecognitionFaults(const RecognitionFaults& faults);
  std::vector<std::string> RecognitionRequests() const;

  // Injected reports: each returns the number of logged-in sessions it went to (subscriptions apply).
  int SendCapture(const CaptureSpec& spec);
  int SendAlarm(int alarmType, const std::string& info, const std::string& alarmKind = "IO_ALARM");
  // Unchecked: any event code and body, to every logged-in connection.
  int SendEvent(uint32_t code, const std::string& body);
  // A reply nobody asked for (sequence 0), to every logged-in connection.
  int SendReply(uint32_t command, int32_t status, const std::string& messageType, const std::string& body);
  // Raw bytes, to every logged-in connection (hostile framing).
  int SendRaw(const std::string& bytes);
  int SendHostile(HostileReport kind);
  // Starts (or replaces) a flood on a thread of its own; StopFlood ends it. The counts are what went to at
  // least one logged-in session.
  void StartFlood(const FloodSpec& spec);
  void StopFlood();
  int64_t FloodedCaptures() const { return floodCaptures_.load(); }
  int64_t FloodedAlarms() const { return floodAlarms_.load(); }

  // State for tests.
  std::string ConfigBlock(uint32_t command) const;
  // The configuration file the camera hands out for "/mnt/nand/config.xml".
  std::string ConfigFile() const;
  void SetConfigBlock(uint32_t command, std::string block);
  // The configuration catalogue the camera answers (Catalogue.h by default; tests give malformed ones).
  void SetCatalogue(std::string text);
  // The device information the camera gives at login and for request 1020, in place of its own (with the first
  // account's user and group); empty restores its own. Tests give texts without user or group, or oversized.
  void SetDeviceInfo(std::string text);
  void AddFace(Face face);
  std::vector<Face> Faces() const;
  // Changes the face library (its faces, verdicts, delays and faults) under the camera's lock.
  void ConfigureFaces(const std::function<void(FaceLibrary&)>& change);
  // Reads it under the camera's lock (FaceIds asked to register, users asked to delete, ...).
  FaceLibrary FaceLibraryState() const;
  // Logins and connections of sessions; the connections of real plays are not counted.
  int LoginCount() const;  // successful logins since start
  int LoggedInConnections() const;
  std::vector<UploadedFile> Uploads() const;
  std::vector<std::string> ReceivedRequests() const;  // "<message type>:<command>" in arrival order
  // The same with each request's sub-command: "<message type>:<command>:<sub-command>".
  std::vector<std::string> ReceivedRequestsWithSub() const;
  // The sequence number of the last request received (0 before the first).
  uint32_t LastRequestSequence() const;
  int64_t ClockOffsetSeconds() const;                 // camera clock minus this computer's
  int TimeSyncCount() const;
  int FormatCount() const;  // storage formats done (system command 1017 naming the present card "sd1")
  int RestoreCount() const;  // factory restores done
  bool FocusLocked() const;  // the lens focus lock (call of preset 104 with flag 1) was asked
  std::string Language() const;  // the language code the language block (227) holds
  bool Subscribed(int reportKind) const;  // some connection takes this report kind
  // Live streams open now, by stream number (0 main, others sub), and real plays opened since the start.
  int OpenStreams(int stream) const;
  int StreamsOpened() const;
  long long MediaPacketsSent() const;
  bool Talking() const;  // some connection talks
  PtzState Ptz() const;
  // PTZ requests in arrival order: "move <command> <h> <v>", "preset <command> <number>", "text <body>".
  std::vector<std::string> PtzLog() const;
  // Named PTZ moves ("up", "zoomtele", ..., "stop") and IR-cut switches ("DayMode", "NightMode") with the time they
  // arrived (ms of the camera's steady clock). A named move runs until "stop".
  struct TimedEntry {
    int64_t ms = 0;
    std::string what;
  };
  std::vector<TimedEntry> PtzMoves() const;
  std::vector<TimedEntry> IrCutLog() const;
  std::string IrCutMode() const;
  // The title of the last overlay setting (525) the camera took, decoded from its hexadecimal (code page 936 bytes).
  std::string OsdTitle() const;  // "DayMode" (the start), "NightMode"

 private:
  struct Connection;

  void Run();
  bool OpenPort();
  void AcceptAll();
  void ServeReadable(Connection& c);
  void HandleMessage(Connection& c, const camsdk::proto::Message& m);
  void HandleLogin(Connection& c, const camsdk::proto::Message& m);
  void HandleRequest(Connection& c, const camsdk::proto::Message& m);
  // Face-library commands: each answer leaves after its own delay (FaceLibrary.h).
  void HandleFaceRequest(Connection& c, const camsdk::proto::Message& m);
  void HandleUpload(Connection& c, const camsdk::proto::Message& m);
  void AnswerRequest(Connection& c, const camsdk::proto::Message& m, int32_t* status, std::string* body);
  bool AnswerSystemControl(Connection& c, uint32_t command, const std::string& body, int32_t* status,
                           std::string* reply);
  void AnswerConfigSet(uint32_t command, const std::string& body, int32_t* status);
  std::string AnswerRecordSearch(const std::string& body);
  // A request of the recognition log; false when the log leaves it unanswered.
  bool AnswerRecognition(uint32_t command, const std::string& body, std::string* reply);
  void SendFile(Connection& c, const std::string& remote);
  void OpenStream(Connection& c, const camsdk::proto::Message& m);
  bool StartStream(Connection& c);
  // Queues the stream packets that are due; returns ms until the next one (or the given bound).
  int PumpStream(Connection& c, int64_t now, int bound);
  void AnswerPtz(Connection& c, const camsdk::proto::Message& m, int32_t* status);
  void AdvancePtz(int64_t now);
  // A PTZ text of the configuration window; false when the text is none of its commands.
  bool AnswerPtzText(const std::string& body, int32_t* status);
  // A named PTZ move of the tools' test ("<xml><cmd>up</cmd>..."); false when the text names no such move.
  bool AnswerNamedMove(const std::string& name);
  // System control 1046: the IR-cut filter's day or night mode; any other body is refused.
  void AnswerIrCut(const std::string& body, int32_t* status);
  // The overlay setting: its values in range, a known time format, a title of at most 360 hexadecimal digits.
  bool CheckOverlay(const TiXmlElement& root);
  // The time configuration (222): its mode, a zone of the table, the network-time port and interval, DST fields.
  bool CheckTimeConfig(const TiXmlElement& root);
  void MovePtz(int command, int hSpeed, int vSpeed);
  void PresetPtz(int command, int number, int32_t* status);
  void Queue(Connection& c, std::string bytes, bool delayed);
  void FlushDue(Connection& c);
  void WriteOut(Connection& c);
  void CloseConnection(Connection& c);
  void CloseAll();
  void StartReboot();
  std::string DeviceInfoXml() const;
  std::string ConfigFileXml() const;
  void DefaultConfigBlocks();
  int ToLoggedIn(const std::function<bool(const Connection&)>& wants, const std::string& bytes);

  mutable std::mutex mutex_;
  CameraConfig config_;
  std::atomic<uint16_t> port_{0};
  int listenFd_ = -1;
  std::vector<std::unique_ptr<Connection>> connections_;
  camsdk::net::WakePipe wake_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::thread floodThread_;
  std::atomic<bool> floodStop_{false};
  std::atomic<int64_t> floodCaptures_{0};
  std::atomic<int64_t> floodAlarms_{0};
  // The most bytes a logged-in connection has not sent yet.
  size_t LargestBacklog() const;
  void RunFlood(FloodSpec spec);

  bool refuseLogin_ = false;
  bool firmwareFault_ = false;
  bool storageCard_ = true;
  bool emptySerial_ = false;
  bool focusLocked_ = false;
  bool silent_ = false;
  int replyDelayMs_ = 0;
  bool offline_ = false;
  bool dropRequested_ = false;
  int64_t rebootUntilMs_ = 0;

  std::vector<std::pair<camsdk::proto::Nonce, int64_t>> searchNonces_;  // (nonce, issued at), oldest first
  ProofGuard loginGuard_;
  ProofGuard requestGuard_;  // Modify and Restore
  std::vector<std::string> locks_;
  std::map<uint32_t, std::string> configBlocks_;
  std::string catalogue_;
  std::string deviceInfo_;  // empty: made from the configuration
  FaceLibrary faceLibrary_;
  std::vector<UploadedFile> uploads_;
  std::vector<std::string> requests_;
  int64_t clockOffset_ = 0;
  int timeSyncs_ = 0;
  int logins_ = 0;
  int formats_ = 0;
  int restores_ = 0;
  StreamFaults streamFaults_;
  int talkRefusal_ = 0;
  int recordSearchFault_ = 0;
  std::vector<int> recordSearchPages_;
  std::vector<RecognitionRecord> recognitionLog_;
  RecognitionFaults recognitionFaults_;
  std::vector<std::string> recognitionRequests_;
  const Connection* talker_ = nullptr;
  int streamsOpened_ = 0;
  long long mediaPackets_ = 0;
  PtzState ptz_;
  int64_t ptzSinceMs_ = 0;
  std::vector<std::string> ptzLog_;
  std::vector<std::string> requestsWithSub_;
  uint32_t lastRequestSequence_ = 0;
  std::vector<TimedEntry> ptzMoves_;
  std::vector<TimedEntry> irCutLog_;
  std::string irCutMode_ = "DayMode";
  std::string osdTitle_;
};

}  // namespace camsim
