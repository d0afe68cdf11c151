// One connection to a PostgreSQL server through libpq, for the engine's server back end.
//
// Outside input never becomes SQL text: values travel as bound parameters (text form), and the only names put into
// statements are schema and database names that PgIdentifier has checked and quoted. The account's password goes
// to libpq as a keyword value (never in a connection string) and never into an error text.
//
// Result codes: a server that cannot be reached, refuses the log-on or drops the connection ->
// KSCI_E_ENGINE_NOT_AVAILABLE; a serialization failure or deadlock of a transaction -> E_KSCI_LOCKED (the whole
// server transaction was rolled back, nothing of it applied); a lock not granted within the session's lock timeout
// -> KSCI_E_BUSY; any other statement error -> KSCI_E_SQL_ERROR. Each
// failure sets the thread's error information with the server's message.
//
// Not thread-safe: one caller at a time.
#pragma once

#include <Base/Errors.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

struct pg_conn;
struct pg_result;

// Where and as whom to connect. server: a host name, "host:port" or a socket folder (an absolute path).
struct PgAccount {
  std::string server;
  std::string database;
  std::string user;
  std::string password;  // empty: none (trusted or peer log-on)
};

// The rows of one statement's answer (text form).
class PgResult {
 public:
  PgResult() = default;
  explicit PgResult(pg_result* result);
  ~PgResult();
  PgResult(PgResult&& other) noexcept;
  PgResult& operator=(PgResult&& other) noexcept;
  PgResult(const PgResult&) = delete;
  PgResult& operator=(const PgResult&) = delete;

  int Rows() const;
  int Columns() const;
  bool IsNull(int row, int column) const;
  std::string Text(int row, int column) const;  // "" for null
  // Rows a statement changed (INSERT/UPDATE/DELETE), 0 otherwise.
  long Affected() const;

 private:
  pg_result* result_ = nullptr;
};

// A bound parameter in text form; nullopt = SQL NULL.
using PgParam = std::optional<std::string>;

class PgConnection {
 public:
  static HRESULT Open(const PgAccount& account, std::unique_ptr<PgConnection>* out);
  ~PgConnection();
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  // Runs one statement with its parameters ($1, $2, ...); the answer in *out when given.
  HRESULT Exec(const std::string& sql, const std::vector<PgParam>& params = {}, PgResult* out = nullptr);
  // The same as a statement the server keeps for the connection, prepared at its first use (one more round trip)
  // and run by name from then on, its plan made once: for statements that cost more to plan than to run.
  HRESULT ExecPrepared(const std::string& sql, const std::vector<PgParam>& params = {}, PgResult* out = nullptr);
  // The same as the first statement of a read-only transaction that keeps one snapshot of the committed rows for
  // every statement of it (repeatable read): its BEGIN goes with the statement, in the same round trip.
  HRESULT ExecBeginningSnapshot(const std::string& sql, const std::vector<PgParam>& params = {},
                                PgResult* out = nullptr);
  // Ends the open transaction (COMMIT) without waiting for its answer, which the connection takes before its next
  // statement: a read-only transaction's end costs the caller no round trip.
  void CommitUnanswered();
  // Several statements without parameters (schema set-up). A failure inside a transaction the script opened ends
  // that transaction (rolled back).
  HRESULT ExecScript(const std::string& sql);
  // True while the connection is usable.
  bool Alive() const;
  // True inside a transaction (open or failed) that has not ended.
  bool InTransaction() const;
  // The statements (each a round trip; a COPY counts once) that every connection of the process has sent so far:
  // tests count what one operation costs.
  static uint64_t StatementsSent();
  // The server's process ID of this connection (tests end it to simulate a lost connection).
  int BackendPid() const;
  // The log-on's user name as the server knows it.
  std::string User() const;
  // COPY ... FROM STDIN: Copy starts the statement, CopyData sends rows in the statement's text form (whole lines
  // or parts of them), CopyEnd finishes it (failed: abandons it with that reason, so nothing of it is kept).
  HRESULT Copy(const std::string& sql);
  HRESULT CopyData(const char* data, size_t size);
  HRESULT CopyEnd(const char* failed = nullptr);
  // "host:port" -> host and port; a socket folder or a plain host name stays whole (port empty).
  static void SplitServer(const std::string& server, std::string* host, std::string* port);
  // The password's SCRAM verifier for the connection's user, made on this side (so the clear text never reaches
  // the server or its logs); empty on failure.
  std::string PasswordVerifier(const std::string& password);

 private:
  explicit PgConnection(pg_conn* conn) : conn_(conn) {}
  HRESULT Failure(pg_result* result, const char* what);
  // A statement's answer: the rows in *out when given (else let go), or the failure (Failure).
  HRESULT Answer(pg_result* result, const std::string& sql, PgResult* out);
  // Takes the answers of a statement sent without waiting for them (CommitUnanswered).
  void Settle();
  // The answer of the next statement of a pipeline, and the end of its answers.
  pg_result* NextPipelined();
  pg_conn* conn_ = nullptr;
  std::unordered_map<std::string, std::string> prepared_;  // statement text -> its name on the server
  bool unanswered_ = false;  // a statement's answers are still to be taken (Settle)
  bool broken_ = false;      // left in a state no statement can follow: counts as lost
};
