// Vault servers as real processes for the connection tests: this computer's server on the test's state root, and a
// second computer "VaultB" on a state root of its own (its accounts, certificate and registry) listening with TLS
// on 127.0.0.2, which this computer's table of computers names with its address and pinned certificate.
#pragma once

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Modules/Modules.h>
#include <Base/LocalMemory.h>
#include <Registry/Registry.h>
#include <Security/DataProtection.h>
#include <TestSupport/LoggedProcess.h>
#include <TestSupport/ModuleRegistration.h>
#include <TestSupport/TestAccountIds.h>
#include <TestSupport/TestComputer.h>

#include <KsTools/KsToolsUtilities.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace kstools_test {

// Runs program with arguments to its end; its exit status.
inline int RunCommand(const char* program, std::vector<std::string> arguments) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv{const_cast<char*>(program)};
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program, argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Names this computer: NetBIOS name netbios, DNS host name host in domain.
inline bool NameThisComputer(const std::string& netbios, const std::string& host, const std::string& domain) {
  const std::u16string tcpip = u"SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";
  return CvSetMachineString(u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName", u"ComputerName",
                            netbios) &&
         CvSetMachineString(tcpip, u"Hostname", host) && CvSetMachineString(tcpip, u"Domain", domain);
}

// The object layer, the engine and the user database registered on the current state root, and the vault server.
inline bool RegisterVaultServer() {
  return CvRegisterModule(KSTOOLS_ENGINE_MODULE) && CvRegisterModule(KSTOOLS_OBJSRV_MODULE) &&
         CvRegisterModule(KSTOOLS_USERDB_MODULE) && RunCommand(KSTOOLS_VAULTSVC_PROGRAM, {"-RegServer"}) == 0;
}

// The vault server in the foreground with the data store "Main" under folder, until destruction.
class VaultServerProcess : public CvLoggedProcess {
 public:
  explicit VaultServerProcess(const std::string& folder)
      : CvLoggedProcess(KSTOOLS_VAULTSVC_PROGRAM,
                        {"-foreground", "-apartments", "2", "-datastore", "Main", "-datafolder", folder}),
        started_(ReadLinesUntil("has started")) {}
  bool Started() const { return started_; }

 private:
  bool started_ = false;
};

// Stores credentials for computer as the calling user's (the password protected for that user), where the remote
// calls look for them.
inline bool StoreCredentials(const std::u16string& computer, const std::u16string& user,
                             const std::u16string& password) {
  std::u16string clearText = password;
  DATA_BLOB clear{static_cast<DWORD>(clearText.size() * sizeof(char16_t)), reinterpret_cast<BYTE*>(clearText.data())};
  DATA_BLOB blob{};
  if (!CryptProtectData(&clear, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &blob)) return false;
  HKEY key = nullptr;
  bool stored = RegCreateKeyExW(HKEY_CURRENT_USER, (u"SOFTWARE\\Corvana\\Computers\\" + computer).c_str(), 0, nullptr,
                                0, KEY_ALL_ACCESS, nullptr, &key, nullptr) == ERROR_SUCCESS;
  if (stored) {
    stored = RegSetValueExW(key, u"User", 0, REG_SZ, reinterpret_cast<const BYTE*>(user.c_str()),
                            static_cast<DWORD>((user.size() + 1) * 2)) == ERROR_SUCCESS &&
             RegSetValueExW(key, u"Domain", 0, REG_SZ, reinterpret_cast<const BYTE*>(computer.c_str()),
                            static_cast<DWORD>((computer.size() + 1) * 2)) == ERROR_SUCCESS &&
             RegSetValueExW(key, u"Password", 0, REG_BINARY, blob.pbData, blob.cbData) == ERROR_SUCCESS;
    RegCloseKey(key);
  }
  LocalFree(blob.pbData);
  return stored;
}

// The computer "VaultB" with the accounts alice and dave, one of its administrators (both with password `password`),
// and its vault server; the client's state
// root (client) names it in its table of computers. The current state root is the client's afterwards.
class OtherComputer {
 public:
  OtherComputer(const std::string& client, const std::string& password) {
    setenv("CORVANA_ROOT", root_.path().c_str(), 1);
    ok_ = Configure(password) && Start();
    setenv("CORVANA_ROOT", client.c_str(), 1);
    ok_ = ok_ && Enter();
  }
  bool ok() const { return ok_; }
  std::string Log() const { return server_ ? server_->Log() : std::string(); }
  // Runs change on this computer's own state (its registry); the client's state root is current again afterwards.
  template <class Change>
  bool OnThisComputer(Change change) {
    std::string client = std::getenv("CORVANA_ROOT") ? std::getenv("CORVANA_ROOT") : "";
    setenv("CORVANA_ROOT", root_.path().c_str(), 1);
    const bool done = change();
    setenv("CORVANA_ROOT", client.c_str(), 1);
    return done;
  }

  // Adds an ordinary account of this computer (none of its administrators): name with password and a group of its
  // own, under the test account ID {4}, so one such account a computer.
  bool AddOrdinaryAccount(const std::string& name, const std::string& fullName, const std::string& password) {
    std::ofstream accounts(root_.path() + "/accounts", std::ios::app);
    accounts << "user:" << name << CvWithTestAccountIds(":{4}:{4}:") << fullName << ":"
             << CvTestPasswordHash(password) << "\ngroup:" << name << CvWithTestAccountIds(":{4}:\n");
    return static_cast<bool>(accounts.flush());
  }

  // Names account the manager of this computer's vault server, as its administrator configures it there.
  bool NameServerManager(const std::u16string& account) {
    return OnThisComputer([&] {
      HKEY key = nullptr;
      if (FAILED(KsToolsOpenProductKey(nullptr, FALSE, u"OML\\KSServerManagerAccount", &key))) return false;
      const bool set = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(account.c_str()),
                                      static_cast<DWORD>((account.size() + 1) * sizeof(char16_t))) == ERROR_SUCCESS;
      RegCloseKey(key);
      return set;
    });
  }

 private:
  bool Configure(const std::string& password) {
    // IDs no account of the machine holds, so neither test account is ever taken for a real one.
    std::ofstream(root_.path() + "/accounts")
        << CvWithTestAccountIds("user:alice:{0}:{0}:Alice:") << CvTestPasswordHash(password)
        << CvWithTestAccountIds("\nuser:dave:{1}:{1}:Dave:") << CvTestPasswordHash(password)
        << CvWithTestAccountIds("\ngroup:alice:{0}:\ngroup:dave:{1}:\ngroup:users:{2}:alice\ngroup:sudo:{3}:dave\n");
    return NameThisComputer("VaultB", "vaultb", "example.test") &&
           CvSetMachineString(u"SOFTWARE\\Corvana\\Rpc", u"Listen", "127.0.0.2:0") && RegisterVaultServer();
  }
  bool Start() {
    server_ = std::make_unique<VaultServerProcess>(root_.path() + "/Main");
    if (!server_->Started()) return false;
    std::ifstream(root_.path() + "/run/com/remote.endpoint") >> address_;
    return !address_.empty();
  }
  bool Enter() {
    const std::u16string entry = u"SOFTWARE\\Corvana\\Computers\\VaultB";
    return CvSetMachineString(entry, u"Endpoint", address_) &&
           CvSetMachineString(entry, u"Certificate", root_.path() + "/rpc/server.crt");
  }

  CvTempStateRoot root_;
  std::unique_ptr<VaultServerProcess> server_;
  std::string address_;
  bool ok_ = false;
};

}  // namespace kstools_test
