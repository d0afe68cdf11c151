// The events of the user database's set-up: which failures are reported, with which inserts, and that no password
// of a connection text reaches the event log.
#include "KsUserDatabaseEvents.h"
#include "UserDbTestSupport.h"

#include <Base/Utf.h>
#include <EventLog/EventLog.h>
#include <EventLog/EventLogReader.h>
#include <userdb/UserDatabase.h>

namespace {

class UserDatabaseEvents : public UserDbTest {
 protected:
  static std::vector<CvEventRecord> Events() {
    CvEventFilter filter;
    filter.source = kUserDbEventSource;
    filter.newestFirst = false;
    std::vector<CvEventRecord> records;
    EXPECT_EQ(0u, CvReadEventLog(filter, &records));
    return records;
  }
};

TEST_F(UserDatabaseEvents, SetUpFailuresAreReportedByKind) {
  struct Case {
    const char* what;
    DWORD enterprise;
    DWORD naming;
    DWORD connectionOptions;
    const char16_t* connection;
    HRESULT expected;
    DWORD eventId;  // 0: no event
    std::vector<std::u16string> inserts;
  };
  const Case cases[] = {
      {"defaults", 0, 0, 0, nullptr, S_OK, 0, {}},
      {"unknown naming bit", 0, 1, 0, nullptr, E_FAIL, KS_EVENT_USERDB_SETTINGS, {u"0x80004005"}},
      {"unknown connection option", 0, 0, 2, nullptr, E_FAIL, KS_EVENT_USERDB_SETTINGS, {u"0x80004005"}},
      {"a provider that refuses its database",
       0,
       0,
       0,
       u"postgresql://vault:s3cret@localhost/users",
       HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED),
       KS_EVENT_USERDB_REFUSED,
       {u"postgresql://vault:***@localhost/users", u"0x80070032"}},
      // A configuration class that cannot be made is returned without an event.
      {"the enterprise provider", 1, 0, 0, nullptr, REGDB_E_CLASSNOTREG, 0, {}},
  };
  size_t seen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteDword(u"\\Server", u"UseEnterpriseServicesForUserManagement", c.enterprise);
    WriteDword(u"\\Server\\UserDatabase", u"NamingOptions", c.naming);
    WriteDword(u"\\Server\\UserDatabase", u"ConnectionOptions", c.connectionOptions);
    WriteString(u"\\Server\\UserDatabase", u"ConnectionString", c.connection ? c.connection : u"");
    EXPECT_EQ(c.expected, KsInitializeUserDatabase());
    KsShutdownUserDatabase();
    const std::vector<CvEventRecord> events = Events();
    ASSERT_EQ(seen + (c.eventId ? 1 : 0), events.size());
    if (!c.eventId) continue;
    const CvEventRecord& event = events[seen++];
    EXPECT_EQ(c.eventId, event.eventId);
    EXPECT_EQ(EVENTLOG_ERROR_TYPE, event.type);
    EXPECT_EQ(c.inserts, event.strings);
    EXPECT_EQ(std::u16string::npos, event.text.find(u"s3cret"));
  }
}

TEST_F(UserDatabaseEvents, ServerWithoutSettingsKeyIsReported) {
  // No "\Server" key at all: the settings cannot be read.
  const HRESULT hr = KsInitializeUserDatabase();
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), hr);
  const std::vector<CvEventRecord> events = Events();
  ASSERT_EQ(1u, events.size());
  EXPECT_EQ(KS_EVENT_USERDB_SETTINGS, events[0].eventId);
  EXPECT_EQ(std::vector<std::u16string>{u"0x80070002"}, events[0].strings);
}

TEST(ConnectionTextForLog, PasswordsAreMaskedAndTheRestKept) {
  struct Case {
    std::u16string text;
    std::u16string expected;
  };
  const Case cases[] = {
      {u"", u""},
      {u"sqlite:users.sqlite", u"sqlite:users.sqlite"},
      {u"postgresql://vault@localhost/users", u"postgresql://vault@localhost/users"},
      {u"postgresql://vault:s3cret@localhost:5432/users", u"postgresql://vault:***@localhost:5432/users"},
      {u"postgresql://localhost/users?user=vault&password=s3cret&sslmode=require",
       u"postgresql://localhost/users?user=vault&password=***&sslmode=require"},
      {u"host=localhost user=vault password=s3cret dbname=users",
       u"host=localhost user=vault password=*** dbname=users"},
      {u"Server=db;User ID=vault;Pwd=s3cret;Database=users", u"Server=db;User ID=vault;Pwd=***;Database=users"},
      {u"host=db PASSWORD='s3 cret' dbname=users", u"host=db PASSWORD=*** dbname=users"},
      // A word that only ends in "password" is not a password.
      {u"host=db oldpassword=x", u"host=db oldpassword=x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.text));
    EXPECT_EQ(WideToUtf8(c.expected), WideToUtf8(KsConnectionTextForLog(c.text)));
  }
}

}  // namespace
