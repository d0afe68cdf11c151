// The engine's internal storage API: one Store per open data store (one SQLite database in WAL mode) and
// StoreTransaction, the unit of work every COM face of the engine runs in. The transaction's logic (change sets,
// overlays, visibility, moments, conflicts) reaches the committed rows only through StoreRows (StoreRows.h), the
// narrow interface a back end implements; SqliteRows is the embedded one. The COM objects (transaction,
// compound item service, items, enumerators, queries, streams, copies) are thin layers over these two classes.
//
// Data model (all of it persistent except the transactions' change sets):
//   item       id, class id, 16-bit state word, lock flag; exists from its creation moment until purged.
//   attribute  (item, name, level) -> value or deletion marker, write mode 0/1. Names compare without case.
//              level = the context level ID the value belongs to; GUID_NULL = context-free.
//   link       (parent, child, link object, role, level) -> live or ended record with word, kind, creation
//              date/context, deletion date/context, reserved word. GUID_NULL link object = none.
//   counter    (owner, name) -> 32-bit value.
// Every attribute, link and item row is a row version valid over [from, to) in moments; the version valid at
// the present has to = kStoreForever. A change closes the current version and opens a new one at the commit
// moment, so reads at a past moment see the state valid then.
//
// Visibility through a context path (c1..cn, root first):
//   attribute: the row at the deepest ci that holds a value or a deletion for the name, else the context-free
//              row, else none. A deletion marker reads as none.
//   link:      per identity (parent, child, link object, role), the row at the deepest ci (or context-free)
//              decides live or ended. A path of count 0 in link lookups means "any level": every row.
//
// Transactions (state diagram):
//   Begun --Start--> Active --Commit/Abort--> Ended ; a present-time Active transaction may Flush (intermediate
//   commit) any number of times. A present-time transaction reads the latest committed rows (other commits show
//   at once; each single read sees whole commits; the descriptive attributes and links of the schema and the
//   contexts, and those items' rows, it keeps once read until the process writes again, StoreKeptRows.h)
//   overlaid by its own changes; of two transactions that change one attribute value or link row, the first to
//   commit wins and the other's commit fails (invariant 1). A transaction begun at a past moment is in history
//   mode: it reads the store as it was at that moment and refuses every write with E_ACCESSDENIED.
// Invariants:
//   1. Changes live in the transaction's private change set until Commit; no SQLite write lock is held between
//      calls. A large set keeps only its newest rows in memory and the rest in a temporary database of its own
//      (StoreSpill), so its memory stays bounded whatever its size. Commit applies the whole set in one SQLite transaction; either all of it is durable or none.
//      A commit whose set no longer fits the committed store fails whole with KSCI_E_NEWER_VALUE_EXIST, naming
//      the item: an item it creates was created by another commit meanwhile, or an item it changes was purged,
//      or (first committer wins) an attribute value or link row it changes was changed by another commit since
//      the transaction began, its own flushes aside (then the error names the property or link too). The check
//      counts from the transaction's begin, not from its first read of the row: a write on another's newer value
//      that the transaction has read since is refused too, as the engine does not record what each read (the
//      queries' included) saw, so that no read can let an unseen change be overwritten. Bookkeeping
//      the object layer stamps on shared objects ("_FTUPDATED") is exempt: its last write wins.
//      Commits of one Store that come while another is being written are written together next, in one transaction
//      of the back end with one flush and one commit moment (StoreCommitGroups): each still whole or not at all,
//      the first of two that change one row still the winner (a later one of the group checks against the
//      earlier ones' rows, which carry the group's moment).
//      The file steps of its content streams are recorded in that transaction too (StoreCommitHook), so a
//      crash after it leaves them to the next open, which runs them: streams are as durable as the rows.
//   2. Commit moments of a data store strictly increase and are at least kStoreMomentStep apart (the commits of
//      one group share theirs: they commit at the same moment); a commit takes
//      the clock's time unless that would break this, so "a moment minus 1 ms" always lies between two commits.
//      A commit that comes sooner than the step waits for the clock: before its group is taken, holding no lock
//      (the commits that come meanwhile join its group, and other clients' commits go on), and again inside the
//      commit lock (which the commits of every client take) only when another client committed meanwhile; so
//      moments never run ahead of it, whatever the number of writers. Only a clock set back (or frozen) leaves
//      them ahead, and a committed moment is never refused as future. One writer's commits follow
//      each other at most once a step: the moments must be more than 1 ms apart, and no later than the clock.
//   3. A joined transaction writes into its coordinator's change set; its Commit/Abort are no-ops
//      ("Complete"): the coordinator decides.
//   4. Work brackets nest: EndWork keeps the bracket's changes, AbortWork restores the set as it was at the
//      matching BeginWork.
//
// Threads: a Store has one writing SQLite connection, used under its mutex (Lock()) by commits and other
// writes, and a pool of reading connections: a read (ReadLock(), ReadScope) takes one for its duration, so it
// reads the last committed snapshot (WAL) and never waits for a commit running on another thread. Transactions
// of one Store may be used from several threads; a StoreTransaction itself is not thread-safe (one caller at a
// time). Two Stores opened on the same file are independent. Fresh IDs and counters are changes of their own: they
// take neither the Store's mutex nor its writing connection, but a connection of their own (the server store's
// back end has its own too), so that they answer while a commit runs, in this process or another. On the embedded
// store they are kept in a side database beside the store's file (CountersPath), whose write lock only they take,
// each for one short step: a Next there counts on from its value there, or from the store's own counters row when
// that holds a reset committed after it (a reset is a row of the commit, stamped with its moment). On the server
// store they wait for nothing but a commit that resets that very counter. IDs come from a reserved block in memory.
//
// Values: what a back end cannot hold as given (a text with a lone surrogate, a NaN) is refused with E_INVALIDARG
// where it is written or asked for; every other value reads back to the last bit (StoreCheckValue).
//
// Errors: every function returns an HRESULT (S_OK / S_FALSE on success); on failure it has already set the
// thread's error information (CvSetErrorInfo) with a description, so COM faces may return the code as it is.
#pragma once

#include "StoreCommitGroups.h"

