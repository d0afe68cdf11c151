// Repeated failed logins over the remote endpoint, counted per peer (its address) and per account: a password
// guesser is slowed and then refused for a while, and the event log says so. A login counts as failed from the
// moment it arrives until its check says otherwise, so that logins sent together meet the brake as the same
// logins one after another do (a guess in flight counts). Failures count while they follow each other within the
// failure window; from "LogonFailuresBeforeDelay" on, each login of that peer or account is answered only after
// "LogonFailureDelay"; from "LogonFailuresBeforeRefusal" on it is refused unchecked (and not counted) until a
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
  // A login of account from peer arrives: what it meets before its password is checked. Unless refused, it is
  // counted as a failure of both from now on; crossing a threshold writes a warning to the event log.
  static Verdict Arrived(const std::string& peer, const std::u16string& account);
  // The login's password was accepted: the account's failures are forgotten, and the peer's count loses this
  // login (its earlier failures stay).
  static void Succeeded(const std::string& peer, const std::u16string& account);
  // The login was not checked after all (too many at once): it no longer counts against either.
  static void Unchecked(const std::string& peer, const std::u16string& account);
};
