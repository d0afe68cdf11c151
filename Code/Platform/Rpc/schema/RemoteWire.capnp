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
}