#include <Base/Errors.h>
#include <Engine/EngineCodes.h>
#include <Base/Guid.h>
#include <Base/Types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

struct VARIANT;
struct PgAccount;
struct sqlite3;
struct sqlite3_stmt;

using Moment = double;  // OLE DATE, UTC

constexpr Moment kStoreForever = 1e9;                        // "to" of the row version valid now
constexpr Moment kStoreMomentStep = 2.0 / 86400000.0;         // 2 ms between commit moments
constexpr Moment kStoreMillisecond = 1.0 / 86400000.0;

// The current UTC time as a moment (precise clock; follows the platform's clock test hooks).
Moment StoreNow();

// Refuses a data store whose recorded format is later than the `known` one of this engine's back end:
// KSCI_E_INCOMPATIBLEDATABASE with error information naming it as made by a newer version of the engine.
HRESULT StoreRefuseNewerFormat(int64_t format, int known);

// Item state word bits the engine itself gives meaning to; other bits are stored unchanged.
constexpr uint16_t kItemStateVersioned = 0x10;
constexpr uint16_t kItemStateLinkObject = 0x100;
constexpr uint16_t kItemStateParentEnd = 0x200;

// A stored value. vt is a VARTYPE: VT_EMPTY (0) = none. Integers (VT_I1/I2/I4/I8/UI1/UI2/UI4/UI8/INT/UINT/BOOL,
// VT_ERROR) in i (VT_BOOL as 0 / -1; VT_CY as the scaled 64-bit integer), floats (VT_R4/R8/DATE) in d, VT_BSTR in
// s, VT_ARRAY|VT_UI1 in bytes.
struct StoreValue {
  uint16_t vt = 0;
  int64_t i = 0;
  double d = 0;
  std::u16string s;
  std::vector<uint8_t> bytes;

  bool IsNone() const { return vt == 0; }
};
bool operator==(const StoreValue& a, const StoreValue& b);
inline bool operator!=(const StoreValue& a, const StoreValue& b) { return !(a == b); }

// What the databases hold exactly: texts are kept in UTF-8, which has no form for a lone surrogate (half of a
// UTF-16 pair without its other half), and the embedded database keeps a NaN as no value at all. Everything
// else (U+FFFE and U+FFFF, NUL inside a text, infinities, -0.0) is kept to the last bit on both back ends. A text
// or value the store cannot hold is refused (E_INVALIDARG with error info) where it is written or asked for,
// so that it is never changed on the way nor met as another one. `what` names the text in the error.
bool StoreTextHoldable(const std::u16string& text);
HRESULT StoreCheckText(const std::u16string& text, const char16_t* what);
HRESULT StoreCheckValue(const StoreValue& value);
// The same for a VARIANT that may become a stored value or be compared with one (a query's operand); a type
// the store does not keep is not refused here.
HRESULT StoreCheckVariant(const VARIANT& value);

// VARIANT <-> StoreValue. ValueFromVariant: VT_NULL and VT_EMPTY give none; by-reference variants are read
// through; objects and other types -> E_INVALIDARG (with error info). ValueToVariant: none gives VT_NULL; *out
// must be initialised; the caller owns what it holds afterwards.
HRESULT StoreValueFromVariant(const VARIANT& v, StoreValue* out);
HRESULT StoreValueToVariant(const StoreValue& v, VARIANT* out);
// The value of a row's (vt, val) columns.
StoreValue StoreColumnValue(sqlite3_stmt* st, int vtColumn, int valColumn);
// The same into *out, reusing the memory it holds (for reads of many rows).
void StoreReadColumnValue(sqlite3_stmt* st, int vtColumn, int valColumn, StoreValue* out);
// Texts are UTF-16 in the engine and UTF-8 in its databases, converted here and never by SQLite: its conversion
// turns U+FFFE and U+FFFF into U+FFFD when reading and drops a leading U+FEFF or U+FFFE as a byte order mark
// when binding. Bind every text through these.
void StoreBindText(sqlite3_stmt* st, int k, const std::u16string& s);
std::u16string StoreColumnText(sqlite3_stmt* st, int k);

// Case-insensitive key of an attribute name (Unicode simple upper-case of every code point).
std::u16string StoreNameKey(const std::u16string& name);

// A context path: level IDs, root first. Empty = no context.
using StorePath = std::vector<GUID>;
StorePath StoreMakePath(LONG count, const GUID* ids);  // null ids or count <= 0 -> empty

struct StoreItem {
  GUID id{};
  GUID classId{};
  uint16_t state = 0;
  bool locked = false;
  Moment created = 0;
};

// One visible (or, for enumerations, stored) attribute row.
struct StoreAttribute {
  std::u16string name;  // as first written
  GUID level{};         // GUID_NULL = context-free
  int32_t mode = 0;
  StoreValue value;     // none = deletion marker
  Moment written = 0;   // moment of the change (the transaction's provisional moment while uncommitted)
  bool removed = false; // change sets only: the row leaves its level (reads fall through to outer levels)
};

struct StoreLinkKey {
  GUID parent{};
  GUID child{};
  GUID linkObject{};
  GUID role{};
};
bool operator<(const StoreLinkKey& a, const StoreLinkKey& b);
bool operator==(const StoreLinkKey& a, const StoreLinkKey& b);

// One link row; mirrors the 120-byte KSLINK record plus the level and the kind.
struct StoreLink {
  StoreLinkKey key;
  GUID level{};            // GUID_NULL = context-free
  Moment created = 0;      // creation date
  Moment deleted = 0;      // 0 while live
  GUID createdContext{};
  GUID deletedContext{};
  uint32_t word = 0;
  uint32_t reserved = 0;
  int32_t kind = 0;
  Moment written = 0;      // moment of the row version
  bool removed = false;    // change sets only: the row leaves its level (reads fall through to outer levels)
  // Listing order among links of one creation date: the order they were made in (pending links count from
  // kStorePendingLinkOrder; a commit writes them in that order, and the row's position in the table keeps it).
  uint64_t order = 0;

  bool Live() const { return deleted == 0; }
};

constexpr uint64_t kStorePendingLinkOrder = uint64_t{1} << 62;

