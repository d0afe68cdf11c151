#include "PgSchemaBackup.h"

#include "DataServerFiles.h"
#include "DataServerProgress.h"
#include "PgClientTool.h"
#include "PgIdentifier.h"
#include "PgStoreSchema.h"

#include <Base/Utf.h>
#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>
#include <Com/StdInterfaces.h>
#include <Engine/EngineCodes.h>

#include <filesystem>
#include <random>
#include <set>
#include <string_view>

namespace fs = std::filesystem;

namespace {

constexpr char16_t kSource[] = u"Engine data server";

HRESULT Fail(HRESULT hr, const std::u16string& text) { return CvSetErrorInfo(hr, kSource, text.c_str()); }

// The description of the thread's error information (taken), to carry it into a clearer one.
std::u16string TakeErrorText() {
  IErrorInfo* info = nullptr;
  std::u16string text;
  if (GetErrorInfo(0, &info) == S_OK && info) {
    BSTR description = nullptr;
    if (SUCCEEDED(info->GetDescription(&description)) && description) text = description;
    SysFreeString(description);
    info->Release();
  }
  return text;
}

// A schema name no store uses: the restore's rows wait there, unseen, until the swap.
std::u16string FreshSchemaName() {
  std::random_device random;
  char text[40];
  std::snprintf(text, sizeof text, "cvrestore_%08x%08x", random(), random());
  return Utf8ToWide(text);
}

std::string WithoutQuotes(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != '"') out += c;
  return out;
}

// Reads pg_restore's text form of the archive's data and sends the rows of the engine's tables into the fresh
// schema through COPY. Only the COPY blocks are read; every other line of the text (settings, sequence values,
// comments) is passed over, and the statements that reach the server are the engine's own.
class ArchiveLoader {
 public:
  ArchiveLoader(PgConnection& connection, const std::string& freshQuoted)
      : connection_(connection), fresh_(freshQuoted) {}

  HRESULT Feed(const char* data, size_t size) {
    pending_.append(data, size);
    size_t start = 0;
    HRESULT hr = S_OK;
    for (size_t end; SUCCEEDED(hr) && (end = pending_.find('\n', start)) != std::string::npos; start = end + 1)
      hr = Line(std::string_view(pending_).substr(start, end - start));
    pending_.erase(0, start);
    return hr;
  }

  // Ends a COPY still open after a failure, so that the transaction can be rolled back.
  void Abandon() {
    if (state_ == State::Copying) connection_.CopyEnd("the restore failed");
    state_ = State::Between;
  }

  // After the last piece: every block ended, and the engine's essential tables came.
  HRESULT Finish() {
    if (!pending_.empty() || state_ != State::Between) {
      return Fail(KSCI_E_INCOMPATIBLEDATABASE, u"The backup file ends in the middle of a table.");
    }
    for (const PgStoreTable& table : PgStoreTables())
      if (table.essential && !seen_.count(table.name))
        return Fail(KSCI_E_INCOMPATIBLEDATABASE,
                    u"The backup file holds no data store of this engine (no table \"" + Utf8ToWide(table.name) + u"\").");
    return S_OK;
  }

 private:
  enum class State { Between, Copying, Skipping };

  HRESULT Line(std::string_view line) {
    const bool end = line == "\\.";
    switch (state_) {
      case State::Copying:
        if (end) {
          state_ = State::Between;
          return connection_.CopyEnd();
        }
        row_.assign(line);
        row_ += '\n';
        return connection_.CopyData(row_.data(), row_.size());
      case State::Skipping:
        if (end) state_ = State::Between;
        return S_OK;
      case State::Between:
        return line.rfind("COPY ", 0) == 0 ? Begin(line) : S_OK;
    }
    return S_OK;
  }

  // "COPY <schema>.<table> (<columns>) FROM stdin;"
  HRESULT Begin(std::string_view line) {
    const size_t open = line.find(" ("), close = line.rfind(") FROM stdin;");
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
      return Fail(KSCI_E_INCOMPATIBLEDATABASE, u"The backup file holds a table block of an unknown form.");
    const std::string_view target = line.substr(5, open - 5);
    const std::string name = WithoutQuotes(target.substr(target.rfind('.') + 1));
    const std::string columns = WithoutQuotes(line.substr(open + 2, close - open - 2));
    for (const PgStoreTable& table : PgStoreTables()) {
      if (name != table.name) continue;
      if (columns != table.columns || !seen_.insert(name).second)
        return Fail(KSCI_E_INCOMPATIBLEDATABASE,
                    u"The backup file's table \"" + Utf8ToWide(name) + u"\" does not fit this engine's.");
      state_ = State::Copying;
      return connection_.Copy("COPY " + fresh_ + "." + table.name + " (" + table.columns + ") FROM STDIN");
    }
    state_ = State::Skipping;  // a table of someone else's in the schema: not the engine's to restore
    return S_OK;
  }

  PgConnection& connection_;
  const std::string fresh_;
  std::string pending_, row_;
  State state_ = State::Between;
  std::set<std::string> seen_;
};

