#include "ArchiveDatabase.h"

#include <Base/Errors.h>
#include <Base/Utf.h>

#include <sqlite3.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr char kSchema[] =
    "CREATE TABLE archive(name TEXT NOT NULL, value TEXT);"
    "CREATE TABLE revisions(document_id TEXT NOT NULL, path TEXT, name TEXT, revision TEXT, revision_date REAL,"
    " created REAL, created_by TEXT, modified REAL, modified_by TEXT, file_type TEXT, size INTEGER, content BLOB,"
    " folder_id TEXT);"
    "CREATE TABLE folders(folder_id TEXT NOT NULL, parent_id TEXT, path TEXT, name TEXT, created REAL,"
    " created_by TEXT, modified REAL, modified_by TEXT, is_project INTEGER, folder_type TEXT);"
    "CREATE TABLE document_references(document_id TEXT NOT NULL, revision TEXT, reference_id TEXT,"
    " type_name TEXT, kind INTEGER, target_id TEXT, target_name TEXT, target_revision TEXT, target_text TEXT);"
    "BEGIN;";

// The final names of complete archives; the temporary ones end otherwise.
constexpr char kFinalPrefix[] = "Archive-";
constexpr char kFinalSuffix[] = ".db";

HRESULT Failure(int rc) { return rc == SQLITE_FULL ? HRESULT_FROM_WIN32(ERROR_DISK_FULL) : E_FAIL; }

// Writes the folder's entries (names made or removed in it) to the disk.
HRESULT SyncFolder(const std::filesystem::path& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno == EACCES ? HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED) : E_FAIL;
  const bool synced = fsync(fd) == 0;
  close(fd);
  return synced ? S_OK : E_FAIL;
}

// A prepared statement whose every value is bound as a parameter. A value that could not be bound makes the step
// fail, so no row is stored with a value silently missing.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
  ~Statement() { sqlite3_finalize(stmt_); }
  bool Prepared() const { return rc_ == SQLITE_OK; }
  void Text(int index, std::u16string_view text) {
    const std::string utf8 = WideToUtf8(text);
    Bound(sqlite3_bind_text(stmt_, index, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT));
  }
  // Empty text is stored as no value.
  void TextOrNull(int index, std::u16string_view text) {
    if (!text.empty()) Text(index, text);
  }
  void Real(int index, double value) { Bound(sqlite3_bind_double(stmt_, index, value)); }
  void Integer(int index, int64_t value) { Bound(sqlite3_bind_int64(stmt_, index, value)); }
  void Blob(int index, const std::vector<unsigned char>& bytes) {
    Bound(sqlite3_bind_blob64(stmt_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT));
  }
  int Step() { return bound_ == SQLITE_OK ? sqlite3_step(stmt_) : bound_; }
  std::string Column(int index) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
    return text ? text : "";
  }

 private:
  void Bound(int rc) {
    if (bound_ == SQLITE_OK) bound_ = rc;
  }

  sqlite3_stmt* stmt_ = nullptr;
  int rc_ = SQLITE_ERROR;
  int bound_ = SQLITE_OK;
};

}  // namespace

ArchiveDatabase::~ArchiveDatabase() { Discard(); }

void ArchiveDatabase::Discard() {
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
  if (!temporary_.empty()) {
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
    temporary_.clear();
  }
}

HRESULT ArchiveDatabase::Exec(const char* sql) {
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  return rc == SQLITE_OK ? S_OK : Failure(rc);
}

HRESULT ArchiveDatabase::Create(const std::filesystem::path& folder) {
  Discard();
  folder_ = folder;
  // A name of this process alone: two archivings into one folder never share a temporary file.
  temporary_ = folder / ("archive-" + std::to_string(getpid()) + "-" +
                         std::to_string(reinterpret_cast<uintptr_t>(this)) + ".partial");
  const int rc = sqlite3_open_v2(temporary_.c_str(), &db_,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE, nullptr);
  if (rc != SQLITE_OK) {
    // The file was never made by us: nothing to remove.
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
    temporary_.clear();
    return rc == SQLITE_CANTOPEN ? HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED) : Failure(rc);
  }
  const HRESULT hr = Exec(kSchema);
  if (FAILED(hr)) Discard();
  return hr;
}

HRESULT ArchiveDatabase::AddSetting(std::u16string_view name, std::u16string_view value) {
  if (!db_) return E_UNEXPECTED;
  Statement insert(db_, "INSERT INTO archive(name, value) VALUES(?1, ?2)");
  if (!insert.Prepared()) return E_FAIL;
  insert.Text(1, name);
  insert.Text(2, value);
  const int rc = insert.Step();
  return rc == SQLITE_DONE ? S_OK : Failure(rc);
}

HRESULT ArchiveDatabase::AddRevision(const ArchivedRevision& r) {
  if (!db_) return E_UNEXPECTED;
  Statement insert(db_,
                   "INSERT INTO revisions(document_id, path, name, revision, revision_date, created, created_by,"
                   " modified, modified_by, file_type, size, content, folder_id)"
                   " VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13)");
  if (!insert.Prepared()) return E_FAIL;
  insert.Text(1, r.documentId);
  insert.Text(2, r.path);
  insert.Text(3, r.name);
  insert.Text(4, r.revision);
  insert.Real(5, r.revisionDate);
  insert.Real(6, r.created);
  insert.Text(7, r.createdBy);
  insert.Real(8, r.modified);
  insert.Text(9, r.modifiedBy);
  insert.Text(10, r.fileType);
  insert.Integer(11, r.size);
  if (r.hasContent) insert.Blob(12, r.content);
  insert.TextOrNull(13, r.folderId);
  const int rc = insert.Step();
  return rc == SQLITE_DONE ? S_OK : Failure(rc);
}

