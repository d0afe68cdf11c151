// Counters a second process publishes, read back through the query calls.
#include <Counters/CounterPublisher.h>
#include <Counters/Pdh.h>

#include <Base/StateRoot.h>

#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// A child process publishing "\Engine(Main)" and "\Engine(Other)" with "Sessions" and "Transactions". On 'u'
// it sets Main's Transactions to 42, on 'q' it ends without removing its files (as a crash would); each command
// is answered with one byte.
class Publisher {
 public:
  Publisher() {
    int toChild[2], fromChild[2];
    EXPECT_EQ(0, pipe(toChild));
    EXPECT_EQ(0, pipe(fromChild));
    pid_ = fork();
    if (pid_ == 0) RunChild(toChild[0], fromChild[1]);
    close(toChild[0]);
    close(fromChild[1]);
    commands_ = toChild[1];
    answers_ = fromChild[0];
    Await();
  }
  ~Publisher() {
    if (pid_ > 0) Quit();
    close(commands_);
    close(answers_);
  }
  void Update() { Send('u'); }
  void Quit() {
    Send('q');
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  [[noreturn]] static void RunChild(int commands, int answers) {
    std::unique_ptr<CvCounterPublisher> main, other;
    const std::vector<std::u16string> names = {u"Sessions", u"Transactions"};
    if (CvCounterPublisher::Create(u"Engine", u"Main", names, &main) != 0 ||
        CvCounterPublisher::Create(u"Engine", u"Other", names, &other) != 0) {
      _exit(1);
    }
    main->Set(0, 3);
    main->Set(1, 5);
    other->Add(0, 4);
    char command = 0;
    (void)!write(answers, "r", 1);
    while (read(commands, &command, 1) == 1) {
      if (command == 'u') main->Set(1, 42);
      (void)!write(answers, "a", 1);
      if (command == 'q') _exit(0);
    }
    _exit(0);
  }
  void Send(char command) {
    ASSERT_EQ(1, write(commands_, &command, 1));
    Await();
  }
  void Await() {
    char answer = 0;
    ASSERT_EQ(1, read(answers_, &answer, 1));
  }

  pid_t pid_ = -1;
  int commands_ = -1;
  int answers_ = -1;
};

LONGLONG Value(PDH_HCOUNTER counter) {
  PDH_FMT_COUNTERVALUE value{};
  EXPECT_EQ(ERROR_SUCCESS, PdhGetFormattedCounterValue(counter, PDH_FMT_LARGE, nullptr, &value));
  return value.largeValue;
}

class CountersTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ERROR_SUCCESS, PdhOpenQueryW(nullptr, 0, &query_)); }
  void TearDown() override { PdhCloseQuery(query_); }
  PDH_HCOUNTER Add(const char16_t* path) {
    PDH_HCOUNTER counter = nullptr;
    EXPECT_EQ(ERROR_SUCCESS, PdhAddEnglishCounterW(query_, path, 0, &counter));
    return counter;
  }

  CvTempStateRoot root_;
  PDH_HQUERY query_ = nullptr;
};

}  // namespace

