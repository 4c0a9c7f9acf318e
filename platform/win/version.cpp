/*
 * Finds a version block by walking a file's ELF section table and serves it through the Win32
 * version calls. The size and copy calls each read the file afresh, so neither depends on the
 * other having run; the query call works only on the bytes the caller already holds. Every failure
 * while reading ends as an empty block, which both file calls report with one error code.
 */
#include "platform/win/version.h"

#include <elf.h>

#include <cstring>
#include <cwchar>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win/error.h"
#include "platform/win/path.h"

namespace {

// Must match the section name in TELVANE_VERSION_BLOCK, or blocks written by that macro are not
// found.
constexpr const char* kSectionName = ".tlv_version";
// A version block never needs more; a larger section is not ours.
constexpr uint64_t kMaxBlockBytes = 4096;

// The bytes of the version section of a 64-bit ELF file; empty when there is none.
std::vector<unsigned char> ReadVersionSection(LPCWSTR file) {
  if (file == nullptr) return {};
  std::ifstream in(win::ToNativePath(file), std::ios::binary);
  if (!in) return {};
  Elf64_Ehdr header{};
  if (!in.read(reinterpret_cast<char*>(&header), sizeof(header))) return {};
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) return {};
  // The table is read in one go as an Elf64_Shdr array, so the entry size must match exactly, and
  // e_shstrndx must be in range before it indexes that array.
  if (header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shnum == 0 || header.e_shstrndx >= header.e_shnum) {
    return {};
  }
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  in.seekg(static_cast<std::streamoff>(header.e_shoff));
  if (!in.read(reinterpret_cast<char*>(sections.data()),
               static_cast<std::streamsize>(sections.size() * sizeof(Elf64_Shdr)))) {
    return {};
  }
  const Elf64_Shdr& names = sections[header.e_shstrndx];
  // Caps the name table at 16 MiB before memory is allocated for it.
  if (names.sh_size == 0 || names.sh_size > (1u << 24)) return {};
  std::string nameTable(names.sh_size, '\0');
  in.seekg(static_cast<std::streamoff>(names.sh_offset));
  if (!in.read(nameTable.data(), static_cast<std::streamsize>(nameTable.size()))) return {};
  for (const Elf64_Shdr& section : sections) {
    // With the offset inside the table, strcmp stops at the latest at the terminator std::string
    // keeps after its last byte.
    if (section.sh_name >= nameTable.size()) continue;
    if (std::strcmp(nameTable.c_str() + section.sh_name, kSectionName) != 0) continue;
    // SHT_NOBITS sections occupy no file bytes. The accepted size runs from 52 bytes (13 DWORDs)
    // to 4096; the first section with the right name decides, and no later one is tried.
    if (section.sh_type == SHT_NOBITS || section.sh_size < sizeof(VS_FIXEDFILEINFO) ||
        section.sh_size > kMaxBlockBytes) {
      return {};
    }
    std::vector<unsigned char> block(section.sh_size);
    in.seekg(static_cast<std::streamoff>(section.sh_offset));
    if (!in.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(block.size()))) return {};
    VS_FIXEDFILEINFO info{};
    std::memcpy(&info, block.data(), sizeof(info));
    if (info.dwSignature != VS_FFI_SIGNATURE) return {};
    return block;
  }
  return {};
}

}  // namespace

DWORD GetFileVersionInfoSizeW(LPCWSTR file, LPDWORD handle) {
  if (handle != nullptr) *handle = 0;
  const std::vector<unsigned char> block = ReadVersionSection(file);
  if (block.empty()) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return 0;
  }
  return static_cast<DWORD>(block.size());
}

BOOL GetFileVersionInfoW(LPCWSTR file, DWORD, DWORD size, LPVOID data) {
  const std::vector<unsigned char> block = ReadVersionSection(file);
  // A buffer shorter than the block is accepted from 52 bytes up: with a 100-byte block and size
  // 60, 60 bytes are copied and the result is TRUE.
  if (block.empty() || data == nullptr || size < sizeof(VS_FIXEDFILEINFO)) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
  }
  std::memcpy(data, block.data(), std::min<size_t>(size, block.size()));
  return TRUE;
}

// No size is passed, so block must hold at least a whole VS_FIXEDFILEINFO. *buffer points into
// block and lasts only as long as it does; on failure neither output is written.
BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length) {
  if (block == nullptr || subBlock == nullptr || buffer == nullptr) return FALSE;
  if (std::wcscmp(subBlock, L"\\") != 0) return FALSE;
  const auto* info = static_cast<const VS_FIXEDFILEINFO*>(block);
  if (info->dwSignature != VS_FFI_SIGNATURE) return FALSE;
  *buffer = const_cast<VS_FIXEDFILEINFO*>(info);
  if (length != nullptr) *length = sizeof(VS_FIXEDFILEINFO);
  return TRUE;
}
