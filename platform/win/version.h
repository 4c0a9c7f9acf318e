// Version information of program files. A program carries its version block in an ELF section of its own,
// ".tlv_version", which TELVANE_VERSION_BLOCK writes; GetFileVersionInfo reads that section of the file
// (nothing of the program is run). The block starts with a VS_FIXEDFILEINFO, which VerQueryValue returns for
// the root "\". A file without the section has no version information (size 0, ERROR_RESOURCE_TYPE_NOT_FOUND).
#pragma once

#include <cstdint>

#include "platform/win/types.h"

#define VS_FFI_SIGNATURE 0xFEEF04BDu
#define VS_FFI_STRUCVERSION 0x00010000u

struct VS_FIXEDFILEINFO {
  DWORD dwSignature;
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;  // major << 16 | minor
  DWORD dwFileVersionLS;  // build << 16 | revision
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};

// Size of the file's version block in bytes; 0 when it has none or cannot be read. *handle is set to 0.
DWORD GetFileVersionInfoSizeW(LPCWSTR file, LPDWORD handle);
// Copies the version block (at most size bytes) into data.
BOOL GetFileVersionInfoW(LPCWSTR file, DWORD handle, DWORD size, LPVOID data);
// Only the root "\" is known: *buffer points to the block's VS_FIXEDFILEINFO.
BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length);
inline DWORD GetFileVersionInfoSize(LPCWSTR f, LPDWORD h) { return GetFileVersionInfoSizeW(f, h); }
inline BOOL GetFileVersionInfo(LPCWSTR f, DWORD h, DWORD s, LPVOID d) { return GetFileVersionInfoW(f, h, s, d); }
inline BOOL VerQueryValue(LPCVOID b, LPCWSTR s, LPVOID* p, UINT* l) { return VerQueryValueW(b, s, p, l); }

// Puts a version block into the program that names it (in one of its source files, at namespace scope).
#define TELVANE_VERSION_BLOCK(major, minor, build, revision)                             \
  extern "C" __attribute__((section(".tlv_version"), used))                              \
  const VS_FIXEDFILEINFO telvane_version_block = {VS_FFI_SIGNATURE,                      \
                                                  VS_FFI_STRUCVERSION,                   \
                                                  (DWORD)(((major) << 16) | (minor)),    \
                                                  (DWORD)(((build) << 16) | (revision)), \
                                                  (DWORD)(((major) << 16) | (minor)),    \
                                                  (DWORD)(((build) << 16) | (revision)), \
                                                  0x3Fu,                                 \
                                                  0u,                                    \
                                                  0x40004u,                              \
                                                  1u,                                    \
                                                  0u,                                    \
                                                  0u,                                    \
                                                  0u}