TEST_F(CountersTest, ReadsWhatAnotherProcessPublishesUntilItEnds) {
  Publisher publisher;
  PDH_HCOUNTER every = Add(u"\\Engine(*)\\Sessions");
  PDH_HCOUNTER one = Add(u"\\\\localhost\\engine(main)\\TRANSACTIONS");
  PDH_HCOUNTER none = Add(u"\\Engine(Nothing)\\Transactions");
  ASSERT_EQ(ERROR_SUCCESS, PdhCollectQueryData(query_));
  EXPECT_EQ(5, Value(one));
  PDH_FMT_COUNTERVALUE value{};
  EXPECT_EQ(PDH_NO_DATA, PdhGetFormattedCounterValue(none, PDH_FMT_LONG, nullptr, &value));

  DWORD size = 0, count = 0;
  EXPECT_EQ(PDH_MORE_DATA, PdhGetFormattedCounterArrayW(every, PDH_FMT_DOUBLE, &size, &count, nullptr));
  EXPECT_EQ(2u, count);
  std::vector<BYTE> buffer(size);
  auto* items = reinterpret_cast<PDH_FMT_COUNTERVALUE_ITEM_W*>(buffer.data());
  ASSERT_EQ(ERROR_SUCCESS, PdhGetFormattedCounterArrayW(every, PDH_FMT_DOUBLE, &size, &count, items));
  ASSERT_EQ(2u, count);
  EXPECT_EQ(u"Main", std::u16string(items[0].szName));
  EXPECT_EQ(3.0, items[0].FmtValue.doubleValue);
  EXPECT_EQ(u"Other", std::u16string(items[1].szName));
  EXPECT_EQ(4.0, items[1].FmtValue.doubleValue);

  publisher.Update();
  EXPECT_EQ(5, Value(one)) << "a sample stays as collected";
  ASSERT_EQ(ERROR_SUCCESS, PdhCollectQueryData(query_));
  EXPECT_EQ(42, Value(one));

  publisher.Quit();
  EXPECT_EQ(PDH_NO_DATA, PdhCollectQueryData(query_));
  EXPECT_EQ(PDH_NO_DATA, PdhGetFormattedCounterArrayW(every, PDH_FMT_LONG, &size, &count, items));
}

TEST_F(CountersTest, PathsAndHandlesThatDoNotServe) {
  struct Case {
    const char16_t* path;
  } badPaths[] = {{u"Engine\\Sessions"}, {u"\\Engine"}, {u"\\Engine(Main\\Sessions"}, {u"\\\\ELSEWHERE\\Engine\\X"},
                  {u"\\Engine\\"}};
  for (const Case& c : badPaths) {
    PDH_HCOUNTER counter = nullptr;
    EXPECT_EQ(PDH_CSTATUS_BAD_COUNTERNAME, PdhAddEnglishCounterW(query_, c.path, 0, &counter));
  }
  PDH_HCOUNTER counter = Add(u"\\Engine\\Sessions");
  PDH_FMT_COUNTERVALUE value{};
  EXPECT_EQ(PDH_INVALID_ARGUMENT, PdhGetFormattedCounterValue(counter, 0, nullptr, &value));
  EXPECT_EQ(ERROR_SUCCESS, PdhRemoveCounter(counter));
  EXPECT_EQ(PDH_INVALID_HANDLE, PdhGetFormattedCounterValue(counter, PDH_FMT_LONG, nullptr, &value));
  PDH_HQUERY closed = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, PdhOpenQueryW(nullptr, 0, &closed));
  ASSERT_EQ(ERROR_SUCCESS, PdhCloseQuery(closed));
  EXPECT_EQ(PDH_INVALID_HANDLE, PdhCollectQueryData(closed));
  EXPECT_EQ(PDH_INVALID_HANDLE, PdhCloseQuery(closed));
}

TEST_F(CountersTest, PublisherRefusesNamesThatCannotBeRead) {
  std::unique_ptr<CvCounterPublisher> publisher;
  for (const char16_t* object : {u"", u"En\\gine", u"En(gine"}) {
    EXPECT_EQ(ERROR_INVALID_PARAMETER, CvCounterPublisher::Create(object, u"", {u"X"}, &publisher));
  }
  EXPECT_EQ(ERROR_INVALID_PARAMETER, CvCounterPublisher::Create(u"Engine", u"", {u""}, &publisher));
  ASSERT_EQ(ERROR_SUCCESS, CvCounterPublisher::Create(u"Engine", u"", {u"X"}, &publisher));
  publisher->Add(0, 2);
  publisher->Add(0, 3);
  publisher->Set(7, 1);  // out of range: ignored
  EXPECT_EQ(5, publisher->Get(0));
  PDH_HCOUNTER counter = Add(u"\\Engine\\X");
  ASSERT_EQ(ERROR_SUCCESS, PdhCollectQueryData(query_));
  EXPECT_EQ(5, Value(counter));
  publisher.reset();
  EXPECT_EQ(PDH_NO_DATA, PdhCollectQueryData(query_));
}
