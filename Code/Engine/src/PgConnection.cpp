#include "PgConnection.h"

#include "ProcessIdentityScope.h"

#include <Base/Utf.h>
#include <Com/ErrorInfo.h>
#include <Engine/EngineCodes.h>

#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>

namespace {

std::atomic<uint64_t> g_statementsSent{0};

HRESULT Fail(HRESULT hr, const std::string& text) {
  return CvSetErrorInfo(hr, u"Engine", Utf8ToWide(text).c_str());
}

// libpq's messages end with a newline.
std::string Trimmed(const char* message) {
  std::string text = message ? message : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

uint64_t PgConnection::StatementsSent() { return g_statementsSent.load(); }

void PgConnection::SplitServer(const std::string& server, std::string* host, std::string* port) {
  *host = server;
  port->clear();
  if (server.empty() || server[0] == '/') return;
  const size_t colon = server.rfind(':');
  if (colon == std::string::npos || colon + 1 == server.size()) return;
  for (size_t i = colon + 1; i < server.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(server[i]))) return;
  *host = server.substr(0, colon);
  *port = server.substr(colon + 1);
}

PgResult::PgResult(pg_result* result) : result_(result) {}
PgResult::~PgResult() { PQclear(result_); }
PgResult::PgResult(PgResult&& other) noexcept : result_(other.result_) { other.result_ = nullptr; }
PgResult& PgResult::operator=(PgResult&& other) noexcept {
  if (this != &other) {
    PQclear(result_);
    result_ = other.result_;
    other.result_ = nullptr;
  }
  return *this;
}
int PgResult::Rows() const { return result_ ? PQntuples(result_) : 0; }
int PgResult::Columns() const { return result_ ? PQnfields(result_) : 0; }
bool PgResult::IsNull(int row, int column) const { return !result_ || PQgetisnull(result_, row, column); }
std::string PgResult::Text(int row, int column) const {
  if (IsNull(row, column)) return {};
  return std::string(PQgetvalue(result_, row, column), PQgetlength(result_, row, column));
}
long PgResult::Affected() const {
  const char* n = result_ ? PQcmdTuples(result_) : "";
  return *n ? std::strtol(n, nullptr, 10) : 0;
}

HRESULT PgConnection::Open(const PgAccount& account, std::unique_ptr<PgConnection>* out) {
  if (!out) return E_POINTER;
  out->reset();
  std::string host, port;
  SplitServer(account.server, &host, &port);
  std::vector<const char*> keys, values;
  auto add = [&](const char* key, const std::string& value) {
    if (value.empty()) return;
    keys.push_back(key);
    values.push_back(value.c_str());
  };
  add("host", host);
  add("port", port);
  add("dbname", account.database);
  add("user", account.user);
  add("password", account.password);
  // A server that does not answer must not hang the engine's caller.
  keys.push_back("connect_timeout");
  values.push_back("10");
  // Keepalives on both ends of a TCP connection: a client whose machine vanished mid-commit would otherwise keep
  // its server session, and with it the store's commit lock, until the server's system gives up on the socket
  // (hours); and this side learns of a vanished server as soon. (Ignored on a Unix socket.)
  keys.push_back("keepalives");
  values.push_back("1");
  keys.push_back("keepalives_idle");
  values.push_back("30");
  keys.push_back("keepalives_interval");
  values.push_back("10");
  keys.push_back("keepalives_count");
  values.push_back("3");
  keys.push_back("options");
  values.push_back("-c tcp_keepalives_idle=30 -c tcp_keepalives_interval=10 -c tcp_keepalives_count=3");
  keys.push_back("client_encoding");
  values.push_back("UTF8");
  keys.push_back("application_name");
  values.push_back("corvana-engine");
  keys.push_back(nullptr);
  values.push_back(nullptr);
  pg_conn* conn = nullptr;
  {
    // As the process: the server checks the data store's account, and its socket is the process's to reach.
    ProcessIdentityScope asProcess;
    conn = PQconnectdbParams(keys.data(), values.data(), 0);
  }
  if (!conn) return Fail(KSCI_E_OUT_OF_MEMORY, "Out of memory while connecting to the database server.");
  if (PQstatus(conn) != CONNECTION_OK) {
    // libpq's message names the server and the reason; it never repeats the password.
    const std::string message = Trimmed(PQerrorMessage(conn));
    PQfinish(conn);
    return Fail(KSCI_E_ENGINE_NOT_AVAILABLE,
                "Cannot connect to database \"" + account.database + "\" on server \"" + account.server +
                    "\" as \"" + account.user + "\": " + message);
  }
  // The server's notices (a drop's cascade, ...) are no errors: libpq would print them on the host's stderr.
  PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
  out->reset(new PgConnection(conn));
  return S_OK;
}

PgConnection::~PgConnection() { PQfinish(conn_); }

bool PgConnection::Alive() const { return !broken_ && PQstatus(conn_) == CONNECTION_OK; }
bool PgConnection::InTransaction() const { return PQtransactionStatus(conn_) != PQTRANS_IDLE; }
int PgConnection::BackendPid() const { return PQbackendPID(conn_); }
std::string PgConnection::User() const { return PQuser(conn_) ? PQuser(conn_) : ""; }

std::string PgConnection::PasswordVerifier(const std::string& password) {
  char* verifier = PQencryptPasswordConn(conn_, password.c_str(), PQuser(conn_), "scram-sha-256");
  if (!verifier) return {};
  std::string text = verifier;
  PQfreemem(verifier);
  return text;
}

namespace {

// The parameters as libpq takes them: a null for SQL NULL.
std::vector<const char*> ParamValues(const std::vector<PgParam>& params) {
  std::vector<const char*> values;
  values.reserve(params.size());
  for (const PgParam& p : params) values.push_back(p ? p->c_str() : nullptr);
  return values;
}

}  // namespace

HRESULT PgConnection::Exec(const std::string& sql, const std::vector<PgParam>& params, PgResult* out) {
  Settle();
  const std::vector<const char*> values = ParamValues(params);
  ++g_statementsSent;
  return Answer(PQexecParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                             nullptr, 0),
                sql, out);
}

