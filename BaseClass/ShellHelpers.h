// Opening files for the user: pictures in the program's snapshot viewer, other pictures and videos in the
// system's viewer. Nothing else is opened: a file of any other type is refused with a message, never run.
#pragma once

#include "platform/win/cstring.h"

class CLang;
class CWnd;
class TBaseDialog;

// The snapshot viewer (a modal page of the live-video part): shows the picture over the parent, in the
// language; the live-video part installs it at start-up.
typedef int (*SnapshotViewerFn)(const wchar_t* path, CWnd* parent, const wchar_t* lang);
void SetSnapshotViewer(SnapshotViewerFn viewer);
// The system's "open" for a file of the program (a picture or a video), in a normal window; false when it
// could not be started. The default is ShellExecute's "open"; null restores it (tests install their own).
typedef bool (*ShellOpenFn)(const wchar_t* path);
void SetShellOpener(ShellOpenFn opener);

// The recording folder of the settings, which ShowPictureFile may open besides the program folder; the client
// installs it at start-up (null: only the program folder).
typedef CString (*RecordFolderFn)();
void SetRecordFolderSource(RecordFolderFn source);

// Normalises doubled separators; ".jpg"/".JPG" files go to the snapshot viewer over the main window, other
// pictures and videos to the system's viewer, an existing folder inside the program folder or the recording
// folder to the system's file browser; anything else is refused with a message. Returns 0.
int ShowPictureFile(const CString& path);

// Opens a folder of the program's own (the program folder or the recording folder, or inside one) in the system's
// file browser. false when it is none of them or the browser could not be started (logged).
bool OpenOwnFolder(const CString& folder);

// A path as the user finds it in the system's file browser (the file system's own form).
CString PathAsShown(const CString& path);
// The status text of a job that wrote a file: its done text and the file's path (PathAsShown).
CString WrittenFileText(CLang& lang, const CString& doneText, const CString& file);
// Opens the folder of a file a job wrote (OpenOwnFolder); when that cannot be done, a message box over the
// owner names the folder and the file, so the user still learns where it is. false when not opened. Window
// thread only.
bool OpenWrittenFileFolder(CWnd* owner, CLang& lang, const CString& file);
// The same for a document a job wrote that is opened itself (OpenDocumentFile); when it cannot be, the message
// names the file.
bool OpenWrittenDocument(CWnd* owner, CLang& lang, const CString& file);

// Opens a document the program itself wrote (".csv", ".xlsx", ".txt") with the system's viewer through the same
// opener; any other type is refused (logged). false when refused or the viewer could not be started.
bool OpenDocumentFile(const CString& path);

// Opens an "http://" address with the system's browser through the same opener; anything else is refused (logged).
// false when refused or the browser could not be started.
bool OpenWebAddress(const CString& address);

// The path as ShowPictureFile uses it: each "//", then each "\\", becomes a single "\".
CString NormalizePicturePath(const CString& path);
// True for the picture and video types the system's viewer may open.
bool IsViewableMediaFile(const CString& path);

// Opens the folder browser owned by the dialog, titled with its "TIP_SELECT_DIR_INFO" text and offering
// file-system folders only; writes the chosen folder into the dialog's control and returns it (empty when the
// user cancels, leaving the control as it was).
CString BrowseDirToItem(UINT controlId, TBaseDialog* dialog);
