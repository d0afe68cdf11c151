// The keys of data protection: keys/machine.key for the machine scope, keys/users/<SID>.key for a user, under the
// state root. A missing key is made on first protection (32 random bytes, mode 0600) so that concurrent first users
// all end up with the same one; "<key>.issued" beside it records that it was made, so a key that existed is never
// made again (that would leave every secret protected with it unreadable). The bytes are wiped when the object goes.
//
// The user scope is the calling thread's identity: the user it impersonates, else the process user. A key file is
// used only when it is a regular file owned by root (machine scope) or by that user (user scope: the token's Unix
// uid) that neither group nor others may read or write; only root makes the machine key, and a user's key made by
// a root process impersonating the user is given to the user. The files are read and made with the process's file
// identity, not the impersonated account's. Each refusal writes one line naming the file and the reason to stderr.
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

  // Protection may make a missing key; reading protected data never does (the data proves a key existed).
  enum class Use { kProtect, kUnprotect };

  // ERROR_SUCCESS; ERROR_FILE_NOT_FOUND when the key is missing and may not be made (see Use, and a key that was
  // issued before); ERROR_ACCESS_DENIED when the key is refused (owner, mode, size), cannot be read or made, or is
  // the machine's and missing in a process not run by root; the state root's error.
  DWORD Load(bool machineScope, Use use);
  const uint8_t* data() const { return bytes_; }

  // The key file of a scope into *path: the machine's, or the calling thread's user's (S-1-5-18 for SYSTEM).
  // ERROR_SUCCESS or the state root's error.
  static DWORD PathFor(bool machineScope, std::string* path);

 private:
  uint8_t bytes_[kSize] = {};
};

}  // namespace cvsec