// The 120-byte KSLINK record (little-endian) and its conversion.
constexpr size_t kKsLinkSize = 120;
void StoreLinkToRecord(const StoreLink& link, uint8_t record[kKsLinkSize]);
StoreLink StoreLinkFromRecord(const uint8_t record[kKsLinkSize]);

// Which links a lookup wants. Unset optionals match anything.
struct StoreLinkFilter {
  std::optional<GUID> parent;
  std::optional<GUID> child;
  std::optional<GUID> linkObject;
  std::optional<GUID> role;
  bool anyLevel = false;   // true: every row of every level (path ignored); false: visibility through the path
  bool liveOnly = true;    // false: ended links too (with their deletion data)
};

// The rows a commit's conflict check asks the back end about: attribute rows by item, name key and level; link
// rows by identity and level.
struct StoreAttributeRef {
  GUID item{};
  std::u16string key;
  GUID level{};
};
using StoreLinkRef = std::tuple<StoreLinkKey, GUID>;

class StoreTransaction;
class StoreSpill;
class StoreRows;
class StoreCounters;
class StoreKeptRows;
class ItemReadAhead;

// One file operation that publishes work done outside the database: renames `source` over `target`, or
// removes `target` when `source` is empty. Steps are idempotent (a rename whose source is gone is done).
struct StoreFileStep {
  std::string source;
  std::string target;
};

// Flushes the steps' source files to the disk (before the commit that records them). A failure sets error
// information (KSCI_E_STREAMSTOREFULL on a full disk, else KSCI_E_FILE_ERROR).
HRESULT StoreSyncSources(const std::vector<StoreFileStep>& steps);

// Work outside the database that follows a transaction's fate (content streams). The commit (or a flush) asks
// for the steps that publish it and records them in the same SQLite transaction as the rows; once that is
// durable it runs them and forgets the record. A process that dies in between leaves the record, and the next
// Store::Open of the database runs the steps then, so committed work is never lost. An abort drops the work.
class StoreCommitHook {
 public:
  virtual ~StoreCommitHook() = default;
  // The steps in the order they must run, their sources made durable first; an empty list: nothing to publish.
  virtual HRESULT Steps(std::vector<StoreFileStep>* out) = 0;
  // The steps have run: the work is published, forget it.
  virtual void Published() = 0;
  virtual void Drop() = 0;
};

// The longest a write waits for the store's other writers (the commits of other Stores and processes, and the
// server's locks on a server store) before it fails with KSCI_E_BUSY; 0 restores the default (10 s). Connections
// opened afterwards take it (tests make it short).
void StoreSetBusyTimeout(uint32_t milliseconds);
uint32_t StoreBusyTimeout();

// Test seam: the number of pending rows a change set keeps in its maps before they move into its spill (0: the
// default), so that tests can run every read and commit over a spilled set.
void StoreSetSpillRows(size_t rows);

// The owner this process records its file steps under: "<pid> <start time> <host name> <boot ID>".
const std::string& StoreOwnOwner();

// Test seam: called on the committing thread after a commit is durable and before its file steps run (null:
// none). Crash tests kill the process there.
void StoreSetPublishProbe(void (*probe)());
// Test seam: called on the committing thread inside a commit, once it holds the store's write locks and has
// stamped its moment, before it writes its rows (null: none). Tests hold a commit in progress there.
void StoreSetCommitProbe(void (*probe)());

// An open data store. Create with Store::Open; shared by the transactions that use it.
class Store : public std::enable_shared_from_this<Store> {
 public:
  // The format of the database files this engine makes (their SQLite user version); it rises with every change an
  // engine reading the previous format would get wrong, so that such an engine refuses the file (Store.cpp).
  static constexpr int kFormat = 3;
  // Opens (create = true: creates when missing) the database file (UTF-8 path). A file that is not an engine
  // database or has a format version this engine does not know -> KSCI_E_INCOMPATIBLEDATABASE (a newer format is
  // named as made by a newer version; older formats are upgraded in place and marked with the current one); file
  // errors -> KSCI_E_FILE_ERROR.
  static HRESULT Open(const std::string& path, bool create, std::shared_ptr<Store>* out);
  // Opens a data store on a database server: its rows in the schema (created with its tables when create and
  // missing) of the account's database (PgRows.h). A schema without the engine's tables ->
  // KSCI_E_INCOMPATIBLEDATABASE; a server that cannot be reached -> KSCI_E_ENGINE_NOT_AVAILABLE.
  // Such a store has no SQLite connection: Db() and Prepare() answer null; the indexed queries read the server's
  // value index through its back end (QueryServerIndex), and cache preloading takes its general path.
  static HRESULT OpenServer(const PgAccount& account, const std::u16string& schema, bool create,
                            std::shared_ptr<Store>* out);
  bool IsServer() const { return server_; }
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  const std::string& Path() const { return path_; }
  // Sizing from the data store's settings: the page cache of the writing connection (KiB) and the size of the
  // write-ahead log (MB) at which it is checkpointed and to which it is cut back (0 = keep SQLite's defaults);
  // how long a reading connection nobody takes stays open (milliseconds, see the pool's idle watch below).
  HRESULT Configure(uint32_t cacheKiB, uint32_t logMegabytes, uint32_t idleMilliseconds = kIdleReaderTime);

  // The reading connections a burst of reads opened are closed once nobody took them for the idle time, and once
  // none is left the other connections' page caches and the process heap's free memory go back to the system:
  // an idle server holds no more descriptors and memory of the store than it needs to stay open. A watch thread
  // runs while any reading connection is idle, and ends when none is.
  static constexpr uint32_t kIdleReaderTime = 60000;

  // Begins a transaction. moment: null = present time; a past moment = history mode; a moment later than now
  // -> KSCI_E_MOMENTINFUTURE. contexts = the transaction's context path (kept for the COM faces). The caller
  // owns *out.
  HRESULT Begin(const Moment* moment, const StorePath& contexts, std::unique_ptr<StoreTransaction>* out);
  // A transaction that writes into coordinator's change set, with its own moment and contexts; the coordinator
  // must outlive it.
  HRESULT Join(StoreTransaction* coordinator, const Moment* moment, const StorePath& contexts,
               std::unique_ptr<StoreTransaction>* out);

