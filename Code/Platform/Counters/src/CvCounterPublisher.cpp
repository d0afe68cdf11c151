#include <Counters/CounterPublisher.h>

#include "CounterFile.h"

#include <Base/Errors.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

struct CvCounterPublisher::Mapping {
  std::string path;
  counters::Header* header = nullptr;
  counters::Slot* slots = nullptr;
  size_t size = 0;
};

namespace {

bool ValidName(const std::u16string& name, bool mayBeEmpty) {
  if (name.empty()) return mayBeEmpty;
  return name.find_first_of(u"\\()/") == std::u16string::npos;
}

void CopyName(char16_t* to, const std::u16string& name) {
  const size_t length = std::min(name.size(), counters::kNameChars - 1);
  std::memcpy(to, name.data(), length * sizeof(char16_t));
  to[length] = u'\0';
}

std::atomic<unsigned> gSequence{0};

}  // namespace

DWORD CvCounterPublisher::Create(const std::u16string& object, const std::u16string& instance,
                                 const std::vector<std::u16string>& counterNames,
                                 std::unique_ptr<CvCounterPublisher>* publisher) {
  if (!ValidName(object, false) || !ValidName(instance, true)) return ERROR_INVALID_PARAMETER;
  for (const auto& name : counterNames) {
    if (!ValidName(name, false)) return ERROR_INVALID_PARAMETER;
  }
  std::string dir;
  if (DWORD error = counters::Folder(&dir)) return error;
  const size_t count = std::min(counterNames.size(), counters::kMaxCounters);
  auto mapping = std::make_unique<Mapping>();
  mapping->path = dir + "/" + std::to_string(getpid()) + "-" + std::to_string(gSequence++) + ".cnt";
  mapping->size = counters::FileSize(count);
  const int fd = open(mapping->path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return ERROR_ACCESS_DENIED;
  // The file's blocks are allocated before it is mapped: a sparse file on a full file system would fault
  // (SIGBUS) at the first store through the mapping instead of failing here.
  const int allocated = posix_fallocate(fd, 0, static_cast<off_t>(mapping->size));
  void* map = MAP_FAILED;
  if (allocated == 0) map = mmap(nullptr, mapping->size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (map == MAP_FAILED) {
    unlink(mapping->path.c_str());
    if (allocated == ENOSPC || allocated == EDQUOT) return ERROR_DISK_FULL;
    return allocated != 0 ? ERROR_WRITE_FAULT : ERROR_NOT_ENOUGH_MEMORY;
  }
  mapping->header = static_cast<counters::Header*>(map);
  mapping->slots = reinterpret_cast<counters::Slot*>(mapping->header + 1);
  mapping->header->count = static_cast<uint32_t>(count);
  mapping->header->pid = getpid();
  CopyName(mapping->header->object, object);
  CopyName(mapping->header->instance, instance);
  for (size_t i = 0; i < count; ++i) CopyName(mapping->slots[i].name, counterNames[i]);
  __atomic_store_n(&mapping->header->magic, counters::kMagic, __ATOMIC_RELEASE);
  publisher->reset(new CvCounterPublisher);
  (*publisher)->mapping_ = std::move(mapping);
  return ERROR_SUCCESS;
}

CvCounterPublisher::~CvCounterPublisher() {
  if (!mapping_) return;
  unlink(mapping_->path.c_str());
  munmap(mapping_->header, mapping_->size);
}

void CvCounterPublisher::Set(size_t index, LONGLONG value) {
  if (index < mapping_->header->count) __atomic_store_n(&mapping_->slots[index].value, value, __ATOMIC_RELAXED);
}

void CvCounterPublisher::Add(size_t index, LONGLONG delta) {
  if (index < mapping_->header->count) __atomic_fetch_add(&mapping_->slots[index].value, delta, __ATOMIC_RELAXED);
}

LONGLONG CvCounterPublisher::Get(size_t index) const {
  return index < mapping_->header->count ? __atomic_load_n(&mapping_->slots[index].value, __ATOMIC_RELAXED) : 0;
}
