#include "HiveSet.h"

#include "Hive.h"
#include "KeyView.h"

#include <Base/Errors.h>
#include <Base/StateRoot.h>
#include <Registry/CurrentUser.h>
#include <Registry/Registry.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <sys/fsuid.h>
#include <filesystem>
#include <map>
#include <unistd.h>

namespace {

// Open hives by file path: a root reopened while its hives are still in use shares their connections.
std::mutex g_hivesMutex;
std::map<std::string, std::weak_ptr<Hive>> g_hives;

std::mutex g_currentMutex;
std::string g_currentEnv;
bool g_currentHadEnv = false;
std::shared_ptr<HiveSet> g_current;

std::atomic<CvThreadUserSidFunction> g_threadUserSid{nullptr};

// The name under HKEY_USERS of the hive new profiles start from.
constexpr const char* kDefaultUserSid = ".DEFAULT";

// The uid of a Unix user's SID text "S-1-22-1-<uid>".
std::optional<uid_t> UidOfSid(const std::string& sid) {
  static const std::string kPrefix = "S-1-22-1-";
  if (sid.rfind(kPrefix, 0) != 0 || sid.size() == kPrefix.size() || sid.size() > kPrefix.size() + 10) return std::nullopt;
  uint64_t uid = 0;
  for (char c : sid.substr(kPrefix.size())) {
    if (c < '0' || c > '9') return std::nullopt;
    uid = uid * 10 + static_cast<uint64_t>(c - '0');
  }
  if (uid > 0xFFFFFFFEu) return std::nullopt;
  return static_cast<uid_t>(uid);
}

// While it lives the calling thread's file calls run with the process's identity: a hive is shared by every
// thread of the process, so it is opened (and made) as the process, whichever user the thread impersonates.
class ProcessFileIdentity {
 public:
  ProcessFileIdentity() : previousUid_(setfsuid(geteuid())), previousGid_(setfsgid(getegid())) {}
  ~ProcessFileIdentity() {
    setfsgid(previousGid_);
    setfsuid(previousUid_);
  }
  ProcessFileIdentity(const ProcessFileIdentity&) = delete;
  ProcessFileIdentity& operator=(const ProcessFileIdentity&) = delete;

 private:
  const int previousUid_;
  const int previousGid_;
};

std::shared_ptr<KeyView> RootView(std::shared_ptr<Hive> hive) {
  auto view = std::make_shared<KeyView>();
  view->locs.push_back({std::move(hive), Hive::kRootId, {}});
  view->access = KEY_ALL_ACCESS;
  return view;
}

}  // namespace

HiveSet::HiveSet(std::string dir) : dir_(std::move(dir)) {}

std::shared_ptr<HiveSet> HiveSet::Current(LONG* status) {
  const char* env = std::getenv("CORVANA_ROOT");
  std::lock_guard lock(g_currentMutex);
  bool hasEnv = env != nullptr;
  if (!g_current || hasEnv != g_currentHadEnv || (env && g_currentEnv != env)) {
    std::string dir;
    if (LONG error = static_cast<LONG>(CvStateDir("registry", &dir)); error != ERROR_SUCCESS) {
      *status = error;
      return nullptr;
    }
    g_currentHadEnv = hasEnv;
    g_currentEnv = env ? env : "";
    std::error_code ec;
    std::filesystem::create_directories(dir + "/users", ec);
    g_current = std::make_shared<HiveSet>(dir);
  }
  *status = ERROR_SUCCESS;
  return g_current;
}

std::string HiveSet::ProcessUserSid() {
  uid_t uid = geteuid();
  return uid == 0 ? "S-1-5-18" : "S-1-22-1-" + std::to_string(uid);
}

std::string HiveSet::ThreadUserSid() {
  std::string sid;
  const CvThreadUserSidFunction function = g_threadUserSid.load();
  if (function && function(&sid) && !sid.empty()) return sid;
  return ProcessUserSid();
}

LONG HiveSet::OpenHive(const std::string& path, bool machine, std::shared_ptr<Hive>* out) {
  std::lock_guard lock(g_hivesMutex);
  if (auto it = g_hives.find(path); it != g_hives.end()) {
    if ((*out = it->second.lock())) return ERROR_SUCCESS;
  }
  LONG status = ERROR_SUCCESS;
  *out = Hive::Open(path, machine, &status);
  if (*out) g_hives[path] = *out;
  return status;
}

LONG HiveSet::Machine(std::shared_ptr<Hive>* out) {
  std::lock_guard lock(mutex_);
  if (!machine_) {
    const std::string path = dir_ + "/machine.db";
    const bool existed = access(path.c_str(), F_OK) == 0;
    if (LONG status = OpenHive(path, true, &machine_); status != ERROR_SUCCESS) return status;
    if (!existed) {
      // A fresh machine also has the default user's hive (HKEY_USERS\.DEFAULT).
      std::shared_ptr<Hive> defaultUser;
      if (LONG status = OpenHive(dir_ + "/users/" + kDefaultUserSid + ".db", false, &defaultUser);
          status != ERROR_SUCCESS) {
        return status;
      }
    }
  }
  *out = machine_;
  return ERROR_SUCCESS;
}

