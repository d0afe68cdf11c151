#include "ElfSection.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace {

class File {
 public:
  explicit File(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~File() {
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  uint64_t size() const {
    struct stat st{};
    return fstat(fd_, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  }
  // Reads exactly count bytes at offset, refusing ranges past the end of the file.
  bool ReadAt(uint64_t offset, void* out, uint64_t count) const {
    if (offset > size() || count > size() - offset) return false;
    auto* p = static_cast<char*>(out);
    while (count > 0) {
      ssize_t n = pread(fd_, p, count, static_cast<off_t>(offset));
      if (n <= 0) return false;
      p += n;
      offset += static_cast<uint64_t>(n);
      count -= static_cast<uint64_t>(n);
    }
    return true;
  }

 private:
  int fd_;
};

bool ValidHeader(const Elf64_Ehdr& h) {
  return memcmp(h.e_ident, ELFMAG, SELFMAG) == 0 && h.e_ident[EI_CLASS] == ELFCLASS64 &&
         h.e_ident[EI_DATA] == ELFDATA2LSB && h.e_shentsize == sizeof(Elf64_Shdr);
}

}  // namespace

ElfSection::Result ElfSection::Read(const std::string& path, const char* section, std::vector<BYTE>& bytes) {
  bytes.clear();
  File file(path);
  if (!file.ok()) return Result::Unreadable;
  Elf64_Ehdr header{};
  if (!file.ReadAt(0, &header, sizeof header) || !ValidHeader(header)) return Result::NotElf;
  Elf64_Shdr first{};
  if (header.e_shoff == 0) return Result::Missing;
  if (!file.ReadAt(header.e_shoff, &first, sizeof first)) return Result::NotElf;
  uint64_t count = header.e_shnum != 0 ? header.e_shnum : first.sh_size;
  uint64_t names = header.e_shstrndx != SHN_XINDEX ? header.e_shstrndx : first.sh_link;
  if (count > file.size() / sizeof(Elf64_Shdr) || names >= count) return Result::NotElf;
  std::vector<Elf64_Shdr> table(count);
  if (!file.ReadAt(header.e_shoff, table.data(), count * sizeof(Elf64_Shdr))) return Result::NotElf;
  const Elf64_Shdr& strings = table[names];
  std::vector<char> text(strings.sh_size + 1, '\0');
  if (!file.ReadAt(strings.sh_offset, text.data(), strings.sh_size)) return Result::NotElf;
  for (const Elf64_Shdr& s : table) {
    if (s.sh_name >= strings.sh_size || strcmp(text.data() + s.sh_name, section) != 0) continue;
    if (s.sh_type == SHT_NOBITS) return Result::Found;
    bytes.resize(s.sh_size);
    return file.ReadAt(s.sh_offset, bytes.data(), s.sh_size) ? Result::Found : Result::NotElf;
  }
  return Result::Missing;
}
