// Requests made on behalf of another account (as the computer that serves its manager to other computers makes
// them for a logged-on account): the manager answers them with that account's rights, not the caller's, so an
// ordinary account may query but not start, and a member of Administrators may start. A request whose account
// cannot be read, or that speaks for yet another account, is refused whole.
#include "ServiceManagerFixture.h"

#include "ManagerClient.h"

#include <TestSupport/TestAccountIds.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

class OnBehalfRequestsTest : public ServiceManagerFixture {
 protected:
  void SetUp() override {
    ServiceManagerFixture::SetUp();
    // alice is an ordinary account, dave one of the computer's administrators (the members of "sudo").
    std::ofstream(root_.path() + "/accounts")
        << CvWithTestAccountIds(std::string("user:alice:{0}:{0}:Alice:x\nuser:dave:{1}:{1}:Dave:x\n"
                                            "group:alice:{0}:\ngroup:dave:{1}:\ngroup:sudo:{2}:dave\n"));
    ASSERT_NO_FATAL_FAILURE(CreateTestService(u"Svc", "normal"));
  }
};

TEST_F(OnBehalfRequestsTest, TheAccountsOwnRightsDecide) {
  const std::string alice = std::to_string(CvTestAccountId(0)), dave = std::to_string(CvTestAccountId(1));
  struct Case {
    const char* what;
    std::vector<std::string> request;
    DWORD expected;
  };
  const Case cases[] = {
      {"an ordinary account queries", {"for", alice, "status", "Svc"}, ERROR_SUCCESS},
      {"an ordinary account starts", {"for", alice, "start", "Svc"}, ERROR_ACCESS_DENIED},
      {"an account past 32 bits", {"for", "4294967296", "start", "Svc"}, ERROR_INVALID_PARAMETER},
      {"a negative account", {"for", "-1", "start", "Svc"}, ERROR_INVALID_PARAMETER},
      {"an account with a trailing space", {"for", alice + " ", "start", "Svc"}, ERROR_INVALID_PARAMETER},
      {"no account", {"for", "", "start", "Svc"}, ERROR_INVALID_PARAMETER},
      {"no request", {"for", alice}, ERROR_INVALID_PARAMETER},
      {"a request for yet another account", {"for", alice, "for", "0", "start", "Svc"}, ERROR_INVALID_PARAMETER},
      {"an administrator starts", {"for", dave, "start", "Svc"}, ERROR_SUCCESS},
      {"an administrator starts again", {"for", dave, "start", "Svc"}, ERROR_SERVICE_ALREADY_RUNNING},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WireMessage reply;
    EXPECT_EQ(c.expected, ManagerClient::Call(WireMessage(c.request), &reply));
  }
  // Only the administrator's start ran the service.
  WaitForState(u"Svc", SERVICE_RUNNING);
  EXPECT_EQ(std::vector<std::string>{"Svc start"}, Log());
}

}  // namespace