  // The committed rows, through the back end that keeps them (StoreRows.h), counted on the way.
  StoreRows& Rows() { return *rows_; }
  // The back end itself (for what only one back end does, e.g. an import between two server stores).
  StoreRows& BackEnd() { return *backEnd_; }
  // The store's performance counters (StoreCounters.h), published while the Store is open.
  StoreCounters& Counters() { return *counters_; }

  // The commits of this Store waiting for the group being written, to be written together next (tests wait for
  // them to form a group).
  size_t QueuedCommits() { return groups_.Queued(); }

  // The last moment handed out by a commit (0 for a new store).
  Moment LastMoment();
  // The latest of the last moments this Store has read or committed at, without reading: commits of other
  // connections since its last read are not in it.
  Moment KnownLastMoment() const { return knownLast_.load(std::memory_order_relaxed); }
  // A fresh ID: bytes 0-7 a persistent 64-bit sequence (never repeated, reserved in blocks outside any
  // transaction), bytes 8-15 zero.
  HRESULT NewId(GUID* out);
  // Counters, committed on their own (outside any transaction). Next increments, then returns; from given:
  // it counts on from that value instead of the stored one.
  HRESULT CounterGet(const GUID& owner, const std::u16string& name, uint32_t* value);
  HRESULT CounterNext(const GUID& owner, const std::u16string& name, uint32_t* value,
                      const uint32_t* from = nullptr);
  // A number of the counter that no Next of any client hands out too, without the promise that the numbers
  // follow each other: this Store reserves them in blocks, one durable step each, and hands them out from
  // memory; what is left of a block when the Store closes is skipped for good. For counters whose numbers only
  // need to differ (names), so that taking one costs no write (which would also make every reading connection
  // start its page cache again).
  HRESULT CounterNextReserved(const GUID& owner, const std::u16string& name, uint32_t* value);
  // A committed reset drops this Store's block of the counter, so that its numbers go on from the reset value
  // (another client uses up the rest of its block first).
  void ForgetReservedCounter(const GUID& owner, const std::u16string& name);
  // Attribute catalogue, item options and declared properties: committed at once; a name stays listed.
  HRESULT RegisterAttribute(const std::u16string& fullName, uint16_t vt, uint8_t flags);
  HRESULT ListAttributeNames(std::vector<std::pair<std::u16string, uint16_t>>* out);
  HRESULT SetItemOption(const GUID& id, int32_t value);
  HRESULT DeclareProperty(const std::u16string& path, int32_t a, int32_t b);

  // Consistency check of the database (PRAGMA integrity_check plus the engine's own row invariants).
  // S_OK when sound, S_FALSE when problems were found (their texts in *problems when given).
  HRESULT Check(std::vector<std::string>* problems);
  // Repairs every row state Check reports (rebuilt indexes; of several current versions the last written one
  // stays current; versions ending before they begin are dropped; the last moment rises to the latest row;
  // attributes of an item whose row is gone are dropped).
  HRESULT Mend();

  // Direct access for the engine's other services (queries, streams). Hold Lock() (writes) or ReadLock()
  // (reads) while using the handle: Db() and Prepare() answer the connection the calling thread holds.
  // Schema (all IDs 16-byte BLOBs, moments REAL, texts UTF-16 stored as TEXT):
  //   items(id, class, state, locked, created, vfrom, vto)
  //   attrs(item, namekey, name, level, mode, vt, val, vfrom, vto)   -- vt 0 = deletion marker; level: an empty
  //                                                                    BLOB for the context-free level
  //   links(parent, child, lobj, role, level, created, deleted, cctx, dctx, word, reserved, kind, vfrom, vto)
  //   counters(owner, name, value, moment)          -- resets, by the moment of their commit (0: before moments)
  //   catalogue(namekey, name, vt, flags), options(id, value),
  //   declared(path, a, b), meta(key, value),
//   publications(seq, owner, source, target)    -- file steps of commits not yet run; owner = StoreOwnOwner()
  // Keys and indexes: attrs is ordered by its key (item, namekey, vto, level) (at most one row per level and
  // name is current, and one commit ends at most one); items(id, vto); items(class, vto); the value index
  // attrs(namekey, vt, val COLLATE NOCASE) (also serves lookups by name alone); links(parent, role, vto);
  // links(child, role, vto); links(lobj, vto); for reads at a past moment, the ended versions only (vto < 1e9):
  // attrs_history(item, namekey, level, vto), links_ended_parent(parent, role, child, lobj, level, vto) and
  // links_ended_child(child, role, parent, lobj, level, vto).
  struct Connection;
  // Holds a connection for the calling thread until it goes; nested holds join the outer one.
  class Access {
   public:
    Access(Access&& other) noexcept;
    ~Access();
    Access(const Access&) = delete;
    Access& operator=(const Access&) = delete;

   private:
    friend class Store;
    Access(Store& store, Connection* connection, bool pooled, std::unique_lock<std::recursive_mutex> lock);
    Store* store_ = nullptr;
    Connection* connection_ = nullptr;  // null: joined an outer hold
    bool pooled_ = false;
    std::unique_lock<std::recursive_mutex> lock_;
    Store* previousStore_ = nullptr;
    Connection* previous_ = nullptr;
  };
  sqlite3* Db();
  // The writing connection, under the Store's mutex.
  Access Lock();
  // A reading connection of the pool (joins a connection the thread already holds on this Store).
  Access ReadLock();
  // Whether the calling thread holds a connection of this Store (Lock, ReadLock, SideLock, a ReadScope).
  bool HoldsConnection() const;
  // The connection for the changes of their own (counters, ID blocks), under a mutex of its own: it never waits
  // for the Store's mutex, which commits hold. The writing connection when it cannot be opened.
  Access SideLock();