LONG HiveSet::User(const std::string& sid, std::shared_ptr<Hive>* out) {
  std::string processSid = ProcessUserSid();
  bool own = sid == processSid;
  const bool threadUsers = !own && sid == ThreadUserSid();
  std::lock_guard lock(mutex_);
  if (userSid_ != processSid) {  // the process changed its user: HKEY_CURRENT_USER follows
    user_.reset();
    userView_.reset();
    userSid_ = processSid;
  }
  if (own && user_) {
    *out = user_;
    return ERROR_SUCCESS;
  }
  std::string path = dir_ + "/users/" + sid + ".db";
  if (threadUsers) return OpenOtherUsersHive(sid, path, out);
  if (!own && access(path.c_str(), F_OK) != 0) return ERROR_FILE_NOT_FOUND;
  LONG status = OpenHive(path, false, out);
  if (status == ERROR_SUCCESS && own) user_ = *out;
  return status;
}

// The hive of the user the calling thread impersonates, made when missing; one a root process makes goes to
// its user.
LONG HiveSet::OpenOtherUsersHive(const std::string& sid, const std::string& path, std::shared_ptr<Hive>* out) {
  ProcessFileIdentity asProcess;
  const bool existed = access(path.c_str(), F_OK) == 0;
  LONG status = OpenHive(path, false, out);
  const std::optional<uid_t> uid = UidOfSid(sid);
  if (status == ERROR_SUCCESS && !existed && geteuid() == 0 && uid) {
    for (const char* suffix : {"", "-wal", "-shm"}) {
      const std::string file = path + suffix;
      if (chown(file.c_str(), *uid, static_cast<gid_t>(-1)) != 0 && !suffix[0]) return ERROR_ACCESS_DENIED;
    }
  }
  return status;
}

std::vector<std::string> HiveSet::UserSids() const {
  std::vector<std::string> sids;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir_ + "/users", ec)) {
    if (entry.path().extension() == ".db") sids.push_back(entry.path().stem().string());
  }
  return sids;
}

LONG HiveSet::Predefined(int index, std::shared_ptr<const KeyView>* out) {
  std::shared_ptr<Hive> hive;
  LONG status = ERROR_SUCCESS;
  switch (index) {
    case 0:
      return ClassesView(out);
    case 1:
      status = User(ThreadUserSid(), &hive);
      break;
    case 2:
      status = Machine(&hive);
      break;
    case 3: {
      auto view = std::make_shared<KeyView>();
      view->usersRoot = true;
      view->access = KEY_READ;
      view->set = Current(&status);
      *out = view;
      return status;
    }
    default:
      return ERROR_INVALID_HANDLE;
  }
  if (status != ERROR_SUCCESS) return status;
  std::lock_guard lock(mutex_);
  auto& cached = index == 1 ? userView_ : machineView_;
  if (!cached || cached->locs[0].hive != hive) {
    auto view = RootView(hive);
    if (hive->readOnly()) view->access = KEY_READ;
    cached = view;
  }
  *out = cached;
  return ERROR_SUCCESS;
}

// HKEY_CLASSES_ROOT: HKCU\Software\Classes read first, HKLM\Software\Classes written. Made per call, since either
// side may appear or vanish between calls. An account that has no hive and may not make one under the root (the
// users' folder is the root owner's) sees the machine's classes alone: it still reaches the registered servers.
LONG HiveSet::ClassesView(std::shared_ptr<const KeyView>* out) {
  std::shared_ptr<Hive> user, machine;
  LONG status = ClassesHives(&user, &machine);
  if (status != ERROR_SUCCESS) return status;
  auto view = std::make_shared<KeyView>();
  view->classes = true;
  view->access = KEY_ALL_ACCESS;
  for (auto& hive : {user, machine}) {
    if (!hive) continue;
    KeyLocation loc{hive, 0, {u"Software", u"Classes"}};
    std::lock_guard lock(hive->mutex());
    Hive::Transaction txn(*hive, false);
    int64_t id = Hive::kRootId;
    status = hive->FindChild(id, loc.path[0], &id);
    if (status == ERROR_SUCCESS) status = hive->FindChild(id, loc.path[1], &id);
    if (status == ERROR_SUCCESS) loc.id = id;
    else if (status != ERROR_FILE_NOT_FOUND) return status;
    view->locs.push_back(std::move(loc));
  }
  view->writeAt = view->locs.size() - 1;
  *out = view;
  return ERROR_SUCCESS;
}

LONG HiveSet::ClassesHives(std::shared_ptr<Hive>* user, std::shared_ptr<Hive>* machine) {
  LONG status = User(ThreadUserSid(), user);
  if (status == ERROR_ACCESS_DENIED) {
    user->reset();
    status = ERROR_SUCCESS;
  }
  return status == ERROR_SUCCESS ? Machine(machine) : status;
}

LONG HiveSet::PredefinedHives(int index, std::vector<std::shared_ptr<Hive>>* hives) {
  std::shared_ptr<Hive> user, machine;
  LONG status = ERROR_INVALID_HANDLE;
  if (index == 0) status = ClassesHives(&user, &machine);
  if (index == 1) status = User(ThreadUserSid(), &user);
  if (index == 2) status = Machine(&machine);
  if (status != ERROR_SUCCESS) return status;
  for (auto* hive : {&user, &machine}) {
    if (*hive) hives->push_back(std::move(*hive));
  }
  return ERROR_SUCCESS;
}

void CvSetThreadUserSidFunction(CvThreadUserSidFunction function) { g_threadUserSid.store(function); }
