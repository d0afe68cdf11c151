// The numbers calls name their calling apartment by: a thread's calls to a peer go unnamed after a release made
// for another apartment until one of them is answered, per peer; a callee takes a number only from the process at
// the other end of its connection.
#include "CallerNumbers.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

constexpr uint64_t kApartment = 7;
int peerA = 1;
int peerB = 2;

TEST(CallerNumbersTest, CallsToAPeerGoUnnamedAfterAReleaseForOthersUntilOneOfThemIsAnswered) {
  CallerNumbers numbers;
  EXPECT_EQ(kApartment, numbers.ForCall(kApartment, &peerA, 0));  // no release for others yet

  // A release made for another apartment: the next calls to every peer go unnamed.
  EXPECT_EQ(0u, numbers.ForCall(kApartment, &peerA, 1));
  EXPECT_EQ(0u, numbers.ForCall(kApartment, &peerB, 1));
  // A call to another peer answered does not answer for this one.
  numbers.Answered(&peerB, 1);
  EXPECT_EQ(kApartment, numbers.ForCall(kApartment, &peerB, 1));
  EXPECT_EQ(0u, numbers.ForCall(kApartment, &peerA, 1));
  // Writes sent ahead ask but are never answered: the peer stays unnamed until a call has its reply.
  EXPECT_EQ(0u, numbers.ForCall(kApartment, &peerA, 1));
  numbers.Answered(&peerA, 1);
  EXPECT_EQ(kApartment, numbers.ForCall(kApartment, &peerA, 1));

  // A call made before a later release for others answers only what came before it.
  numbers.Answered(&peerA, 1);
  EXPECT_EQ(0u, numbers.ForCall(kApartment, &peerA, 2));
  // An older call's reply that comes last does not take back a newer answer.
  numbers.Answered(&peerA, 2);
  numbers.Answered(&peerA, 1);
  EXPECT_EQ(kApartment, numbers.ForCall(kApartment, &peerA, 2));
}

TEST(CallerNumbersTest, ManyPeersAreForgottenTogetherAndEachThenGoesUnnamedOnce) {
  CallerNumbers numbers;
  static const int peers[100] = {};
  for (const int& peer : peers) numbers.Answered(&peer, 3);
  int named = 0;
  for (const int& peer : peers) named += numbers.ForCall(kApartment, &peer, 3) == kApartment;
  EXPECT_LT(named, 100);  // some were forgotten: they go unnamed, never named wrongly
  EXPECT_GT(named, 0);
}

// (peer's process from the socket, process the call names, caller) -> the number the callee takes.
TEST(CallerNumbersTest, ACalleeTakesANumberOnlyFromTheProcessAtTheOtherEnd) {
  struct Case {
    int32_t peerProcess;
    int32_t callerProcess;
    uint64_t caller;
    uint64_t taken;
  };
  const Case cases[] = {
      {100, 100, 5, 5},  // the peer's own call
      {100, 200, 5, 0},  // passed on for another process
      {-1, -1, 5, 0},    // another computer's: its process cannot be checked
      {0, 0, 5, 0},      // a process the socket could not name
      {100, 100, 0, 0},  // a peer that names none
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.peerProcess << " " << c.callerProcess << " " << c.caller);
    EXPECT_EQ(c.taken, CallerNumbers::FromPeer(c.peerProcess, c.callerProcess, c.caller));
  }
}

}  // namespace