  // The side database of an embedded store, beside its file: the counters' values and the ID sequence, which
  // calls that commit on their own (Next, ID blocks) change without waiting for the store's write lock, however
  // long a commit holds it. It goes with the store's file like the file's log (DataServerFiles).
  static constexpr char kCountersSuffix[] = "-counters";
  static std::string CountersPath(const std::string& database);
  // SQL over a store's database (schema: its name on a connection) and its side database attached as side (null:
  // none): the counters' values (SELECT owner, name, value), and the next number of the ID sequence (a scalar).
  // For copies that take the store into one file (backups, imports).
  static std::string CountersSql(const std::string& schema, const char* side);
  static std::string IdSequenceSql(const std::string& schema, const char* side);

  // Keeps one SQLite read transaction (one snapshot of the committed rows) open over a read made of many
  // statements, so that they all see the same commits (each alone would see those made before it, and a commit
  // landing between two would show in part) and do not each take and drop the database's read lock. Holds the
  // Store's lock meanwhile. Inside an open SQLite transaction (a nested scope, a commit) it joins that one. Only
  // reads may run inside a scope: a commit, a fresh ID block or a counter there would fail with KSCI_E_UNEXPECTED.
  // On a server store the scope's reads share one read-only server transaction instead (StoreRows::BeginSnapshot).
  class ReadScope {
   public:
    explicit ReadScope(Store& store);
    ~ReadScope();
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;

   private:
    Store& store_;
    Access access_;
    bool began_ = false;
  };

  // A prepared statement from the Store's cache, reset and with its bindings cleared; valid until the Store
  // closes. Null (with error info set) when the SQL does not prepare. Use under Lock() only.
  sqlite3_stmt* Prepare(const char* sql);

  // Internal: reports an SQLite result of the calling thread's connection as an HRESULT with error info, as
  // SqliteFailure (SqliteFailure.h) maps it: a file system without room is KSCI_E_DISK_FULL naming the database file
  // (the side database's when the thread holds that connection).
  HRESULT SqlError(int rc, const char* what);
  // Internal: runs body inside BEGIN IMMEDIATE ... COMMIT on the writing connection, counted as a write of the
  // process (StoreKeptRows.h); rolls back when body or the commit fails. The caller holds what locks it needs.
  HRESULT InWriteTransaction(const std::function<HRESULT()>& body);

 private:
  friend class StoreTransaction;
  Store() = default;
  HRESULT Exec(const char* sql);
  void Remember(Connection& c, const char* sql, sqlite3_stmt* st);  // in c.recent
  Connection& Current();  // the connection the calling thread holds on this Store (else the writing one)
  Connection* TakeReader();  // from the pool, opened when none is free; null when it cannot be opened
  void ReturnReader(Connection* connection);  // to the pool, idle from now; starts the idle watch when none runs
  void WatchIdleReaders();  // the idle watch: closes readers idle for the idle time, ends when none is idle
  void ReleaseIdleMemory();  // the writing and side connections' page caches, the heap's free memory
  void ReopenWriter();
  void Count(const std::u16string& instance, std::unique_ptr<StoreRows> backEnd);  // rows_ over backEnd, counted
  HRESULT Upgrade();  // an older format's database to the current one, in one SQLite transaction
  HRESULT AddResetMoments();  // the counters table's moment column, to a database made before it
  HRESULT OpenSide();         // opens (making) the side database
  // File steps of a commit: recorded inside its SQLite transaction (the rowids of the first and last in
  // *first, *last), run after it, and at open the records of processes that died before running theirs.
  HRESULT RecordSteps(const std::vector<StoreFileStep>& steps, int64_t* first, int64_t* last);
  void RunSteps(const std::vector<StoreFileStep>& steps, int64_t first, int64_t last);
  HRESULT RollForward();  // also before each commit, so that a later commit's steps come after a dead one's
  void AwaitClock(Moment last);     // lets the clock pass the next free moment after last
  void KnowLastMoment(Moment last);  // raises knownLast_ to last
  // Writes a group of commits (StoreCommitGroups) in one back-end transaction with one commit moment: each one's
  // rows inside a savepoint of their own (StoreRows::BeginMember), so that one that fails leaves the others whole.
  // One that fails behind another of the group is deferred (the other may have changed what it conflicts with;
  // alone it fails or not on its own); one that fails first of its group fails.
  void WriteGroup(const std::vector<StoreCommitGroups::Member*>& group);

  std::string path_;
  std::unique_ptr<StoreCounters> counters_;  // before rows_, which counts into it
  std::unique_ptr<StoreRows> rows_;          // a CountedRows over backEnd_
  StoreRows* backEnd_ = nullptr;
  bool server_ = false;
  sqlite3* db_ = nullptr;                // the writing connection; guarded by mutex_
  std::unique_ptr<Connection> writer_;   // db_ with its statements; guarded by mutex_
  std::string writerSettings_;           // the data store's sizing of the writing connection (SQL); guarded by mutex_
  std::recursive_mutex mutex_;
  std::unique_ptr<Connection> side_;     // the side database, for changes of their own; guarded by sideMutex_
  std::recursive_mutex sideMutex_;
  std::mutex idMutex_;
  uint64_t idNext_ = 0, idEnd_ = 0;      // reserved ID block; guarded by idMutex_
  struct CounterBlock {
    uint32_t next = 0;  // the next number to hand out
    uint32_t left = 0;  // how many of the block remain
  };
  std::mutex counterMutex_;
  std::map<std::pair<GUID, std::u16string>, CounterBlock> counterBlocks_;  // guarded by counterMutex_
  std::mutex poolMutex_;
  std::vector<std::unique_ptr<Connection>> readers_;  // every reading connection; guarded by poolMutex_
  std::vector<Connection*> idle_;                     // those not held; guarded by poolMutex_
  uint32_t idleTime_ = kIdleReaderTime;               // ms; guarded by poolMutex_
  bool watching_ = false, closing_ = false;           // the idle watch runs, the Store goes; guarded by poolMutex_
  std::condition_variable idleChanged_;               // with poolMutex_: the idle time changed, the Store goes
  std::thread watcher_;                               // the idle watch (joined when it ended, or by ~Store)
  StoreCommitGroups groups_;                          // the commits of this Store
  std::atomic<Moment> knownLast_{0};                  // KnownLastMoment
};

