// The manager's end on SIGTERM while clients are in the middle of their requests. Requests read the registry on
// the manager's request threads, and ending the process tears the registry down: the manager must be done with
// its requests before it ends, or it dies of what it frees under them (a freed lock, a closed hive).
#include "ServiceManagerFixture.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>

namespace {

// Each round's stop lands among requests under way with some likelihood only; enough rounds make a manager
// that ends under its requests fail nearly always.
constexpr int kRounds = 30;
// More callers than the manager has request threads, so that all of them are busy when the stop comes.
constexpr int kClients = 32;
constexpr auto kHangBound = std::chrono::seconds(60);

// Opens the service and asks for its status, over and over, until told to stop.
void Query(const std::atomic<bool>* stop, std::atomic<unsigned>* answered) {
  while (!stop->load()) {
    SC_HANDLE scm = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE service = scm ? OpenServiceW(scm, u"Busy", SERVICE_QUERY_STATUS) : nullptr;
    SERVICE_STATUS status{};
    if (service && QueryServiceStatus(service, &status)) answered->fetch_add(1);
    if (service) CloseServiceHandle(service);
    if (scm) CloseServiceHandle(scm);
  }
}

std::string Describe(int status) {
  if (WIFSIGNALED(status)) return "died of signal " + std::to_string(WTERMSIG(status));
  return "ended with status " + std::to_string(WEXITSTATUS(status));
}

}  // namespace

TEST_F(ServiceManagerFixture, TheManagerEndsCleanlyWhileClientsAreMidRequest) {
  CreateTestService(u"Busy", "normal");
  for (int round = 0; round < kRounds; ++round) {
    if (round > 0) {
      CloseServiceHandle(scm_);
      StartManager();
    }
    std::atomic<bool> stop{false};
    std::atomic<unsigned> answered{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) clients.emplace_back(Query, &stop, &answered);
    // The stop comes once requests are being answered.
    const auto deadline = std::chrono::steady_clock::now() + kHangBound;
    while (answered.load() < 2 * kClients && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    const int status = StopManager();
    stop = true;
    for (auto& client : clients) client.join();
    ASSERT_GE(answered.load(), 2u * kClients) << "round " << round << ": the manager did not answer";
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round << ": " << Describe(status);
  }
}
