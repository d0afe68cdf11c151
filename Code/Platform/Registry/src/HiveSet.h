// The hives of one state root: the machine hive and the users' hives, opened on first use. HiveSet::Current()
// reads $CORVANA_ROOT on each call, so a process (or a test) that switches roots gets the other root's hives;
// open hives are shared by file path, and live as long as a set or a handle uses them.
#pragma once

#include <Base/Types.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class Hive;
class KeyView;

class HiveSet {
 public:
  explicit HiveSet(std::string dir);

  // The set of the current state root. Null with *status on failure.
  static std::shared_ptr<HiveSet> Current(LONG* status);
  // The SID whose hive is HKEY_CURRENT_USER: S-1-22-1-<euid>, S-1-5-18 for root.
  static std::string ProcessUserSid();
  // The SID whose hive is HKEY_CURRENT_USER for the calling thread: its impersonated user's (CurrentUser.h), else
  // the process user's.
  static std::string ThreadUserSid();

  LONG Machine(std::shared_ptr<Hive>* out);
  // A user's hive; a hive other than the calling thread's user's must exist already (else ERROR_FILE_NOT_FOUND).
  LONG User(const std::string& sid, std::shared_ptr<Hive>* out);
  // The SIDs that have a hive under this root.
  std::vector<std::string> UserSids() const;

  // The views of the predefined keys under this root (index: low bits of HKEY_CLASSES_ROOT..HKEY_USERS).
  LONG Predefined(int index, std::shared_ptr<const KeyView>* out);
  // The hives predefined key `index` reads from for the calling thread, in reading order: HKEY_CLASSES_ROOT the
  // thread user's (when the account may have one) and the machine's, HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE
  // their own. ERROR_INVALID_HANDLE for HKEY_USERS and anything else.
  LONG PredefinedHives(int index, std::vector<std::shared_ptr<Hive>>* hives);

 private:
  LONG OpenHive(const std::string& path, bool machine, std::shared_ptr<Hive>* out);
  LONG OpenOtherUsersHive(const std::string& sid, const std::string& path, std::shared_ptr<Hive>* out);
  LONG ClassesView(std::shared_ptr<const KeyView>* out);
  // The two hives HKEY_CLASSES_ROOT reads; *user stays null for an account that has no hive and may not make one.
  LONG ClassesHives(std::shared_ptr<Hive>* user, std::shared_ptr<Hive>* machine);

  std::string dir_;
  std::mutex mutex_;  // guards the members below
  std::shared_ptr<Hive> machine_;
  std::shared_ptr<Hive> user_;  // the hive of userSid_, the process user
  std::string userSid_;
  std::shared_ptr<const KeyView> machineView_, userView_, usersView_;
};