// A unit of work on a Store. See the state diagram above.
class StoreTransaction {
 public:
  ~StoreTransaction();  // an open transaction is aborted
  StoreTransaction(const StoreTransaction&) = delete;
  StoreTransaction& operator=(const StoreTransaction&) = delete;

  Store& GetStore() { return *store_; }
  const StorePath& Contexts() const { return contexts_; }
  bool IsHistory() const { return history_; }
  bool IsJoined() const { return coordinator_ != nullptr; }
  // The transaction whose change set a joined transaction writes into (null when not joined).
  StoreTransaction* Coordinator() const { return coordinator_; }
  bool IsEnded() const { return ended_; }
  // Base moment: the moment shown (now for a present-time transaction, the given moment for a past one).
  Moment BaseMoment() const;
  // The transaction's moment: the last commit moment for history mode, else a provisional stamp above the
  // last commit its Store knows of when it is first asked (its begin's and its Store's own commits included; the
  // final stamp is given at commit).
  Moment TransactionMoment();
  // The moment reads are taken at: kStoreForever (latest) for present-time transactions.
  Moment ReadMoment() const { return history_ ? base_ : kStoreForever; }

  HRESULT Start() { return S_OK; }
  // Applies the change set in one SQLite transaction and ends the transaction. Joined: no-op (Complete).
  HRESULT Commit();
  // Drops the change set and ends the transaction. Joined: drops nothing (the coordinator decides).
  HRESULT Abort();
  // Intermediate commit: applies what is pending and goes on. Inside work brackets the flushed changes can no
  // longer be dropped: the open brackets then cover only what follows the flush.
  HRESULT Flush();
  HRESULT BeginWork();
  HRESULT EndWork();    // keeps the bracket's changes; no open bracket -> E_UNEXPECTED
  HRESULT AbortWork();  // drops them
  size_t WorkDepth() const;
  bool HasChanges() const;

  // Items. KSCI_E_NOOBJECT when the item does not exist at the read moment.
  HRESULT GetItem(const GUID& id, StoreItem* out);
  HRESULT CreateItem(const GUID& id, const GUID& classId);  // existing -> E_INVALIDARG
  HRESULT SetItemState(const GUID& id, uint16_t state);
  HRESULT SetItemClass(const GUID& id, const GUID& classId);  // state, lock, attributes and links stay
  HRESULT SetItemLock(const GUID& id, bool locked);          // already in that state -> E_KSCI_LOCKED
  // Removes the item for good with its attributes and links (all history).
  HRESULT PurgeItem(const GUID& id);
  // Items visible at the read moment; classId given: exactly its instances. Ordered by ID.
  HRESULT ListItems(const GUID* classId, std::vector<GUID>* out);

  // Attributes. name is a plain or system name (path names are the query service's). Read: none -> S_FALSE
  // with out->IsNone(). Write: value none = delete; deleting what is not visible -> KSCI_E_NOATTRIBUTE.
  HRESULT ReadAttribute(const GUID& item, const std::u16string& name, const StorePath& path, StoreValue* out,
                        StoreAttribute* row = nullptr);
  HRESULT ReadAttributeAt(const GUID& item, const std::u16string& name, const StorePath& path, Moment moment,
                          StoreValue* out, StoreAttribute* row = nullptr);
  HRESULT WriteAttribute(const GUID& item, const std::u16string& name, int32_t mode, const StorePath& path,
                         const StoreValue& value);
  // Every attribute visible through the path at the moment (kStoreForever / 0 = read moment), deletions left
  // out, ordered by name key.
  HRESULT ListAttributes(const GUID& item, const StorePath& path, Moment moment, std::vector<StoreAttribute>* out);
  // Rows written after the date (any level of the path, the context-free level included), deletions included.
  HRESULT ListAttributesChangedSince(const GUID& item, Moment since, const StorePath& path,
                                     std::vector<StoreAttribute>* out);

  // Links. AddLink: the row belongs to path.back() (context-free when empty), created = the transaction moment
  // (stamped at commit), createdContext = path.back(); a live link of that identity visible at that level ->
  // KSCI_E_LINKALREADYEXISTS.
  HRESULT AddLink(const StoreLinkKey& key, uint32_t word, int32_t kind, const StorePath& path);
  // Adds a record as given (dates and contexts kept); the level is the record's creation context.
  HRESULT AddLinkRecord(const StoreLink& link);
  // Ends the link at levels first..last (1-based, within path; first = last = 0 with an empty path: the
  // context-free level). Nothing of that identity visible -> KSCI_E_LINKNOTFOUND; already ended -> S_OK.
  HRESULT DeleteLink(const StoreLinkKey& key, int first, int last, const StorePath& path);
  HRESULT UpdateLinkWord(const StoreLinkKey& key, uint32_t word, const StorePath& path);
  // Links matching the filter, visible through the path at the read moment, ordered by creation date.
  HRESULT FindLinks(const StoreLinkFilter& filter, const StorePath& path, std::vector<StoreLink>* out);
  HRESULT FindLinksAt(const StoreLinkFilter& filter, const StorePath& path, Moment moment,
                      std::vector<StoreLink>* out);
  // FindLinks for many values of one end of the filter (end: &StoreLinkFilter::parent, ::child or ::linkObject),
  // the links of ids[i] in (*out)[i]; the committed rows are read in sets.
  HRESULT FindLinksOfEach(const StoreLinkFilter& filter, std::optional<GUID> StoreLinkFilter::*end,
                          const std::vector<GUID>& ids, const StorePath& path,
                          std::vector<std::vector<StoreLink>>* out);
  // The far ends (far: the filter's field that names them) of the live links of every ID of ids (near: the field
  // each fills), each once, in the order FindLinksOfEach's links list them (ID by ID, each one's by creation date);
  // a far end of none (a link without a link object) left out. One read of the back end, for a present-time
  // transaction without changes of its own, whose filter takes every level (anyLevel) or whose path is empty;
  // otherwise, or where the back end does not serve it, S_FALSE with *out empty: the caller takes FindLinksOfEach.
  HRESULT FindLinkEndsOfEach(const StoreLinkFilter& filter, std::optional<GUID> StoreLinkFilter::*near,
                             std::optional<GUID> StoreLinkFilter::*far, const std::vector<GUID>& ids,
                             const StorePath& path, std::vector<GUID>* out);