// Inside the open server transaction: the fresh schema takes the store's place (a present store schema dropped).
// The store's lock comes first, so that the commits of other clients end before the swap or begin after it.
HRESULT Swap(PgConnection& connection, const std::u16string& schema, const std::string& quoted,
             const std::string& freshQuoted) {
  bool present = false, store = false;
  HRESULT hr = PgLockStore(connection, quoted);
  if (SUCCEEDED(hr)) hr = PgSchemaPresent(connection, schema, &present);
  if (SUCCEEDED(hr) && present) hr = PgStoreSchemaExists(connection, schema, &store);
  if (SUCCEEDED(hr) && present && !store)
    hr = Fail(KSCI_E_INCOMPATIBLEDATABASE,
              u"The schema '" + schema + u"' holds no data store of this engine; it is not replaced.");
  if (SUCCEEDED(hr) && present) hr = connection.Exec("DROP SCHEMA " + quoted + " CASCADE");
  if (SUCCEEDED(hr)) hr = connection.Exec("ALTER SCHEMA " + freshQuoted + " RENAME TO " + quoted);
  return hr;
}

// The serial columns' sequences continue after the restored rows (links keep their order by them).
HRESULT ContinueSequences(PgConnection& connection, const std::string& freshQuoted) {
  for (const char* table : {"links", "publications"}) {
    const std::string qualified = freshQuoted + "." + table;
    HRESULT hr = connection.Exec("SELECT setval(pg_get_serial_sequence($1, 'seq'), coalesce((SELECT max(seq) FROM " +
                                     qualified + "), 0) + 1, false)",
                                 {qualified});
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

}  // namespace

std::string PgSchemaBackup::FileName(const std::u16string& schema) { return WideToUtf8(schema) + ".pgdump"; }

HRESULT PgSchemaBackup::Dump(const PgAccount& account, const std::u16string& schema, const std::string& target,
                             DataServerProgress* progress) {
  std::string quoted;
  HRESULT hr = PgQuoteName(schema, "schema", &quoted);
  if (FAILED(hr)) return hr;
  if (progress) progress->SetTotal(1);
  if (progress && FAILED(hr = progress->Step(0))) return hr;
  const std::string partial = target + ".partial";
  std::vector<std::string> args = PgClientTool::ConnectionOptions(account);
  // The quoted name is matched exactly (a bare pattern would fold its case); --strict-names fails when it is gone.
  args.insert(args.end(), {"--format=custom", "--strict-names", "--schema=" + quoted, "--file=" + partial});
  hr = PgClientTool::Run("pg_dump", args, account.password, nullptr);
  // pg_dump flushes the file it wrote; the rename is made durable here.
  if (SUCCEEDED(hr)) hr = DataServerFiles::PutInPlace(partial, target);
  if (FAILED(hr)) {
    std::error_code ec;
    fs::remove(partial, ec);
    return hr;
  }
  return progress ? progress->Step(1) : S_OK;
}

HRESULT PgSchemaBackup::Restore(const PgAccount& account, const std::u16string& schema, const std::string& archive,
                                DataServerProgress* progress) {
  const std::u16string fresh = FreshSchemaName();
  std::string quoted, freshQuoted;
  HRESULT hr = PgQuoteName(schema, "schema", &quoted);
  if (SUCCEEDED(hr)) hr = PgQuoteName(fresh, "schema", &freshQuoted);
  if (SUCCEEDED(hr) && !fs::is_regular_file(archive))
    hr = Fail(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), u"The backup folder holds no backup of a server data store.");
  std::unique_ptr<PgConnection> connection;
  if (SUCCEEDED(hr)) hr = PgConnection::Open(account, &connection);
  if (FAILED(hr)) return hr;
  if (progress) progress->SetTotal(3);
  if (progress && FAILED(hr = progress->Step(0))) return hr;

  hr = connection->ExecScript("BEGIN");
  if (SUCCEEDED(hr)) hr = PgCreateStoreTables(*connection, freshQuoted);
  if (SUCCEEDED(hr)) hr = connection->Exec("DELETE FROM " + freshQuoted + ".meta");  // the archive brings its own
  ArchiveLoader loader(*connection, freshQuoted);
  if (SUCCEEDED(hr)) {
    bool loaderFailed = false;
    hr = PgClientTool::Run("pg_restore", {"--data-only", "--file=-", archive}, std::string(),
                           [&](const char* data, size_t size) {
                             HRESULT fed = loader.Feed(data, size);
                             loaderFailed = FAILED(fed);
                             return fed;
                           });
    if (FAILED(hr) && !loaderFailed)
      hr = Fail(KSCI_E_INCOMPATIBLEDATABASE, u"The backup file cannot be read: " + TakeErrorText());
  }
  if (SUCCEEDED(hr)) hr = loader.Finish();
  if (SUCCEEDED(hr)) hr = ContinueSequences(*connection, freshQuoted);
  if (SUCCEEDED(hr) && progress) hr = progress->Step(1);
  if (SUCCEEDED(hr)) hr = Swap(*connection, schema, quoted, freshQuoted);
  if (SUCCEEDED(hr) && progress) hr = progress->Step(2);
  if (SUCCEEDED(hr)) hr = connection->ExecScript("COMMIT");
  if (FAILED(hr)) {
    loader.Abandon();
    if (connection->InTransaction()) connection->ExecScript("ROLLBACK");
    return hr;
  }
  return progress ? progress->Step(3) : S_OK;
}
