// Another computer of the tests: "VaultB", a vault server on a second state root (its own registry, accounts and
// certificate) with the object layer, the engine and the user database registered, serving the data store "Main"
// in the foreground and listening with TLS on 127.0.0.2. This computer's table of computers names it with its
// address and pinned certificate, and a client of this computer reaches it by logging on as one of its accounts.
#pragma once

#include "CKSLocalServer.h"
#include "KsProductRoot.h"
#include "VaultServerProcess.h"

#include <objsrv/KsomServer.h>

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <ComRuntime/Activation.h>
#include <Com/BStr.h>
#include <Registry/Registry.h>
#include <TestSupport/TestComputer.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

class RemoteVaultComputer {
 public:
  // accounts: the lines of its account file (as written to it). client: this computer's state root.
  RemoteVaultComputer(const std::string& client, const std::string& accounts) : client_(client) {
    setenv("CORVANA_ROOT", root_.path().c_str(), 1);
    ok_ = Configure(accounts) && Start();
    setenv("CORVANA_ROOT", client_.c_str(), 1);
    ok_ = ok_ && Enter();
  }
  bool ok() const { return ok_; }
  std::string Log() const { return server_ ? server_->Log() : std::string(); }
  // A data store name made through server (a client's KSLocalServer on this computer, logged on as manager) in
  // this computer's state root; the server registers the document model's schema in it.
  bool MakeModelDataStore(DKSServer* server, const char16_t* name, const std::string& manager) {
    setenv("CORVANA_ROOT", root_.path().c_str(), 1);
    const bool managed =
        CvSetMachineString(std::u16string(KsReadProductRoot()) + u"\\OML\\KSServerManagerAccount", nullptr, manager);
    setenv("CORVANA_ROOT", client_.c_str(), 1);
    const std::string folder = root_.path() + "/" + WideToUtf8(name);
    return managed && SUCCEEDED(server->CreateDataStore(BStr(name).Get(), BStr(Utf8ToWide(folder + "/streams")).Get(),
                                                        BStr(Utf8ToWide(folder + "/data")).Get(), BStr(u"").Get()));
  }

  // Class cls on this computer for user with password (no identity when user is null), as interface iid.
  static HRESULT Activate(REFCLSID cls, REFIID iid, const char16_t* user, const std::u16string& password,
                          void** out) {
    std::u16string name = u"\\\\VAULTB";
    std::u16string account = user ? user : u"";
    std::u16string domain = u"VaultB";
    std::u16string secret = password;
    COAUTHIDENTITY identity{};
    identity.User = reinterpret_cast<USHORT*>(account.data());
    identity.UserLength = static_cast<ULONG>(account.size());
    identity.Domain = reinterpret_cast<USHORT*>(domain.data());
    identity.DomainLength = static_cast<ULONG>(domain.size());
    identity.Password = reinterpret_cast<USHORT*>(secret.data());
    identity.PasswordLength = static_cast<ULONG>(secret.size());
    identity.Flags = SEC_WINNT_AUTH_IDENTITY_UNICODE;
    COAUTHINFO info{};
    info.pAuthIdentityData = &identity;
    COSERVERINFO computer{0, name.data(), user ? &info : nullptr, 0};
    MULTI_QI query{&iid, nullptr, S_OK};
    const HRESULT hr = CoCreateInstanceEx(cls, nullptr, CLSCTX_REMOTE_SERVER, &computer, 1, &query);
    *out = query.pItf;
    return hr;
  }

 private:
  bool Configure(const std::string& accounts) {
    std::ofstream(root_.path() + "/accounts") << accounts;
    return CvSetMachineString(u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName", u"ComputerName",
                              "VaultB") &&
           CvSetMachineString(u"SOFTWARE\\Corvana\\Rpc", u"Listen", "127.0.0.2:0") &&
           RunCommand(VAULTSVC_REGISTRAR, {VAULTSVC_ENGINE_MODULE, VAULTSVC_OBJSRV_MODULE, VAULTSVC_USERDB_MODULE,
                                           VAULTSVC_SCRIPT_MODULE}) ==
               0 &&
           RunProgram({"-RegServer"}) == 0;
  }

  bool Start() {
    server_ = std::make_unique<VaultServerProcess>("Main", root_.path() + "/Main");
    if (!server_->Started()) return false;
    // The address it listens on is written once its first class object is published (before its start line).
    std::ifstream(root_.path() + "/run/com/remote.endpoint") >> address_;
    return !address_.empty();
  }

  bool Enter() {
    const std::u16string entry = u"SOFTWARE\\Corvana\\Computers\\VaultB";
    return CvSetMachineString(u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName", u"ComputerName",
                              "ClientA") &&
           CvSetMachineString(entry, u"Endpoint", address_) &&
           CvSetMachineString(entry, u"Certificate", root_.path() + "/rpc/server.crt");
  }

  std::string client_;
  CvTempStateRoot root_;
  std::unique_ptr<VaultServerProcess> server_;
  std::string address_;
  bool ok_ = false;
};