  // Level merges of one item: its rows at level `from` (attribute values and deletions, and the links where it
  // is the parent, live or ended) move onto level `to` (replacing what `to` holds for the same name or link
  // identity) and `from` is left empty; without `to` they are dropped, so reads fall through to outer levels.
  // GUID_NULL names the context-free level. Nothing at `from`: S_OK, no change. withParentLinks: the links made
  // at `from` where the item is the child (its filing in a folder made along with it) go onto `to` as well.
  HRESULT MoveLevel(const GUID& item, const GUID& from, const std::optional<GUID>& to, bool withParentLinks = false);

  // Counter reset (transactional). Get and Next see the transaction's own pending reset; Next after one
  // counts on from it, committing the new value on its own (so it is never handed out again) and keeping it
  // as the pending reset.
  HRESULT CounterReset(const GUID& owner, const std::u16string& name, uint32_t value);
  HRESULT CounterGet(const GUID& owner, const std::u16string& name, uint32_t* value);
  HRESULT CounterNext(const GUID& owner, const std::u16string& name, uint32_t* value);
  // A number that differs from every other one of the counter (Store::CounterNextReserved); after a pending
  // reset of the transaction, Next's number.
  HRESULT CounterNextReserved(const GUID& owner, const std::u16string& name, uint32_t* value);

  // The hook of the coordinating transaction (itself when not joined); null until set.
  StoreCommitHook* CommitHook() { return (coordinator_ ? coordinator_ : this)->hook_.get(); }
  void SetCommitHook(std::unique_ptr<StoreCommitHook> hook) { (coordinator_ ? coordinator_ : this)->hook_ = std::move(hook); }

  // Item mode words (not persistent; kept per transaction).
  void SetItemMode(const GUID& id, int32_t mode);
  int32_t GetItemMode(const GUID& id) const;

  // Read filter (engine queries apply it): property name and denied descriptor ID texts; empty list = none.
  void SetReadFilter(const std::u16string& property, std::vector<std::u16string> denied);
  const std::u16string& ReadFilterProperty() const { return filterProperty_; }
  const std::vector<std::u16string>& ReadFilterDenied() const { return filterDenied_; }

  // Pending changes, for services that read committed rows with SQL and overlay them: the items that have a
  // pending row of the attribute (name key), and whether the item or its attribute has pending changes.
  HRESULT ForEachPendingItemWithAttribute(const std::u16string& key, const std::function<void(const GUID&)>& fn);
  // The same narrowed to rows that may equal a text: of the newest rows, those `keep` accepts; of the overflow,
  // those holding one of texts (ASCII letters folded) or a value of another type. An item may come twice.
  HRESULT ForEachPendingItemWithText(const std::u16string& key, const std::vector<std::u16string>& texts,
                                     const std::function<bool(const StoreValue&)>& keep,
                                     const std::function<void(const GUID&)>& fn);
  // The same for texts that begin with one of prefixes: of the newest rows, those `keep` accepts; of the overflow,
  // those holding a text that begins with one of prefixes (ASCII letters folded).
  HRESULT ForEachPendingItemWithPrefix(const std::u16string& key, const std::vector<std::u16string>& prefixes,
                                       const std::function<bool(const StoreValue&)>& keep,
                                       const std::function<void(const GUID&)>& fn);
  bool HasPendingChanges(const GUID& id, const std::u16string& key);

