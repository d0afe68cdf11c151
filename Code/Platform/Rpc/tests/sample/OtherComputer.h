// A second computer on this machine for the tests and the benchmark: its own state root (registry, an account
// file with alice, a locked carol, dave of its administrators, and its certificate) whose sample server listens
// with TLS on 127.0.0.2, and an entry for it ("VaultB", its address and pinned certificate) in the table of
// computers of the state root that was current when it was made (which is current again afterwards).
#pragma once

#include "SampleIds.h"

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <ComRuntime/Activation.h>
#include <Com/StdInterfaces.h>
#include <Com/OleAuto.h>
#include <Registry/Registry.h>
#include <TestSupport/TestAccountIds.h>
#include <TestSupport/TestComputer.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace sample {

inline constexpr char16_t kOtherName[] = u"VaultB";
inline constexpr char kOtherPassword[] = "wonder land";

inline bool SetMachineNumber(const std::u16string& subKey, const char16_t* name, DWORD value) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return false;
  }
  const bool set =
      RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) == ERROR_SUCCESS;
  RegCloseKey(key);
  return set;
}

// COSERVERINFO's identity of a user of the other computer.
struct AuthIdentity {
  std::u16string user, domain, password;
  COAUTHIDENTITY data{};
  COAUTHINFO info{};
  AuthIdentity(std::u16string u, std::u16string d, std::u16string p)
      : user(std::move(u)), domain(std::move(d)), password(std::move(p)) {
    data.User = reinterpret_cast<USHORT*>(user.data());
    data.UserLength = static_cast<ULONG>(user.size());
    data.Domain = reinterpret_cast<USHORT*>(domain.data());
    data.DomainLength = static_cast<ULONG>(domain.size());
    data.Password = reinterpret_cast<USHORT*>(password.data());
    data.PasswordLength = static_cast<ULONG>(password.size());
    data.Flags = SEC_WINNT_AUTH_IDENTITY_UNICODE;
    info.pAuthIdentityData = &data;
  }
};

class OtherComputer {
 public:
  struct Options {
    bool overUnixSocket = false;  // it listens on a Unix socket in its root instead (no TLS)
    unsigned long fileLimit = 0;  // its server's file limit, when not 0
    std::vector<std::pair<std::u16string, DWORD>> rpcNumbers;  // HKLM\SOFTWARE\Corvana\Rpc settings
    bool openToEveryAccount = false;  // its server opens its calls to every local account (-open)
  };

  explicit OtherComputer(bool overUnixSocket = false) : OtherComputer(Options{overUnixSocket, 0, {}}) {}
  explicit OtherComputer(Options options)
      : client_(std::getenv("CORVANA_ROOT") ? std::getenv("CORVANA_ROOT") : ""),
        overUnixSocket_(options.overUnixSocket),
        options_(std::move(options)) {
    ok_ = !client_.empty() && Configure() && Start() && Enter();
    if (!client_.empty()) setenv("CORVANA_ROOT", client_.c_str(), 1);
  }
  ~OtherComputer() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  OtherComputer(const OtherComputer&) = delete;
  OtherComputer& operator=(const OtherComputer&) = delete;

  bool ok() const { return ok_; }
  pid_t pid() const { return pid_; }
  const std::string& address() const { return address_; }
  const std::string& root() const { return root_.path(); }
  std::string certificate() const { return root_.path() + "/rpc/server.crt"; }
  // Its accounts as Configure first writes them: alice {0}, a locked carol {2}, dave {3} in sudo (an administrator),
  // each with kOtherPassword.
  static std::string Accounts() {
    const std::string hash = CvTestPasswordHash(kOtherPassword);
    return CvWithTestAccountIds("user:alice:{0}:{0}:Alice:" + hash + "\nuser:carol:{2}:100:Carol:!" + hash +
                                "\nuser:dave:{3}:{3}:Dave:" + hash +
                                "\ngroup:alice:{0}:\ngroup:dave:{3}:\ngroup:users:100:alice,carol\ngroup:sudo:27:dave\n");
  }
  // Replaces its accounts by text, as an administrator's tool does (a new file renamed over the old), while it runs.
  bool ReplaceAccounts(const std::string& text) {
    const std::string path = root_.path() + "/accounts";
    std::ofstream(path + ".new") << text;
    return std::rename((path + ".new").c_str(), path.c_str()) == 0;
  }
  // Sets a text of its registry (HKLM), while it runs.
  bool SetString(const std::u16string& subKey, const char16_t* name, const std::string& value) {
    setenv("CORVANA_ROOT", root_.path().c_str(), 1);
    const bool set = CvSetMachineString(subKey, name, value);
    setenv("CORVANA_ROOT", client_.c_str(), 1);
    return set;
  }

 private:
  // Its registry and accounts, written while CORVANA_ROOT names its root (its server inherits that root).
  bool Configure() {
    setenv("CORVANA_ROOT", root_.path().c_str(), 1);
    // The accounts' own IDs are chosen at run time (TestSupport/TestAccountIds.h).
    std::ofstream(root_.path() + "/accounts") << Accounts();
    for (const auto& [name, value] : options_.rpcNumbers) {
      if (!SetMachineNumber(u"SOFTWARE\\Corvana\\Rpc", name.c_str(), value)) return false;
    }
    return CvSetMachineString(u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName", u"ComputerName",
                              "VaultB") &&
           CvSetMachineString(u"SOFTWARE\\Corvana\\Rpc", u"Listen",
                              overUnixSocket_ ? root_.path() + "/vaultb.sock" : "127.0.0.2:0");
  }

  bool Start() {
    pid_ = fork();
    if (pid_ == 0) {
      const rlimit files{options_.fileLimit, options_.fileLimit};
      if (options_.fileLimit != 0 && setrlimit(RLIMIT_NOFILE, &files) != 0) _exit(126);
      execl(CV_RPC_SAMPLE_SERVER, CV_RPC_SAMPLE_SERVER, "-Embedding", options_.openToEveryAccount ? "-open" : nullptr,
            static_cast<char*>(nullptr));
      _exit(127);
    }
    const std::string endpointFile = root_.path() + "/run/com/remote.endpoint";
    for (int i = 0; pid_ > 0 && i < 3000 && address_.empty(); ++i) {  // a generous bound, not a measure
      std::ifstream(endpointFile) >> address_;
      if (address_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return !address_.empty();
  }

  // This computer's name and its entry for the other one, back in the first root.
  bool Enter() {
    setenv("CORVANA_ROOT", client_.c_str(), 1);
    const std::u16string entry = u"SOFTWARE\\Corvana\\Computers\\" + std::u16string(kOtherName);
    return CvSetMachineString(u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName", u"ComputerName",
                              "ClientA") &&
           CvSetMachineString(entry, u"Endpoint", address_) &&
           CvSetMachineString(entry, u"Certificate", certificate());
  }

  std::string client_;
  bool overUnixSocket_;
  Options options_;
  CvTempStateRoot root_;
  pid_t pid_ = -1;
  std::string address_;
  bool ok_ = false;
};

}  // namespace sample