HRESULT PgConnection::ExecPrepared(const std::string& sql, const std::vector<PgParam>& params, PgResult* out) {
  Settle();
  auto [at, added] = prepared_.try_emplace(sql, "s" + std::to_string(prepared_.size() + 1));
  if (added) {
    ++g_statementsSent;
    pg_result* made = PQprepare(conn_, at->second.c_str(), sql.c_str(), static_cast<int>(params.size()), nullptr);
    if (!made || PQresultStatus(made) != PGRES_COMMAND_OK) {
      prepared_.erase(at);
      return Failure(made, sql.c_str());
    }
    PQclear(made);
  }
  const std::vector<const char*> values = ParamValues(params);
  ++g_statementsSent;
  return Answer(PQexecPrepared(conn_, at->second.c_str(), static_cast<int>(values.size()), values.data(), nullptr,
                               nullptr, 0),
                sql, out);
}

HRESULT PgConnection::ExecBeginningSnapshot(const std::string& sql, const std::vector<PgParam>& params,
                                            PgResult* out) {
  static const char kBegin[] = "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY";
  Settle();
  if (PQenterPipelineMode(conn_) != 1) {
    HRESULT hr = Exec(kBegin);
    return SUCCEEDED(hr) ? Exec(sql, params, out) : hr;
  }
  const std::vector<const char*> values = ParamValues(params);
  ++g_statementsSent;  // one round trip for both
  const bool sent = PQsendQueryParams(conn_, kBegin, 0, nullptr, nullptr, nullptr, nullptr, 0) == 1 &&
                    PQsendQueryParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                                      nullptr, nullptr, 0) == 1 &&
                    PQpipelineSync(conn_) == 1;
  pg_result* begun = sent ? NextPipelined() : nullptr;
  pg_result* answer = begun ? NextPipelined() : nullptr;
  // The synchronisation point's answer ends the pipeline (an aborted one answers up to it).
  if (answer)
    while (pg_result* r = PQgetResult(conn_)) {
      const bool end = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
      PQclear(r);
      if (end) break;
    }
  if (PQexitPipelineMode(conn_) != 1) {
    // Answers left over mean a connection broken on the way: it counts as lost, so that a new one replaces it.
    broken_ = true;
    PQclear(answer);
    PQclear(begun);
    return Fail(KSCI_E_ENGINE_NOT_AVAILABLE,
                "The connection to the database server was lost: " + Trimmed(PQerrorMessage(conn_)));
  }
  if (!begun || PQresultStatus(begun) != PGRES_COMMAND_OK) {
    PQclear(answer);
    return Failure(begun, kBegin);
  }
  PQclear(begun);
  return Answer(answer, sql, out);
}

