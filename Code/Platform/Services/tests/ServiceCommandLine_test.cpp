// A service's command line is run without a shell: the manager starts the program with the words the shell gave
// it, and refuses anything the shell would act on beyond quoting at start, says so in the event log, and runs
// none of it.
#include "ServiceManagerFixture.h"

#include <Base/Errors.h>
#include <Base/Utf.h>
#include <EventLog/EventLog.h>
#include <EventLog/EventLogReader.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

DWORD CreateAndStart(SC_HANDLE scm, const std::u16string& name, const std::string& commandLine) {
  SC_HANDLE service = CreateServiceW(scm, name.c_str(), nullptr, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                     SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, Utf8ToWide(commandLine).c_str(),
                                     nullptr, nullptr, nullptr, nullptr, nullptr);
  if (!service) return GetLastError();
  const DWORD error = StartServiceW(service, 0, nullptr) ? ERROR_SUCCESS : GetLastError();
  CloseServiceHandle(service);
  return error;
}

class ServiceCommandLineStart : public ServiceManagerFixture {
 protected:
  void SetUp() override {
    // A program whose path holds a space, found along the manager's PATH too.
    folder_ = root_.path() + "/service programs";
    std::filesystem::create_directories(folder_);
    program_ = folder_ + "/test service";
    std::filesystem::create_symlink(CV_TEST_SERVICE, program_);
    managerPath_ = folder_ + ":/usr/bin:/bin";
    ServiceManagerFixture::SetUp();
  }

  std::string folder_;
  std::string program_;
};

TEST_F(ServiceCommandLineStart, TheManagerRunsTheProgramWithTheWordsTheShellGaveIt) {
  const std::string plain = CV_TEST_SERVICE;
  const struct {
    const char16_t* name;
    std::string commandLine;
    std::string args;
  } cases[] = {
      {u"SingleQuoted", "'" + program_ + "' normal 'a b' ''", program_ + "|normal|a b|"},
      {u"DoubleQuoted", "\"" + program_ + "\" normal \"a \\$b\"", program_ + "|normal|a $b"},
      {u"Plain", plain + " normal x\\ y", plain + "|normal|x y"},
      {u"AlongPath", "test\\ service normal z", "test service|normal|z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.commandLine);
    ASSERT_EQ(ERROR_SUCCESS, CreateAndStart(scm_, c.name, c.commandLine));
    WaitForState(c.name, SERVICE_RUNNING);
    SC_HANDLE service = Open(c.name);
    SERVICE_STATUS status{};
    EXPECT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status)) << GetLastError();
    CloseServiceHandle(service);
    WaitForState(c.name, SERVICE_STOPPED);
    EXPECT_TRUE(Contains(Log(), WideToUtf8(c.name) + " args " + c.args));
  }
}

TEST_F(ServiceCommandLineStart, ACommandLineWithShellSyntaxIsRefusedLoggedAndNothingOfItRuns) {
  const std::string made = root_.path() + "/made";
  const std::string program = "'" + program_ + "' normal ";
  const struct {
    const char16_t* name;
    std::string commandLine;
  } cases[] = {
      {u"Separator", program + "; touch '" + made + "'"},
      {u"Background", program + "& touch '" + made + "'"},
      {u"Pipe", program + "| touch '" + made + "'"},
      {u"Substitution", program + "$(touch '" + made + "')"},
      {u"QuotedSubstitution", program + "\"$(touch '" + made + "')\""},
      {u"Backticks", program + "`touch '" + made + "'`"},
      {u"Redirection", program + "> '" + made + "'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.commandLine);
    EXPECT_EQ(static_cast<DWORD>(ERROR_BAD_EXE_FORMAT), CreateAndStart(scm_, c.name, c.commandLine));
    EXPECT_FALSE(std::filesystem::exists(made));
    std::filesystem::remove(made);
    SC_HANDLE service = Open(c.name);
    SERVICE_STATUS status{};
    EXPECT_TRUE(QueryServiceStatus(service, &status));
    EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), status.dwCurrentState);
    CloseServiceHandle(service);
  }
  std::vector<CvEventRecord> records;
  ASSERT_EQ(ERROR_SUCCESS, CvReadEventLog({.source = u"Corvana Service Manager", .eventId = 1001}, &records));
  EXPECT_EQ(std::size(cases), records.size());
  for (const auto& c : cases) {
    const bool said = std::any_of(records.begin(), records.end(), [&](const CvEventRecord& record) {
      return record.type == EVENTLOG_ERROR_TYPE &&
             record.text.find(u"The service " + std::u16string(c.name) + u" was not started") != std::u16string::npos;
    });
    EXPECT_TRUE(said) << WideToUtf8(c.name);
  }
  EXPECT_EQ(std::vector<std::string>{}, Log());
}

}  // namespace
