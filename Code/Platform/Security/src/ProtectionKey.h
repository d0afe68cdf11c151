// The keys of data protection: keys/machine.key for the machine scope, keys/users/<SID>.key for a user, under the
// state root. A missing key is made on first use (32 random bytes, mode 0600) so that concurrent first users all
// end up with the same one. The bytes are wiped when the object goes.
#pragma once

#include <Base/Types.h>

#include <cstdint>
#include <string>

namespace cvsec {

class ProtectionKey {
 public:
  static constexpr size_t kSize = 32;

  ProtectionKey() = default;
  ~ProtectionKey();
  ProtectionKey(const ProtectionKey&) = delete;
  ProtectionKey& operator=(const ProtectionKey&) = delete;

  // ERROR_SUCCESS, or ERROR_ACCESS_DENIED when the key cannot be read or made (or has the wrong size).
  DWORD Load(bool machineScope);
  const uint8_t* data() const { return bytes_; }

  // The key file of a scope: the machine's, or the process user's (S-1-5-18 for uid 0).
  static std::string PathFor(bool machineScope);

 private:
  uint8_t bytes_[kSize] = {};
};

}  // namespace cvsec
