// Repeated failed logins over the remote endpoint, counted per peer (its address) and per account: a password
// guesser is slowed and then refused for a while, and the event log says so. Failures count while they follow
// each other within the failure window; from "LogonFailuresBeforeDelay" on, each login of that peer or account
// is answered only after "LogonFailureDelay"; from "LogonFailuresBeforeRefusal" on it is refused unchecked until a
// window has passed since the last failure. Settings: HKLM\SOFTWARE\Corvana\Rpc, REG_DWORD, read once (5, 2000
// ms, 20, "LogonFailureWindow" 900 s). I/O thread only.
#pragma once

#include <kj/time.h>

#include <string>

class LogonThrottle {
 public:
  struct Verdict {
    bool refuse = false;
    kj::Duration delay = 0 * kj::SECONDS;
  };
  // What a login of account from peer meets before its password is checked.
  static Verdict Before(const std::string& peer, const std::u16string& account);
  // A password was refused; crossing a threshold writes a warning to the event log.
  static void Failed(const std::string& peer, const std::u16string& account);
  // A password was accepted: the account's failures are forgotten (the peer's stay).
  static void Succeeded(const std::u16string& account);
};
