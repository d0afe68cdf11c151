@0xd3a1c7f06b2e4958;
# What a connection from another computer reaches: first only a login. The login's answer is the broker of
# the server's class objects, served to the logged-on account (as a NETWORK logon); a refused login gets an
# error and nothing else of this computer.

using Cxx = import "/capnp/c++.capnp";
$Cxx.namespace("cvwire");

using ComWire = import "ComWire.capnp";

interface Login {
  logon @0 (user :Data, domain :Data, password :Data) -> (hr :Int32, broker :ComWire.Broker);
  # user, domain and password as UTF-16 code units, little-endian; hr E_ACCESSDENIED for a refused login.
  openRegistry @1 (user :Data, domain :Data, password :Data) -> (hr :Int32, registry :RemoteRegistry);
  # The same login, for the registry: E_ACCESSDENIED also for an account that is not an administrator here.
  challenge @2 () -> (challenge :Data);
  # A fresh random challenge for a certificate login on this connection (it replaces any earlier one).
  logonWithCertificate @3 (certificate :Data, signature :Data) -> (hr :Int32, broker :ComWire.Broker);
  # certificate: DER; signature: of the challenge with the certificate's key (see ClientCertificate). The
  # challenge is used up whatever the answer; hr E_ACCESSDENIED for a certificate not mapped to a usable
  # account of this computer, a wrong signature, or no challenge asked.
  openRegistryWithCertificate @4 (certificate :Data, signature :Data) -> (hr :Int32, registry :RemoteRegistry);
  # The same certificate login, for the registry: E_ACCESSDENIED also for an account that is not an
  # administrator here.
  openServiceManager @5 (user :Data, domain :Data, password :Data) -> (hr :Int32, manager :RemoteServiceManager);
  # The same login, for the service manager: any account of this computer may log on; what it may do there is
  # what this computer's manager allows a local caller of that account.
  openServiceManagerWithCertificate @6 (certificate :Data, signature :Data)
      -> (hr :Int32, manager :RemoteServiceManager);
  # The same certificate login, for the service manager.
}

interface RemoteRegistry {
  # This computer's registry for an administrator of it who logged on (Login.openRegistry). A key is named by
  # its root (HKEY_LOCAL_MACHINE or HKEY_USERS, as the handle's value) and its path below the root; texts are
  # UTF-16 code units, little-endian. Every call runs as the logged-on account (a NETWORK logon); status is
  # the registry function's own result (ERROR_INVALID_PARAMETER for a damaged name, ERROR_INVALID_HANDLE for
  # another root).
  openKey @0 (root :UInt32, path :Data, create :Bool) -> (status :UInt32, disposition :UInt32);
  queryValue @1 (root :UInt32, path :Data, name :Data) -> (status :UInt32, type :UInt32, data :Data);
  setValue @2 (root :UInt32, path :Data, name :Data, type :UInt32, data :Data) -> (status :UInt32);
  deleteValue @3 (root :UInt32, path :Data, name :Data) -> (status :UInt32);
  enumKey @4 (root :UInt32, path :Data, index :UInt32) -> (status :UInt32, name :Data);
  enumValue @5 (root :UInt32, path :Data, index :UInt32)
      -> (status :UInt32, name :Data, type :UInt32, data :Data);
  deleteKey @6 (root :UInt32, path :Data, name :Data) -> (status :UInt32);
  # Deletes the subkey name of the key; one with subkeys stays (ERROR_ACCESS_DENIED), as RegDeleteKeyW.
}

interface RemoteServiceManager {
  # This computer's service manager for an account that logged on (Login.openServiceManager): each call is one
  # request of the manager's own protocol (its fields, UTF-8 texts and decimal numbers, the operation first),
  # answered by the manager for that account; the reply's fields start with the code. A request that is not one
  # of the client calls is answered ERROR_INVALID_FUNCTION.
  call @0 (request :List(Data)) -> (reply :List(Data));
}
