// The server back end's connection: values only as parameters, and the server's failures as the engine's codes.
#include "PgConnection.h"
#include "PgTestSupport.h"

#include <Base/Utf.h>
#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>
#include <Com/StdInterfaces.h>
#include <Engine/EngineCodes.h>

#include <gtest/gtest.h>

namespace {

std::string ErrorText() {
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK || !info) return "";
  BSTR text = nullptr;
  info->GetDescription(&text);
  std::string out = text ? WideToUtf8(text) : "";
  SysFreeString(text);
  info->Release();
  return out;
}

class PgConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    account = PgTestAccount::Make();
    a = PgConnect(account.Account());
    ASSERT_TRUE(a);
    ASSERT_EQ(a->ExecScript("CREATE TABLE t (k integer PRIMARY KEY, v text)"), S_OK);
  }
  PgTestAccount account;
  std::unique_ptr<PgConnection> a;
};

TEST_F(PgConnectionTest, ValuesTravelAsParametersWhateverTheyHold) {
  const std::string hostile = "x'); DROP TABLE t; --";
  ASSERT_EQ(a->Exec("INSERT INTO t VALUES ($1, $2)", {"1", hostile}), S_OK);
  ASSERT_EQ(a->Exec("INSERT INTO t VALUES ($1, $2)", {"2", std::nullopt}), S_OK);
  PgResult rows;
  ASSERT_EQ(a->Exec("SELECT k, v FROM t ORDER BY k", {}, &rows), S_OK);
  ASSERT_EQ(rows.Rows(), 2);
  EXPECT_EQ(rows.Text(0, 1), hostile);
  EXPECT_TRUE(rows.IsNull(1, 1));
  PgResult changed;
  ASSERT_EQ(a->Exec("UPDATE t SET v = $1", {"y"}, &changed), S_OK);
  EXPECT_EQ(changed.Affected(), 2);
}

// A prepared statement runs by its text with each call's values, beside another; one the server refused to
// prepare (its table was not there yet) is prepared again at its next use.
TEST_F(PgConnectionTest, PreparedStatementsRunWithEachCallsValuesAndARefusedOneIsPreparedAgain) {
  const std::string ofT = "SELECT v FROM t WHERE k = $1", ofU = "SELECT w FROM u WHERE k = $1";
  ASSERT_EQ(a->ExecScript("INSERT INTO t VALUES (1, 'one'), (2, 'two')"), S_OK);
  EXPECT_EQ(a->ExecPrepared(ofU, {"1"}), KSCI_E_SQL_ERROR);
  ASSERT_EQ(a->ExecScript("CREATE TABLE u (k integer, w text); INSERT INTO u VALUES (1, 'uno')"), S_OK);
  const struct {
    const std::string& sql;
    const char* key;
    const char* value;
  } calls[] = {{ofT, "1", "one"}, {ofT, "2", "two"}, {ofU, "1", "uno"}, {ofT, "1", "one"}};
  for (const auto& call : calls) {
    PgResult rows;
    ASSERT_EQ(a->ExecPrepared(call.sql, {call.key}, &rows), S_OK) << call.sql;
    ASSERT_EQ(rows.Rows(), 1);
    EXPECT_EQ(rows.Text(0, 0), call.value);
  }
}