 private:
  friend class Store;
  // The private change set. Its newest rows are in the maps; once they pass a bound (8192), they move into the
  // spill (a temporary database), which lies below the maps: a row in a map hides the spill's row of its key.
  struct ChangeSet {
    std::map<GUID, std::optional<StoreItem>> items;  // nullopt = purged
    std::map<std::tuple<GUID, std::u16string, GUID>, StoreAttribute> attrs;  // (item, nameKey, level)
    std::set<std::tuple<std::u16string, GUID>> attrsByKey;                 // (nameKey, item) of attrs' rows
    // The values of attrs' rows for lookups of a text, so that a lookup reads the few rows that may hold it, not
    // every row of the name: (nameKey, hash of the ASCII-folded text, item, level) of rows holding a text,
    // (nameKey, item, level) of rows holding another type; removed rows are in neither.
    std::set<std::tuple<std::u16string, size_t, GUID, GUID>> textsByKey;
    std::set<std::tuple<std::u16string, GUID, GUID>> othersByKey;
    // Whether the three indexes above follow attrs: they are made by the first lookup by name that needs them
    // (IndexByKey) and kept up from then on, so that a bulk creation, which makes no such lookup, keeps its rows
    // in attrs alone.
    bool keyIndexed = false;
    size_t valueBytes = 0;  // of the texts and byte arrays put into attrs since it was last empty (an estimate)
    std::map<std::tuple<StoreLinkKey, GUID>, StoreLink> links;           // (identity, level)
    std::set<std::tuple<GUID, StoreLinkKey, GUID>> linksByChild;          // (child, identity, level) of links
    std::map<std::tuple<GUID, std::u16string>, uint32_t> counterResets;
    uint64_t linksMade = 0;  // links made so far (their order)
    // Rows put of items the set did not make (attribute rows by their item, link rows by their parent): only those
    // rows need the commit's conflict check, so that a set of new items alone skips reading its rows twice. An
    // upper bound: a row replaced or dropped since stays counted.
    size_t olderItemAttributeRows = 0;
    size_t olderParentLinkRows = 0;
    std::shared_ptr<StoreSpill> spill;  // null until the maps first overflow
    bool savepoint = false;             // saved sets of work brackets: a savepoint of the spill was taken
  };
  const ChangeSet& Changes() const;
  StoreTransaction() = default;
  ChangeSet& Set();
  HRESULT SpillIfLarge();
  HRESULT SpillAll();
  HRESULT MoveLinksAtLevel(const GUID& item, bool asParent, const GUID& from, const std::optional<GUID>& to,
                           Moment now);
  // The pending row of an item (*found false: none), from the maps or the spill.
  HRESULT FindPendingItem(const GUID& id, bool* found, std::optional<StoreItem>* out);
  // Pending attribute rows of the item (and name key), the spill's first, so that later calls see the newer.
  using AttributeRowFn = std::function<void(const std::u16string& key, const StoreAttribute& a)>;
  HRESULT OverlayAttributes(const GUID& item, const std::u16string* key, const AttributeRowFn& fn);
  // Every pending row of the root transaction's set (a commit's reads): items, attribute rows grouped by item,
  // link rows (inOrder: in the order made). With a spill, SpillAll first.
  HRESULT ForEachPendingItem(const std::function<void(const GUID&, const std::optional<StoreItem>&)>& fn);
  HRESULT ForEachPendingAttribute(
      const std::function<void(const GUID&, const std::u16string&, const StoreAttribute&)>& fn);
  HRESULT ForEachPendingLink(bool inOrder, const std::function<void(const StoreLink&)>& fn);
  HRESULT CheckOpen() const;
  // The items with a row of the name key among the change set's newest rows (those in its maps) that keep accepts.
  void ForEachNewestItemWith(const std::u16string& key, const std::function<bool(const StoreValue&)>& keep,
                             const std::function<void(const GUID&)>& fn);
  // The same narrowed to the items whose rows may hold one of texts (ASCII letters folded) or another type.
  void ForEachNewestItemWithText(const std::u16string& key, const std::vector<std::u16string>& texts,
                                 const std::function<bool(const StoreValue&)>& keep,
                                 const std::function<void(const GUID&)>& fn);
  // Whether the newest rows of (item, key) hold a value keep accepts.
  bool NewestRowKept(const GUID& item, const std::u16string& key, const std::function<bool(const StoreValue&)>& keep);
  // Makes the change set's indexes by name key (attrsByKey, textsByKey, othersByKey) when they are not yet made.
  void IndexByKey();
  // A row of the maps put at (item, key, level): the indexes of the change set follow it.
  void PutAttributeRow(const GUID& item, const std::u16string& key, const GUID& level, const StoreAttribute& a);
  HRESULT RefuseInHistory();
  HRESULT ApplyChanges();  // the commit itself
  // Inside the commit's SQLite transaction, stamped commit: the check of the set against the committed rows, the
  // record of the file steps, and the set's rows.
  HRESULT WriteChanges(Moment commit, const std::vector<StoreFileStep>& steps, int64_t* firstStep, int64_t* lastStep);
  // After the commit is durable: the change set goes, the file steps run.
  void Committed(Moment commit, const std::vector<StoreFileStep>& steps, int64_t firstStep, int64_t lastStep);
  HRESULT CheckConflicts();  // inside the commit's SQLite transaction
  // The rows CheckConflicts gathers for CheckNewerValues: values and links changed by others since begun_.
  struct NewerValueCheck {
    std::vector<StoreAttributeRef> attrs;
    std::vector<std::u16string> names;  // as written, for the error
    std::vector<StoreLinkRef> links;
  };
  HRESULT CheckNewerValues(const NewerValueCheck& newer);
  HRESULT RequireItem(const GUID& id);
  // Whether the item has a committed current version (on a server, answered by the read-ahead).
  HRESULT CommittedItemExists(const GUID& id, bool* exists);
  bool IsNewItem(const GUID& id);  // created in the pending change set (so no committed rows can exist)
  bool IsPurged(const GUID& id);
  void PutLink(const StoreLink& link);  // into the change set, at its level, keeping linksByChild in step
  bool Overlay(Moment moment) const { return !history_ && moment >= kStoreForever; }
  Moment ResolveMoment(Moment moment) const;
  // Committed rows plus the pending ones, keyed by level, for one (item, name).
  HRESULT AttributeRows(const GUID& item, const std::u16string& key, Moment moment,
                        std::map<GUID, StoreAttribute>* rows);
  HRESULT CommittedAttributeRows(const GUID& item, const std::u16string& key, Moment moment,
                                 std::map<GUID, StoreAttribute>* rows);
  HRESULT LinkRows(const StoreLinkFilter& filter, Moment moment,
                   std::map<std::tuple<StoreLinkKey, GUID>, StoreLink>* rows);
  HRESULT CommittedLinkRows(const StoreLinkFilter& filter, Moment moment,
                            std::map<std::tuple<StoreLinkKey, GUID>, StoreLink>* rows);
  // The pending rows matching the filter put over the committed ones (the present moment only).
  HRESULT OverlayPendingLinks(const StoreLinkFilter& filter, std::map<std::tuple<StoreLinkKey, GUID>, StoreLink>* rows);
  // Of the rows, the links FindLinks answers: visible through the path (or of any level), live where asked, by date.
  static void VisibleLinks(const StoreLinkFilter& filter, const StorePath& path,
                           const std::map<std::tuple<StoreLinkKey, GUID>, StoreLink>& rows,
                           std::vector<StoreLink>* out);
  // What the transaction keeps, made at the first need; null when rows are not kept (or no memory is left).
  StoreKeptRows* KeptRowsFor(bool keeps);

  std::shared_ptr<Store> store_;
  StoreTransaction* coordinator_ = nullptr;
  StorePath contexts_;
  bool history_ = false;
  bool ended_ = false;
  Moment base_ = 0;
  Moment begun_ = 0;    // the last commit moment when the transaction began (root only)
  std::vector<Moment> flushed_;  // the moments of its own commits so far (flushes), ascending (root only)
  Moment pending_ = 0;  // provisional moment of the pending changes (root transaction only); 0 = not yet given
  ChangeSet changes_;
  std::vector<ChangeSet> work_;  // saved sets of open work brackets, outermost first (maps copied, spill shared)
  std::unique_ptr<StoreCommitHook> hook_;
  std::map<GUID, int32_t> modes_;
  std::u16string filterProperty_;
  std::vector<std::u16string> filterDenied_;
  std::unique_ptr<StoreKeptRows> keptRows_;  // made at the first kept read
  std::unique_ptr<ItemReadAhead> readAhead_;  // on a server store, made at the first write's check
};
