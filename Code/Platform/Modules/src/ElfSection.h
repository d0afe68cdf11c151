// Reads one section of an ELF file from disk without loading it: how data-only module loads and version
// queries see a module's resources while running none of its code.
#pragma once

#include <Base/Types.h>

#include <string>
#include <vector>

class ElfSection {
 public:
  enum class Result { Found, Missing, NotElf, Unreadable };
  // Fills bytes with the named section's contents. Missing: a valid ELF object without that section;
  // NotElf: not a 64-bit little-endian ELF object or inconsistent headers; Unreadable: the file cannot be
  // opened or read. Every offset and size read from the file is checked against the file's size.
  static Result Read(const std::string& path, const char* section, std::vector<BYTE>& bytes);
};
