// The server back end's committed rows: the tables of one data store's schema on a PostgreSQL server
// (PgStoreSchema.h), reached through libpq.
//
// Connections: one for reads, one for the reads at a past moment (prepared statements that keep one plan, see
// Connect), one for commits, one for the changes made on their own (counters, IDs, catalogue), each opened on first
// use and opened again after the server dropped it, and each used by one thread at a time:
// libpq's connections are not thread-safe, and a statement sent into another thread's open commit would run inside
// it. A read statement sees whole commits (the server's statement snapshot); the reads of one call that takes
// several statements (Store::ReadScope) share one read-only server transaction that keeps one snapshot, on a
// connection the thread holds meanwhile, taken from a pool of such connections: they see one state of the
// committed rows, like the embedded store's reads inside its read transaction. A commit is one server transaction; commits of every client of the store (other
// processes, other vault servers) take the store's transaction-scoped advisory lock first, so they follow each
// other as the embedded store's do: every conflict check and moment inside a commit sees all commits before it,
// and a connection lost mid-commit leaves nothing of it (the server rolls the transaction back). The commits of one
// process that come together share that server transaction, its lock and its flush (Store::WriteGroup), each
// inside a savepoint of its own.
//
// Threads: reads and changes of their own may come from any thread (each kind shares its connection under a mutex
// of its own); the commit calls come from the one thread that holds the Store's lock.
#pragma once