pg_result* PgConnection::NextPipelined() {
  pg_result* first = PQgetResult(conn_);
  if (first)
    while (pg_result* more = PQgetResult(conn_)) PQclear(more);
  return first;
}

void PgConnection::CommitUnanswered() {
  Settle();
  if (PQtransactionStatus(conn_) == PQTRANS_IDLE) return;
  unanswered_ = PQsendQuery(conn_, "COMMIT") == 1;
}

void PgConnection::Settle() {
  if (!unanswered_) return;
  unanswered_ = false;
  while (pg_result* r = PQgetResult(conn_)) PQclear(r);
}

HRESULT PgConnection::Answer(pg_result* result, const std::string& sql, PgResult* out) {
  const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) return Failure(result, sql.c_str());
  if (out) *out = PgResult(result);
  else PQclear(result);
  return S_OK;
}

HRESULT PgConnection::ExecScript(const std::string& sql) {
  Settle();
  ++g_statementsSent;
  pg_result* result = PQexec(conn_, sql.c_str());
  const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    HRESULT hr = Failure(result, "a schema script");
    // A script that opened a transaction and failed inside it leaves it aborted: end it, so the connection
    // goes on working. The error information of the failure stays.
    if (PQtransactionStatus(conn_) == PQTRANS_INERROR) PQclear(PQexec(conn_, "ROLLBACK"));
    return hr;
  }
  PQclear(result);
  return S_OK;
}

HRESULT PgConnection::Copy(const std::string& sql) {
  Settle();
  ++g_statementsSent;
  pg_result* result = PQexec(conn_, sql.c_str());
  if (result && PQresultStatus(result) == PGRES_COPY_IN) {
    PQclear(result);
    return S_OK;
  }
  return Failure(result, sql.c_str());
}

HRESULT PgConnection::CopyData(const char* data, size_t size) {
  // Large pieces go in parts: libpq takes an int length.
  constexpr size_t kPart = 1 << 20;
  for (size_t done = 0; done < size; done += kPart) {
    const size_t part = std::min(kPart, size - done);
    if (PQputCopyData(conn_, data + done, static_cast<int>(part)) != 1) return Failure(nullptr, "COPY data");
  }
  return S_OK;
}

HRESULT PgConnection::CopyEnd(const char* failed) {
  if (PQputCopyEnd(conn_, failed) != 1) return Failure(nullptr, "COPY end");
  HRESULT hr = S_OK;
  // The statement's answer, then the end of the answers.
  while (pg_result* result = PQgetResult(conn_)) {
    if (PQresultStatus(result) != PGRES_COMMAND_OK && SUCCEEDED(hr)) {
      hr = failed ? E_ABORT : Failure(result, "COPY");
      if (failed) PQclear(result);
    } else {
      PQclear(result);
    }
  }
  return hr;
}

HRESULT PgConnection::Failure(pg_result* result, const char* what) {
  PgResult owned(result);
  const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  const std::string code = state ? state : "";
  const std::string message =
      Trimmed(result && *PQresultErrorMessage(result) ? PQresultErrorMessage(result) : PQerrorMessage(conn_));
  // Statement texts hold no values (those are parameters), so naming the statement shows nothing secret; only
  // its first words are kept to stay readable.
  std::string statement = what;
  if (statement.size() > 60) statement = statement.substr(0, 60) + "...";
  if (PQstatus(conn_) != CONNECTION_OK || code.rfind("08", 0) == 0 || code.rfind("57P", 0) == 0)
    return Fail(KSCI_E_ENGINE_NOT_AVAILABLE, "The connection to the database server was lost: " + message);
  if (code == "40001" || code == "40P01")
    return Fail(E_KSCI_LOCKED, "Another transaction changed the same data at the same time; nothing of this one "
                               "was applied: " + message);
  if (code == "55P03")
    return Fail(KSCI_E_BUSY, "The data is locked by another client of the database server: " + message);
  if (code == "53100") return Fail(KSCI_E_DISK_FULL, "The database server's disk is full: " + message);
  if (code == "53200") return Fail(KSCI_E_OUT_OF_MEMORY, "The database server is out of memory: " + message);
  return Fail(KSCI_E_SQL_ERROR, "Database error in \"" + statement + "\": " + message);
}