HRESULT ArchiveDatabase::AddFolder(const ArchivedFolder& f) {
  if (!db_) return E_UNEXPECTED;
  Statement insert(db_,
                   "INSERT INTO folders(folder_id, parent_id, path, name, created, created_by, modified, modified_by,"
                   " is_project, folder_type) VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10)");
  if (!insert.Prepared()) return E_FAIL;
  insert.Text(1, f.folderId);
  insert.TextOrNull(2, f.parentId);
  insert.Text(3, f.path);
  insert.Text(4, f.name);
  insert.Real(5, f.created);
  insert.Text(6, f.createdBy);
  insert.Real(7, f.modified);
  insert.Text(8, f.modifiedBy);
  insert.Integer(9, f.isProject ? 1 : 0);
  insert.Text(10, f.folderType);
  const int rc = insert.Step();
  return rc == SQLITE_DONE ? S_OK : Failure(rc);
}

HRESULT ArchiveDatabase::AddReference(const ArchivedReference& r) {
  if (!db_) return E_UNEXPECTED;
  Statement insert(db_,
                   "INSERT INTO document_references(document_id, revision, reference_id, type_name, kind, target_id,"
                   " target_name, target_revision, target_text) VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9)");
  if (!insert.Prepared()) return E_FAIL;
  insert.Text(1, r.documentId);
  insert.Text(2, r.revision);
  insert.Text(3, r.referenceId);
  insert.Text(4, r.typeName);
  insert.Integer(5, r.kind);
  insert.TextOrNull(6, r.targetId);
  insert.TextOrNull(7, r.targetName);
  insert.TextOrNull(8, r.targetRevision);
  insert.TextOrNull(9, r.targetText);
  const int rc = insert.Step();
  return rc == SQLITE_DONE ? S_OK : Failure(rc);
}

double ArchiveDatabase::LatestArchiving(const std::filesystem::path& folder, std::u16string_view computer,
                                        std::u16string_view dataStore, std::u16string_view folderId) {
  double latest = 0;
  std::error_code failed;
  for (auto it = std::filesystem::directory_iterator(folder, failed);
       !failed && it != std::filesystem::directory_iterator(); it.increment(failed)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(kFinalPrefix, 0) != 0 || name.size() < sizeof kFinalSuffix ||
        name.compare(name.size() - (sizeof kFinalSuffix - 1), std::string::npos, kFinalSuffix) != 0) {
      continue;
    }
    std::error_code ignored;
    if (!it->is_regular_file(ignored)) continue;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(it->path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      Statement select(db,
                       "SELECT value FROM archive WHERE name = ?1"
                       " AND EXISTS(SELECT 1 FROM archive WHERE name = ?2 AND value = ?3)"
                       " AND EXISTS(SELECT 1 FROM archive WHERE name = ?4 AND value = ?5 COLLATE NOCASE)"
                       " AND EXISTS(SELECT 1 FROM archive WHERE name = ?6 AND value = ?7 COLLATE NOCASE)");
      if (select.Prepared()) {
        select.Text(1, kMomentSetting);
        select.Text(2, kFolderIdSetting);
        select.Text(3, folderId);
        select.Text(4, kDataStoreSetting);
        select.Text(5, dataStore);
        select.Text(6, kComputerSetting);
        select.Text(7, computer);
        while (select.Step() == SQLITE_ROW) {
          const std::string text = select.Column(0);
          char* end = nullptr;
          const double moment = std::strtod(text.c_str(), &end);
          if (end != text.c_str() && *end == '\0' && std::isfinite(moment) && moment > latest) latest = moment;
        }
      }
    }
    sqlite3_close(db);
  }
  return latest;
}

HRESULT ArchiveDatabase::Finish(std::filesystem::path* written) {
  if (!db_) return E_UNEXPECTED;
  HRESULT hr = Exec("COMMIT;");
  if (FAILED(hr)) {
    Discard();
    return hr;
  }
  const int closed = sqlite3_close(db_);
  db_ = nullptr;
  if (closed != SQLITE_OK) {
    Discard();
    return E_FAIL;
  }
  // The final name tells when the archive was made; a name already taken gets a number, as an earlier archive in
  // the folder is never replaced. link() refuses an existing name, so no other writer's file is overwritten.
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  for (int n = 1; n < 1000; ++n) {
    const std::string name = kFinalPrefix + std::string(stamp) + (n > 1 ? "-" + std::to_string(n) : "") + kFinalSuffix;
    const std::filesystem::path target = folder_ / name;
    if (link(temporary_.c_str(), target.c_str()) == 0) {
      if (written) *written = target;
      Discard();  // removes the temporary name only; the archive keeps its final one
      // The file's bytes were synced by the commit, its final name is not yet: the vault may lose what was
      // archived right after this returns, so the name must outlast a crash first. An archive whose name could not
      // be synced stays, but counts as not finished.
      return SyncFolder(folder_);
    }
    if (errno != EEXIST) break;
  }
  hr = errno == EACCES ? HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED) : E_FAIL;
  Discard();
  return hr;
}
