/*
 * Keeps two process-wide pointers that one part of the program sets and others fetch; both are
 * null until set, and neither is owned here.
 */
#include "client/FaceStaffImport.h"

namespace {

IFaceStaffImport* g_pStaffImport = nullptr;
IStaffDialogs* g_pStaffDialogs = nullptr;

}  // namespace

IFaceStaffImport* FaceStaffImport() { return g_pStaffImport; }
void SetFaceStaffImport(IFaceStaffImport* staffImport) { g_pStaffImport = staffImport; }

IStaffDialogs* StaffDialogs() { return g_pStaffDialogs; }
void SetStaffDialogs(IStaffDialogs* dialogs) { g_pStaffDialogs = dialogs; }
