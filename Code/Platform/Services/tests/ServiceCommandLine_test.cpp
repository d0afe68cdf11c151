// A service's command line is split into program and arguments as a shell splits it, and run without one: every
// form the registrations write (and stored roots hold) gives the words the shell gave, checked against /bin/sh
// itself; anything the shell would act on beyond quoting is refused at start, said in the event log, and none of
// it runs.
#include "ServiceCommandLine.h"
#include "ServiceManagerFixture.h"

#include <Base/Errors.h>
#include <Base/Utf.h>
#include <EventLog/EventLog.h>
#include <EventLog/EventLogReader.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Words = std::vector<std::string>;

// What /bin/sh gives a program for the arguments text (the manager used to run "exec <command line>").
Words ShellWords(const std::string& text) {
  FILE* pipe = popen(("exec printf '%s\\0' " + text).c_str(), "r");
  if (!pipe) return {};
  std::string out;
  char buffer[256];
  for (size_t read; (read = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, read);
  pclose(pipe);
  Words words;
  for (size_t at = 0, end; (end = out.find('\0', at)) != std::string::npos; at = end + 1) {
    words.push_back(out.substr(at, end - at));
  }
  return words;
}

Words Split(const std::string& text, DWORD* error, std::string* refusal) {
  Words words{"poison"};
  *error = ServiceCommandLine::Split(Utf8ToWide(text), &words, refusal);
  return words;
}

TEST(ServiceCommandLine, TheFormsRegistrationsWriteSplitAsTheShellSplitsThem) {
  const struct {
    const char* text;
    Words words;
  } cases[] = {
      // The vault server's service, with and without its data store; its earlier form in double quotes.
      {"'/opt/corvana dev/bin/vaultsvc'", {"/opt/corvana dev/bin/vaultsvc"}},
      {"'/opt/corvana dev/bin/vaultsvc' -datastore 'Main' -datafolder '/var/lib/corvana/Main Store'",
       {"/opt/corvana dev/bin/vaultsvc", "-datastore", "Main", "-datafolder", "/var/lib/corvana/Main Store"}},
      {"\"/opt/corvana dev/bin/vaultsvc\"", {"/opt/corvana dev/bin/vaultsvc"}},
      // The full-text index service; the task scheduler's service; the tests' services and plain command lines.
      {"'/opt/corvana dev/bin/ftindexsvc' -Service", {"/opt/corvana dev/bin/ftindexsvc", "-Service"}},
      {"\"/opt/corvana dev/bin/cvschedsvc\"", {"/opt/corvana dev/bin/cvschedsvc"}},
      {"/work/build/bin/cv_services_test_service normal", {"/work/build/bin/cv_services_test_service", "normal"}},
      {"/usr/bin/vaulty -x", {"/usr/bin/vaulty", "-x"}},
      // Single quotes keep every character a registration lets through; double quotes all but their escapes.
      {"'/srv/a$b;c|d&e>f<g*h?[i]~j#k(l)m`n\"o\\p/prog' -x", {"/srv/a$b;c|d&e>f<g*h?[i]~j#k(l)m`n\"o\\p/prog", "-x"}},
      {"\"/srv/a;b|c&d>e<f*g?[h]~i#j(k)l'm\\p\\\"q\\\\r\\$s\\`t/prog\"",
       {"/srv/a;b|c&d>e<f*g?[h]~i#j(k)l'm\\p\"q\\r$s`t/prog"}},
      // Backslashes outside quotes, empty words, pieces joined into one word, blanks of both kinds.
      {"/opt/my\\ dir/prog a\\;b \\~c \\#d \\$e", {"/opt/my dir/prog", "a;b", "~c", "#d", "$e"}},
      {"prog '' \"\" x", {"prog", "", "", "x"}},
      {"  \"pro\"'g'ram \t -a\"b c\"'d'  ", {"program", "-ab cd"}},
      {"prog a#b c~d =e {f} !g", {"prog", "a#b", "c~d", "=e", "{f}", "!g"}},
      {"prog \"one\\\ntwo\" 'three\nfour' five\\\nsix", {"prog", "onetwo", "three\nfour", "fivesix"}},
      {"prog a\\", {"prog", "a\\"}},
      {"'/opt/dépôt/prog' ä", {"/opt/dépôt/prog", "ä"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    DWORD error = 0;
    std::string refusal;
    EXPECT_EQ(c.words, Split(c.text, &error, &refusal));
    EXPECT_EQ(ERROR_SUCCESS, error) << refusal;
    EXPECT_EQ(c.words, ShellWords(c.text));
  }
}

TEST(ServiceCommandLine, WhatOnlyAShellActsOnIsRefusedAndSaid) {
  const struct {
    const char* text;
    const char* said;
  } cases[] = {
      {"prog normal; touch X", "command separator"},
      {"prog & touch X", "command separator"},
      {"prog | touch X", "command separator"},
      {"prog || touch X", "command separator"},
      {"prog\ntouch X", "line break"},
      {"(prog)", "parenthesis"},
      {"prog > X", "redirection"},
      {"prog 2>&1", "redirection"},
      {"prog < /dev/null", "redirection"},
      {"prog $(touch X)", "substitution ('$' at character 6)"},
      {"prog $HOME", "variable"},
      {"prog `touch X`", "command substitution"},
      {"prog \"$(touch X)\"", "substitution"},
      {"prog \"a`touch X`\"", "command substitution"},
      {"prog *.conf", "pattern"},
      {"prog a?", "pattern"},
      {"prog [ab]", "pattern"},
      {"~/bin/prog", "home-folder"},
      {"prog #comment", "comment"},
      {"'prog", "unterminated single quote"},
      {"prog \"a", "unterminated double quote"},
      {"", "no program"},
      {" \t ", "no program"},
      {"'' arg", "no program"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    DWORD error = 0;
    std::string refusal;
    EXPECT_EQ(Words{}, Split(c.text, &error, &refusal));
    EXPECT_EQ(ERROR_BAD_EXE_FORMAT, error);
    EXPECT_NE(std::string::npos, refusal.find(c.said)) << refusal;
  }
}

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
