#include "LogonThrottle.h"

#include "MachineText.h"

#include <Base/Utf.h>
#include <Base/WideString.h>
#include <EventLog/EventLog.h>

#include <chrono>
#include <algorithm>
#include <map>

namespace {

using Clock = std::chrono::steady_clock;

// The event log's records of the remote endpoint.
constexpr char16_t kEventSource[] = u"Corvana Rpc";
constexpr DWORD kEventLogonsSlowed = 2001;
constexpr DWORD kEventLogonsRefused = 2002;

unsigned long RpcNumber(const char16_t* name, unsigned long fallback) {
  return MachineNumber(std::u16string(kPlatformKey) + u"\\Rpc", name, fallback);
}

struct Settings {
  unsigned long delayAfter;
  kj::Duration delay;
  unsigned long refuseAfter;
  Clock::duration window;
};

const Settings& Configured() {
  static const Settings settings{RpcNumber(u"LogonFailuresBeforeDelay", 5),
                                 RpcNumber(u"LogonFailureDelay", 2000) * kj::MILLISECONDS,
                                 RpcNumber(u"LogonFailuresBeforeRefusal", 20),
                                 std::chrono::seconds(RpcNumber(u"LogonFailureWindow", 900))};
  return settings;
}

struct Failures {
  unsigned long count = 0;
  Clock::time_point last;
};

// Keys: "peer:<peer>" and "account:<ACCOUNT>". I/O thread only; they live until the process exits.
std::map<std::string, Failures>& Table() {
  static auto* table = new std::map<std::string, Failures>;
  return *table;
}

// The failures that still count under key (none once the window has passed since the last).
unsigned long Current(const std::string& key) {
  auto found = Table().find(key);
  if (found == Table().end()) return 0;
  if (Clock::now() - found->second.last > Configured().window) {
    Table().erase(found);
    return 0;
  }
  return found->second.count;
}

std::string AccountKey(const std::u16string& account) { return "account:" + WideToUtf8(CvToUpper(account)); }

void Report(DWORD eventId, const std::string& who, unsigned long failures) {
  HANDLE source = RegisterEventSourceW(nullptr, kEventSource);
  if (!source) return;
  const std::string outcome = eventId == kEventLogonsRefused ? ": further logins are refused for a while"
                                                              : ": further logins are slowed";
  const std::u16string text =
      Utf8ToWide(std::to_string(failures) + " failed (or still checked) logins in a row from " + who + outcome);
  const char16_t* strings[] = {text.c_str()};
  ReportEventW(source, EVENTLOG_WARNING_TYPE, 0, eventId, nullptr, 1, 0, strings, nullptr);
  DeregisterEventSource(source);
}

void Count(const std::string& key) {
  const Settings& settings = Configured();
  const unsigned long before = Current(key);
  Failures& failures = Table()[key];
  failures.count = before + 1;
  failures.last = Clock::now();
  if (failures.count == settings.delayAfter) Report(kEventLogonsSlowed, key, failures.count);
  if (failures.count == settings.refuseAfter) Report(kEventLogonsRefused, key, failures.count);
}

// Takes back one login counted under key by Count (its last-failure time stays: an earlier failure's is lost).
void Uncount(const std::string& key) {
  auto found = Table().find(key);
  if (found == Table().end()) return;
  if (found->second.count <= 1) {
    Table().erase(found);
  } else {
    --found->second.count;
  }
}

std::string PeerKey(const std::string& peer) { return "peer:" + peer; }

}  // namespace

LogonThrottle::Verdict LogonThrottle::Arrived(const std::string& peer, const std::u16string& account) {
  const Settings& settings = Configured();
  const unsigned long failures = std::max(Current(PeerKey(peer)), Current(AccountKey(account)));
  Verdict verdict;
  verdict.refuse = failures >= settings.refuseAfter;
  if (failures >= settings.delayAfter) verdict.delay = settings.delay;
  if (!verdict.refuse) {
    Count(PeerKey(peer));
    Count(AccountKey(account));
  }
  return verdict;
}

void LogonThrottle::Succeeded(const std::string& peer, const std::u16string& account) {
  Table().erase(AccountKey(account));
  Uncount(PeerKey(peer));
}

void LogonThrottle::Unchecked(const std::string& peer, const std::u16string& account) {
  Uncount(PeerKey(peer));
  Uncount(AccountKey(account));
}
