// Logins at the remote endpoint. Repeated failed logins over TLS from one peer: after a few they are answered
// only after a pause, after more they are refused unchecked (the right password too, for that account and from
// that peer), and the event log says so; the thresholds are the other computer's settings, small here. Many
// logins at once are checked by a few threads, not a thread each.
#include "OtherComputer.h"
#include "RemoteWire.capnp.h"

#include <Rpc/Rpc.h>

#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <Com/ComBase.h>
#include <EventLog/EventLogReader.h>
#include <TestSupport/TestAccountIds.h>
#include <TestSupport/TestComputer.h>

#include <capnp/ez-rpc.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using sample::AuthIdentity;
using sample::kOtherName;

constexpr DWORD kDelayMs = 400;

HRESULT LogOn(const char16_t* user, const char16_t* password) {
  AuthIdentity identity(user, u"", password);
  std::u16string name = kOtherName;
  COSERVERINFO server{0, name.data(), &identity.info, 0};
  MULTI_QI query{&IID_IDispatch, nullptr, S_OK};
  const HRESULT hr = CoCreateInstanceEx(CLSID_RpcSample, nullptr, CLSCTX_REMOTE_SERVER, &server, 1, &query);
  if (query.pItf) query.pItf->Release();
  return hr;
}

// The event ids the other computer's remote endpoint wrote, oldest first.
std::vector<DWORD> LoggedEvents(const sample::OtherComputer& other) {
  const std::string client = std::getenv("CORVANA_ROOT");
  setenv("CORVANA_ROOT", other.root().c_str(), 1);
  CvEventFilter filter;
  filter.source = u"Corvana Rpc";
  filter.newestFirst = false;
  std::vector<CvEventRecord> records;
  EXPECT_EQ(0u, CvReadEventLog(filter, &records));
  setenv("CORVANA_ROOT", client.c_str(), 1);
  std::vector<DWORD> ids;
  for (const auto& record : records) ids.push_back(record.eventId);
  return ids;
}

TEST(RepeatedFailedLogins, AreSlowedThenRefusedAndLogged) {
  ASSERT_TRUE(CvRpcLoaded());
  CvTempStateRoot client;
  sample::OtherComputer other(sample::OtherComputer::Options{
      false, 0, {{u"LogonFailuresBeforeDelay", 2}, {u"LogonFailureDelay", kDelayMs}, {u"LogonFailuresBeforeRefusal", 4}}});
  ASSERT_TRUE(other.ok());
  ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  EXPECT_EQ(E_ACCESSDENIED, LogOn(u"alice", u"wonder lan"));
  EXPECT_EQ(E_ACCESSDENIED, LogOn(u"alice", u"wonder la"));
  // From the third on the answer waits (a lower bound: a slow machine only makes it longer).
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(E_ACCESSDENIED, LogOn(u"alice", u"wonder l"));
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(kDelayMs));
  EXPECT_EQ(E_ACCESSDENIED, LogOn(u"alice", u"wonder "));
  // Refused now without a check: the account's right password, and another account from the same peer.
  EXPECT_EQ(E_ACCESSDENIED, LogOn(u"alice", u"wonder land"));
  EXPECT_EQ(E_ACCESSDENIED, LogOn(u"dave", u"wonder land"));
  CoUninitialize();
  // Slowed (2001) and refused (2002), once for the peer and once for the account each.
  EXPECT_EQ((std::vector<DWORD>{2001, 2001, 2002, 2002}), LoggedEvents(other));
}

// The wire's text: UTF-16 code units, little-endian (as this machine stores them).
kj::Array<kj::byte> Utf16Bytes(const std::u16string& text) {
  return kj::heapArray<kj::byte>(reinterpret_cast<const kj::byte*>(text.data()), text.size() * sizeof(char16_t));
}

int Threads(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  }
  return -1;
}

// Logins sent together on one connection reach the server in order, all before the first is answered. A guess in
// flight counts as a failure until its check says otherwise, so a burst meets the brake as the same logins one
// after another do: the last login of a burst of wrong ones is refused unchecked, its right password too, by
// account (the same account throughout) and by peer (another account each time, all from one peer).
TEST(ParallelLogins, AreBrakedAsLoginsOneAfterAnotherAre) {
  struct Case {
    const char* name;
    std::vector<const char16_t*> guessedAccounts;
  };
  const Case cases[] = {
      {"one account", {u"alice", u"alice", u"alice", u"alice", u"alice", u"alice"}},
      {"one peer", {u"bob", u"carol", u"erin", u"frank", u"grace", u"heidi"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CvTempStateRoot client;
    sample::OtherComputer other(sample::OtherComputer::Options{
        true, 0, {{u"LogonFailuresBeforeDelay", 2}, {u"LogonFailureDelay", kDelayMs}, {u"LogonFailuresBeforeRefusal", 4}}});
    ASSERT_TRUE(other.ok());
    capnp::EzRpcClient peer(kj::str("unix:", other.address().c_str()));
    auto login = peer.getMain<cvwire::Login>();
    auto send = [&login](const char16_t* user, const std::u16string& password) {
      auto request = login.logonRequest();
      request.setUser(Utf16Bytes(user));
      request.setPassword(Utf16Bytes(password));
      return request.send().then([](auto&& response) { return static_cast<HRESULT>(response.getHr()); });
    };
    std::vector<kj::Promise<HRESULT>> answers;
    for (const char16_t* account : c.guessedAccounts) answers.push_back(send(account, u"a guess"));
    answers.push_back(send(u"alice", u"wonder land"));
    for (auto& answer : answers) EXPECT_EQ(E_ACCESSDENIED, answer.wait(peer.getWaitScope()));
  }
}

TEST(ConcurrentLogins, AreCheckedByAFewThreads) {
  constexpr int kLogins = 24;
  constexpr int kWorkers = 4;  // the logon workers; a little room for the server's own threads besides
  CvTempStateRoot client;
  sample::OtherComputer other(/*overUnixSocket=*/true);
  ASSERT_TRUE(other.ok());
  // An account whose password takes long to check, so that the logins wait together.
  std::ofstream(other.root() + "/accounts", std::ios::app)
      << CvWithTestAccountIds(std::string("user:slow:{5}:{5}:Slow:")) << CvTestPasswordHash("right", 1'000'000)
      << CvWithTestAccountIds(std::string("\ngroup:slow:{5}:\n"));
  capnp::EzRpcClient peer(kj::str("unix:", other.address().c_str()));
  auto login = peer.getMain<cvwire::Login>();
  const int before = Threads(other.pid());
  std::atomic<bool> done{false};
  std::atomic<int> most{0};
  std::thread watch([&] {
    while (!done) {
      most = std::max(most.load(), Threads(other.pid()));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  std::vector<kj::Promise<HRESULT>> answers;
  for (int i = 0; i < kLogins; ++i) {
    auto request = login.logonRequest();
    request.setUser(Utf16Bytes(u"slow"));
    request.setPassword(Utf16Bytes(u"wrong"));
    answers.push_back(request.send().then([](auto&& response) { return static_cast<HRESULT>(response.getHr()); }));
  }
  for (auto& answer : answers) EXPECT_EQ(E_ACCESSDENIED, answer.wait(peer.getWaitScope()));
  done = true;
  watch.join();
  EXPECT_LE(most.load(), before + kWorkers + 2);
}

}  // namespace