#include "PgConnection.h"
#include "PgNameStatistics.h"
#include "StoreRows.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class PgRows : public StoreRows {
 public:
  // schema: the data store's schema name (checked and quoted here). Connects at once, so that a server that
  // cannot be reached is reported at open; KSCI_E_ENGINE_NOT_AVAILABLE then.
  static HRESULT Open(const PgAccount& account, const std::u16string& schema, std::unique_ptr<PgRows>* out);

  HRESULT ReadItem(const GUID& id, Moment m, bool* found, StoreItem* out) override;
  HRESULT ListItems(const GUID* classId, Moment m, std::vector<GUID>* out) override;
  HRESULT ListItemsEverWithAttribute(const std::u16string& key, std::set<GUID>* out) override;
  HRESULT ReadAttributeRows(const GUID& item, const std::u16string& key, Moment m,
                            std::map<GUID, StoreAttribute>* rows) override;
  HRESULT ListAttributeRows(const GUID& item, Moment m, const Moment* since, const AttributeFn& fn) override;
  HRESULT ListLevelAttributeRows(const GUID& item, const GUID& level, const AttributeFn& fn) override;
  HRESULT ReadLinkRows(const StoreLinkFilter& filter, Moment m,
                       std::map<std::tuple<StoreLinkKey, GUID>, StoreLink>* rows) override;
  HRESULT ReadLinkRowsOfEach(const StoreLinkFilter& filter, std::optional<GUID> StoreLinkFilter::*end,
                             const std::vector<GUID>& ids, Moment m, std::vector<LinkRows>* rows) override;
  HRESULT ReadLinkEnds(const StoreLinkFilter& filter, std::optional<GUID> StoreLinkFilter::*near,
                       std::optional<GUID> StoreLinkFilter::*far, const std::vector<GUID>& ids,
                       std::vector<GUID>* out) override;
  HRESULT ReadLastMoment(Moment* out) override;
  void BeginSnapshot() override;
  void EndSnapshot() override;
  HRESULT BeginCommit() override;
  HRESULT EndCommit(bool keep) override;
  HRESULT BeginMember() override;
  HRESULT EndMember(bool keep) override;
  bool CommitLost() override;
  HRESULT StampCommit(Moment* out) override;
  HRESULT ItemIsCurrent(const GUID& id, bool* current) override;
  HRESULT ListCurrentItemsFrom(const GUID& first, size_t limit, std::vector<GUID>* out) override;
  HRESULT EstimateItemRows(int64_t* out) override;
  HRESULT ItemsAreCurrent(const std::vector<GUID>& ids, std::vector<bool>* current) override;
  HRESULT FindAttributeChangedSince(const std::vector<AttributeRef>& rows, Moment since, const std::vector<Moment>& own,
                                    ptrdiff_t* changed) override;
  HRESULT FindLinkChangedSince(const std::vector<LinkRef>& links, Moment since, const std::vector<Moment>& own,
                               ptrdiff_t* changed) override;
  HRESULT PurgeItemRows(const GUID& id) override;
  HRESULT WriteItemRow(const StoreItem& item, bool fresh, Moment commit) override;
  HRESULT WriteAttributeRow(const GUID& item, const std::u16string& key, const StoreAttribute& row, bool fresh,
                            Moment commit) override;
  HRESULT WriteLinkRow(const StoreLink& link, bool fresh, Moment commit) override;
  HRESULT WriteCounter(const GUID& owner, const std::u16string& name, uint32_t value, Moment commit) override;
  HRESULT RecordSteps(const std::string& owner, const std::vector<StoreFileStep>& steps, int64_t* first,
                      int64_t* last) override;
  HRESULT ListSteps(std::vector<RecordedStep>* out) override;
  HRESULT ForgetSteps(int64_t first, int64_t last) override;
  HRESULT ReserveIds(uint64_t count, uint64_t* first) override;
  HRESULT ReadCounter(const GUID& owner, const std::u16string& name, uint32_t* value) override;
  HRESULT AdvanceCounter(const GUID& owner, const std::u16string& name, const uint32_t* from, uint32_t step,
                         uint32_t* value) override;
  HRESULT RegisterAttribute(const std::u16string& key, const std::u16string& fullName, uint16_t vt,
                            uint8_t flags) override;
  HRESULT ListAttributeNames(std::vector<std::pair<std::u16string, uint16_t>>* out) override;
  HRESULT SetItemOption(const GUID& id, int32_t value) override;
  HRESULT DeclareProperty(const std::u16string& path, int32_t a, int32_t b) override;
  HRESULT CheckRows(std::vector<std::string>* problems) override;
  HRESULT MendRows() override;

  // Copies the rows of source (a store in the same database of the same server) into this store, which must hold
  // no items, in one server transaction under this store's lock: every row version (withHistory false: the
  // current ones only) of the members' items (null: all items), their attributes and the links whose both ends are
  // members; counters, catalogue, options and declared properties; the last moment and ID sequence rise to the
  // source's. Stores of another database or server -> E_NOTIMPL (the server cannot read across databases); a
  // target holding items -> E_UNEXPECTED. (PgRowsImport.cpp)
  HRESULT ImportFrom(const PgRows& source, const std::vector<GUID>* members, bool withHistory);

  // For services that read rows with SQL of their own (the query index): a read statement on the reading
  // connection, in the store's schema, and the stored forms of values in its parameters and answers.
  HRESULT ReadSql(const std::string& sql, const std::vector<PgParam>& params, PgResult* out);
  static std::string GuidParam(const GUID& id);
  static std::string TextParam(const std::u16string& text);  // a text as the text columns hold it
  static std::string KeyParam(const std::u16string& key);    // a name key as the key columns hold it
  // Key texts up to this many bytes are held whole; longer ones shortened (PgRows.cpp).
  static constexpr size_t kWholeKeyBytes = 1800;
  // The same for a key column's text as engines before the shortened keys held every key (whole).
  static std::string KeyOfWholeKey(const std::string& stored);
  static std::string BytesParam(const std::vector<uint8_t>& bytes);
  static std::string NumberParam(double d);
  static GUID GuidColumn(const PgResult& r, int row, int column);
  static StoreValue ValueColumns(const PgResult& r, int row, int at);  // from the columns vt, ival, dval, sval, bval

  // Samples of the names' values, by which the query index chooses how to read them.
  PgNameStatistics& NameStatistics() { return nameStatistics_; }

  // The commit connection's server process (tests end it to simulate a lost connection).
  int CommitBackendPid() const { return commit_ ? commit_->BackendPid() : 0; }

 private:
  PgRows() = default;
  // A usable connection in *connection (kept, or opened again), its search path set to the schema. genericPlans:
  // its prepared statements keep the plan made without their values (see PgRows.cpp).
  HRESULT Connect(std::unique_ptr<PgConnection>* connection, bool genericPlans = false);
  // A statement that may run twice (a read, the start of a commit) on *connection outside any transaction. A
  // connection the server ended while it sat idle (a restart, an administrator) shows so only at its next
  // statement: that statement runs once more on a new connection instead of failing.
  // exec: how it runs (PgConnection::Exec, or ExecPrepared).
  using ExecFn = HRESULT (PgConnection::*)(const std::string&, const std::vector<PgParam>&, PgResult*);
  HRESULT ExecRepeatable(std::unique_ptr<PgConnection>* connection, const std::string& sql,
                         const std::vector<PgParam>& params, PgResult* out, ExecFn exec = &PgConnection::Exec,
                         bool genericPlans = false);
  // A read statement on the reading connection.
  HRESULT Read(const std::string& sql, const std::vector<PgParam>& params, PgResult* out);
  // A read prepared at its first use (see ExecPrepared) on the connection for the reads at a past moment.
  HRESULT ReadPrepared(const std::string& sql, const std::vector<PgParam>& params, PgResult* out);
  // A statement outside any commit, committed at once, on the connection for changes of their own.
  HRESULT Direct(const std::string& sql, const std::vector<PgParam>& params, PgResult* out = nullptr);
  // A write statement inside the open commit (the rows waiting for COPY go first, so statements keep their order).
  HRESULT Write(const std::string& sql, const std::vector<PgParam>& params, PgResult* out = nullptr);
  // The same for a statement over a set of keys (an array parameter): see ExecByKeys.
  HRESULT WriteByKeys(const std::string& sql, const std::vector<PgParam>& params, PgResult* out);
  // A statement of the open commit over a set of keys, run as one lookup per key through the table's index. The
  // planner, costing such lookups as reads from disk, would rather hash every current row of the table once per
  // statement, which in a table of a million rows costs more than looking up a hundred thousand keys (the rows of
  // a store in use are in memory), and whose cost grows with the table rather than with the commit.
  HRESULT ExecByKeys(const std::string& sql, const std::vector<PgParam>& params, PgResult* out);
  // New rows of a commit wait in COPY's text form and go to the server in one COPY per table: one round trip for
  // many rows instead of one each. A failure shows at the next statement or at the commit, which then fails whole.
  void Queue(std::string* buffer, const std::vector<PgParam>& row);
  // The current versions a commit ends (attribute values and links it changes) wait too, their keys as arrays,
  // and end in one UPDATE per table and batch, sent before the queued new rows (which would else be ended too,
  // or clash with the current version's key).
  struct QueuedEnds {
    std::vector<std::string> columns;  // one array text per key column
    size_t rows = 0;
    size_t bytes = 0;
  };
  void QueueEnd(QueuedEnds* ends, const std::vector<std::string>& key);
  HRESULT FlushQueued();
  void DropQueued();  // the queued rows and ends go unsent
  HRESULT FlushEnds();
  bool QueuedBelowBound() const;  // false: the queues are to go out now

  PgAccount account_;
  std::string schema_;      // quoted
  std::mutex readMutex_;
  std::unique_ptr<PgConnection> read_;    // guarded by readMutex_
  std::mutex pastMutex_;
  std::unique_ptr<PgConnection> past_;    // guarded by pastMutex_; generic plans
  std::mutex snapshotsMutex_;
  std::vector<std::unique_ptr<PgConnection>> idleSnapshots_;  // guarded by snapshotsMutex_
  std::unique_ptr<PgConnection> commit_;  // used under the Store's lock
  std::mutex directMutex_;
  std::unique_ptr<PgConnection> direct_;  // guarded by directMutex_
  std::string queuedItems_, queuedAttrs_, queuedLinks_;  // rows waiting for COPY; used under the Store's lock
  QueuedEnds endedAttrs_, endedLinks_;  // versions waiting to be ended at endMoment_; used under the Store's lock
  Moment endMoment_ = 0;
  PgNameStatistics nameStatistics_;
};