TEST_F(PgConnectionTest, LogOnFailuresAreEngineNotAvailableAndNeverShowThePassword) {
  struct Case {
    const char* what;
    PgAccount account;
  } cases[] = {
      {"wrong password", PgAccount{account.Account().server, "postgres", account.name, "wrong-secret-77"}},
      {"no such database", PgAccount{account.Account().server, "missing_db", account.name, account.password}},
      {"no such account", PgAccount{account.Account().server, "postgres", "nobody_here", "wrong-secret-77"}},
      {"no such server", PgAccount{"/nonexistent/folder", "postgres", account.name, "wrong-secret-77"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<PgConnection> connection;
    EXPECT_EQ(PgConnection::Open(c.account, &connection), KSCI_E_ENGINE_NOT_AVAILABLE);
    EXPECT_FALSE(connection);
    const std::string text = ErrorText();
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find(c.account.password), std::string::npos) << text;
  }
}

TEST_F(PgConnectionTest, ConcurrentChangeOfOneRowFailsWholeAsLocked) {
  ASSERT_EQ(a->Exec("INSERT INTO t VALUES (1, 'start')"), S_OK);
  std::unique_ptr<PgConnection> b = PgConnect(account.Account());
  ASSERT_TRUE(b);
  for (PgConnection* c : {a.get(), b.get()}) {
    ASSERT_EQ(c->Exec("BEGIN ISOLATION LEVEL SERIALIZABLE"), S_OK);
    ASSERT_EQ(c->Exec("SELECT v FROM t WHERE k = 1"), S_OK);
  }
  ASSERT_EQ(a->Exec("UPDATE t SET v = 'a' WHERE k = 1"), S_OK);
  ASSERT_EQ(a->Exec("INSERT INTO t VALUES (2, 'a')"), S_OK);
  ASSERT_EQ(a->Exec("COMMIT"), S_OK);
  // The server may refuse b's first write already (its read of the table now conflicts) or only the update of
  // the row a changed; either way b's transaction is over, with nothing applied.
  HRESULT hr = b->Exec("INSERT INTO t VALUES (3, 'b')");
  if (hr == S_OK) hr = b->Exec("UPDATE t SET v = 'b' WHERE k = 1");
  EXPECT_EQ(hr, E_KSCI_LOCKED);
  ASSERT_EQ(b->Exec("ROLLBACK"), S_OK);
  PgResult rows;
  ASSERT_EQ(a->Exec("SELECT k, v FROM t ORDER BY k", {}, &rows), S_OK);
  ASSERT_EQ(rows.Rows(), 2);  // b's insert went with its failed transaction
  EXPECT_EQ(rows.Text(0, 1), "a");
}

// A snapshot begun with its first statement keeps what that statement saw for the statements after it, whatever
// another connection commits meanwhile, and writes nothing; once it ends (its answer not waited for) the next
// statement sees the commit. A first statement that fails reports its own error, and the connection goes on.
TEST_F(PgConnectionTest, SnapshotKeepsOneStateUntilItEnds) {
  std::unique_ptr<PgConnection> b = PgConnect(account.Account());
  ASSERT_TRUE(b);
  auto count = [&] {
    PgResult r;
    EXPECT_EQ(b->Exec("SELECT count(*) FROM t", {}, &r), S_OK);
    return r.Text(0, 0);
  };
  PgResult r;
  ASSERT_EQ(b->ExecBeginningSnapshot("SELECT count(*) FROM t WHERE k > $1", {"0"}, &r), S_OK);
  EXPECT_EQ(r.Text(0, 0), "0");
  ASSERT_EQ(a->Exec("INSERT INTO t VALUES (1, 'a')"), S_OK);
  EXPECT_EQ(count(), "0");
  EXPECT_EQ(b->Exec("INSERT INTO t VALUES (2, 'b')"), KSCI_E_SQL_ERROR);
  b->CommitUnanswered();
  EXPECT_EQ(count(), "1");
  EXPECT_FALSE(b->InTransaction());

  EXPECT_EQ(b->ExecBeginningSnapshot("SELECT * FROM missing_table"), KSCI_E_SQL_ERROR);
  EXPECT_NE(ErrorText().find("missing_table"), std::string::npos);
  b->CommitUnanswered();
  EXPECT_EQ(count(), "1");
  EXPECT_TRUE(b->Alive());
}

TEST_F(PgConnectionTest, LostConnectionIsEngineNotAvailableAndOtherErrorsSqlError) {
  EXPECT_EQ(a->Exec("SELECT * FROM missing_table"), KSCI_E_SQL_ERROR);
  EXPECT_NE(ErrorText().find("missing_table"), std::string::npos);
  EXPECT_TRUE(a->Alive());
  std::unique_ptr<PgConnection> admin = PgConnect(PgSuperuser());
  ASSERT_TRUE(admin);
  ASSERT_EQ(admin->Exec("SELECT pg_terminate_backend($1::integer)", {std::to_string(a->BackendPid())}), S_OK);
  EXPECT_EQ(a->Exec("SELECT 1"), KSCI_E_ENGINE_NOT_AVAILABLE);
  EXPECT_FALSE(a->Alive());
}

}  // namespace

namespace {

// The server ends the session of a client whose machine vanished only when it probes the connection: every
// connection asks for keepalives on the server's side (they take effect on TCP; a Unix socket ignores them).
TEST_F(PgConnectionTest, SessionsAskTheServerForKeepalives) {
  PgResult rows;
  ASSERT_EQ(a->Exec("SELECT name, source, reset_val FROM pg_settings WHERE name LIKE 'tcp_keepalives_%' ORDER BY name",
                    {}, &rows),
            S_OK);
  ASSERT_EQ(rows.Rows(), 3);
  for (int i = 0; i < rows.Rows(); ++i) {
    SCOPED_TRACE(rows.Text(i, 0));
    EXPECT_EQ(rows.Text(i, 1), "client");
    EXPECT_NE(rows.Text(i, 2), "0");
  }
}

}  // namespace
