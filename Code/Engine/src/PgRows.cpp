#include "PgRows.h"

#include "DataServerCheck.h"
#include "PgIdentifier.h"
#include "PgStoreSchema.h"

#include <Base/Utf.h>
#include <Com/AutomationTypes.h>
#include <Com/ErrorInfo.h>

#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

namespace {

const GUID kNull{};

// Present reads ask for rows with vto > this, which only the current versions (vto = kStoreForever) satisfy.
double SqlMoment(Moment m) { return m >= kStoreForever ? kStoreForever - 1 : m; }

// Doubles travel as text: 17 significant digits give the same double back.
std::string Number(double d) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", d);
  return text;
}
double ParseNumber(const std::string& text) { return std::strtod(text.c_str(), nullptr); }
int64_t ParseInteger(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

// bytea in the server's hex text form.
std::string Bytes(const uint8_t* data, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string text = "\\x";
  text.reserve(2 + size * 2);
  for (size_t i = 0; i < size; ++i) text += {digits[data[i] >> 4], digits[data[i] & 15]};
  return text;
}
std::vector<uint8_t> ParseBytes(const std::string& text) {
  std::vector<uint8_t> bytes;
  if (text.size() < 2 || text[0] != '\\' || text[1] != 'x') return bytes;
  auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  for (size_t i = 2; i + 1 < text.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(nibble(text[i]) << 4 | nibble(text[i + 1])));
  return bytes;
}

std::string Guid(const GUID& g) { return Bytes(reinterpret_cast<const uint8_t*>(&g), sizeof g); }
// The context-free attribute level is the empty byte string, as in the embedded database.
std::string Level(const GUID& g) { return g == kNull ? std::string("\\x") : Guid(g); }
GUID ParseGuid(const std::string& text) {
  GUID g{};
  const std::vector<uint8_t> bytes = ParseBytes(text);
  if (bytes.size() == sizeof g) std::memcpy(&g, bytes.data(), sizeof g);
  return g;
}

// Texts in the server's text columns. The server's texts cannot hold a NUL character, which the engine's texts
// may: a NUL is kept as a backslash and '0', a backslash as two backslashes. The form is one-to-one, so equal texts
// stay equal in lookups; only texts with a backslash or a NUL sort differently from the embedded store.
std::string Text(const std::u16string& text) {
  if (text.find_first_of(std::u16string_view(u"\\\0", 2)) == std::u16string::npos) return WideToUtf8(text);
  std::u16string escaped;
  for (char16_t c : text) {
    if (c == u'\\') escaped += u"\\\\";
    else if (c == 0) escaped += u"\\0";
    else escaped += c;
  }
  return WideToUtf8(escaped);
}
std::u16string ParseText(const std::string& stored) {
  std::u16string text = Utf8ToWide(stored);
  if (text.find(u'\\') == std::u16string::npos) return text;
  std::u16string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\\' && i + 1 < text.size()) {
      plain += text[++i] == u'0' ? u'\0' : text[i];
    } else {
      plain += text[i];
    }
  }
  return plain;
}

// Name keys (attrs.namekey, catalogue.namekey, counters.name) as those columns hold them. Every index of these
// columns must fit the server's bound on an index row (a third of a page), so a key of any length cannot go into
// them as it is: a key whose text is longer than kKeyBytes is held as the text of its beginning, a marker "\#" and
// the SHA-256 of its whole text. No text that Text() makes holds the marker (each backslash there starts an escape
// of a backslash or a NUL), so a shortened key never equals a key held as it is; and the name column keeps the name
// whole. Keys up to kKeyBytes are held unchanged, as they always were. kKeyBytes leaves room in the value index of
// texts (attrs_stext) for the key and the indexed beginning of a text of 200 characters of four bytes each.
constexpr size_t kKeyBytes = PgRows::kWholeKeyBytes;
constexpr char kShortenedKey[] = "\\#";

std::string Key(const std::u16string& key) {
  std::string text = Text(key);
  if (text.size() <= kKeyBytes) return text;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr);
  static const char digits[] = "0123456789abcdef";
  std::string mark = kShortenedKey;
  for (unsigned int i = 0; i < size; ++i) mark += {digits[digest[i] >> 4], digits[digest[i] & 15]};
  // The beginning is cut between characters (never inside a surrogate pair) and escapes, so that it is the text
  // of a key of its own. The count shrinks in proportion to the excess until the text fits.
  const size_t room = kKeyBytes - mark.size();
  size_t count = std::min(key.size(), room);
  std::string begin;
  for (;;) {
    if (count && count < key.size() && key[count] >= 0xDC00 && key[count] <= 0xDFFF) --count;
    begin = Text(key.substr(0, count));
    if (begin.size() <= room) break;
    count = count * room / begin.size();
  }
  return begin + mark;
}

// The key of a row read with its name: a shortened key is made again from the name (keys compare without case,
// so every name of a key gives that key).
std::u16string ParseKey(const std::string& stored, const std::u16string& name) {
  return stored.size() > kKeyBytes - 64 && stored.find(kShortenedKey) != std::string::npos ? StoreNameKey(name)
                                                                                            : ParseText(stored);
}

// Keys of many rows travel as arrays (one statement for many rows): an array's text form with each element
// quoted, its backslashes and quotes escaped.
void AddArrayElement(std::string* text, const std::string& element) {
  *text += text->empty() ? "{\"" : ",\"";
  for (char c : element) {
    if (c == '\\' || c == '"') *text += '\\';
    *text += c;
  }
  *text += '"';
}
std::string ArrayDone(const std::string& text) { return text.empty() ? "{}" : text + "}"; }

class ArrayText {
 public:
  void Add(const std::string& element) { AddArrayElement(&text_, element); }
  std::string Done() const { return ArrayDone(text_); }

 private:
  std::string text_;
};

bool IsFloatType(uint16_t vt) { return vt == VT_R4 || vt == VT_R8 || vt == VT_DATE; }

// The value columns ival, dval, sval, bval of a value: only the one of its kind is set.
std::vector<PgParam> ValueParams(const StoreValue& v) {
  std::vector<PgParam> p(4);
  if (v.IsNone()) return p;
  if (v.vt == VT_BSTR) p[2] = Text(v.s);
  else if (v.vt == (VT_ARRAY | VT_UI1)) p[3] = Bytes(v.bytes.data(), v.bytes.size());
  else if (IsFloatType(v.vt)) p[1] = Number(v.d);
  else p[0] = std::to_string(v.i);
  return p;
}

// A value from the columns vt, ival, dval, sval, bval starting at `at`.
StoreValue ParseValue(const PgResult& r, int row, int at) {
  StoreValue v;
  v.vt = static_cast<uint16_t>(ParseInteger(r.Text(row, at)));
  if (v.vt == VT_BSTR) v.s = ParseText(r.Text(row, at + 3));
  else if (v.vt == (VT_ARRAY | VT_UI1)) v.bytes = ParseBytes(r.Text(row, at + 4));
  else if (IsFloatType(v.vt)) v.d = ParseNumber(r.Text(row, at + 2));
  else if (v.vt != VT_EMPTY) v.i = ParseInteger(r.Text(row, at + 1));
  return v;
}

constexpr char kAttributeColumns[] = "name, level, mode, vt, ival, dval, sval, bval, vfrom";

// An attribute row from kAttributeColumns starting at `at`.
StoreAttribute ParseAttribute(const PgResult& r, int row, int at) {
  return StoreAttribute{ParseText(r.Text(row, at)), ParseGuid(r.Text(row, at + 1)),
                        static_cast<int32_t>(ParseInteger(r.Text(row, at + 2))), ParseValue(r, row, at + 3),
                        ParseNumber(r.Text(row, at + 8))};
}

}  // namespace

HRESULT PgRows::Open(const PgAccount& account, const std::u16string& schema, std::unique_ptr<PgRows>* out) {
  out->reset();
  std::unique_ptr<PgRows> rows(new PgRows());
  HRESULT hr = PgQuoteName(schema, "schema", &rows->schema_);
  if (FAILED(hr)) return hr;
  rows->account_ = account;
  hr = rows->Connect(&rows->read_);
  if (FAILED(hr)) return hr;
  *out = std::move(rows);
  return S_OK;
}

namespace {

// The server process's allocator gives freed memory back to the system once more than twice its largest freed
// block is free, and takes fresh pages again at the next statement. The engine's statements (several value types,
// several ways to join, member lists of thousands) plan and run in a few megabytes, so without this every one of
// them paid for its memory's pages again: where a fresh page costs several microseconds (a virtual machine),
// milliseconds per statement, more than the rest of a small lookup. One block of 8 MiB, allocated and freed at
// once at the start of the session, makes the allocator keep up to 16 MiB of freed memory for the session's later
// statements.
constexpr char kKeepFreedMemory[] = "SELECT length(repeat('x', 8388608))";

}  // namespace

HRESULT PgRows::Connect(std::unique_ptr<PgConnection>* connection, bool genericPlans) {
  if (*connection && (*connection)->Alive()) return S_OK;
  connection->reset();
  std::unique_ptr<PgConnection> made;
  HRESULT hr = PgConnection::Open(account_, &made);
  // Lock waits (a commit behind another client's, a counter behind a commit's row) end after the store's busy
  // timeout with KSCI_E_BUSY, as the embedded store's do: a client stopped in the middle of its commit must not
  // hold every other client for good. No statement is compiled to machine code: the engine's statements are
  // lookups whose plans the server costs high (the conditions over several value types defeat its estimates), and
  // compiling one takes tens of milliseconds, far more than running it.
  std::string settings = "SET search_path TO " + schema_ + "; SET lock_timeout = " +
                         std::to_string(StoreBusyTimeout()) + "; SET jit = off";
  // The prepared reads at a past moment keep the one plan made without their values: planning such a statement
  // took several times as long as running it, and the server, left to choose, went on planning it for each call's
  // values to the same plan. The setting holds for every statement of the session, those sent with their values
  // too, so only their own connection has it: the other statements (the query index's among them) keep the plans
  // made for their values, without which an equality on a common value may read a whole table.
  if (genericPlans) settings += "; SET plan_cache_mode = force_generic_plan";
  settings += std::string("; ") + kKeepFreedMemory;
  if (SUCCEEDED(hr)) hr = made->ExecScript(settings);
  if (FAILED(hr)) return hr;
  *connection = std::move(made);
  return S_OK;
}

HRESULT PgRows::ExecRepeatable(std::unique_ptr<PgConnection>* connection, const std::string& sql,
                               const std::vector<PgParam>& params, PgResult* out, ExecFn exec, bool genericPlans) {
  const bool kept = *connection && (*connection)->Alive();
  HRESULT hr = Connect(connection, genericPlans);
  if (SUCCEEDED(hr)) hr = ((**connection).*exec)(sql, params, out);
  if (hr != KSCI_E_ENGINE_NOT_AVAILABLE || !kept || (*connection)->Alive()) return hr;
  hr = Connect(connection, genericPlans);
  return SUCCEEDED(hr) ? ((**connection).*exec)(sql, params, out) : hr;
}

namespace {

// A snapshot a thread holds over its reads of one PgRows (BeginSnapshot), on a connection of its own meanwhile.
struct HeldSnapshot {
  const PgRows* rows = nullptr;
  std::unique_ptr<PgConnection> connection;
  int depth = 1;         // nested scopes join the outermost
  bool begun = false;    // its transaction began with the first read
  HeldSnapshot* outer = nullptr;  // one the thread holds on another PgRows
};
thread_local HeldSnapshot* t_snapshot = nullptr;

// Connections kept for later snapshots at most; more, once their scopes end, are closed.
constexpr size_t kIdleSnapshotConnections = 8;

}  // namespace

void PgRows::BeginSnapshot() {
  if (t_snapshot && t_snapshot->rows == this) return void(++t_snapshot->depth);
  auto held = std::make_unique<HeldSnapshot>();
  held->rows = this;
  held->outer = t_snapshot;
  {
    std::lock_guard<std::mutex> lock(snapshotsMutex_);
    if (!idleSnapshots_.empty()) {
      held->connection = std::move(idleSnapshots_.back());
      idleSnapshots_.pop_back();
    }
  }
  t_snapshot = held.release();
}

void PgRows::EndSnapshot() {
  if (!t_snapshot || t_snapshot->rows != this || --t_snapshot->depth > 0) return;
  std::unique_ptr<HeldSnapshot> held(t_snapshot);
  t_snapshot = held->outer;
  if (!held->connection) return;
  if (held->begun) held->connection->CommitUnanswered();
  if (!held->connection->Alive()) return;
  std::lock_guard<std::mutex> lock(snapshotsMutex_);
  if (idleSnapshots_.size() < kIdleSnapshotConnections) idleSnapshots_.push_back(std::move(held->connection));
}

HRESULT PgRows::Read(const std::string& sql, const std::vector<PgParam>& params, PgResult* out) {
  if (t_snapshot && t_snapshot->rows == this) {
    HeldSnapshot& held = *t_snapshot;
    // Its first read begins the transaction, on a connection opened again if the server dropped it meanwhile; a
    // later one fails with the connection, as the snapshot would be lost.
    if (held.begun) return held.connection->Exec(sql, params, out);
    HRESULT hr = ExecRepeatable(&held.connection, sql, params, out, &PgConnection::ExecBeginningSnapshot);
    held.begun = held.connection && held.connection->InTransaction();
    return hr;
  }
  std::lock_guard<std::mutex> lock(readMutex_);
  return ExecRepeatable(&read_, sql, params, out);
}

HRESULT PgRows::ReadPrepared(const std::string& sql, const std::vector<PgParam>& params, PgResult* out) {
  std::lock_guard<std::mutex> lock(pastMutex_);
  return ExecRepeatable(&past_, sql, params, out, &PgConnection::ExecPrepared, true);
}

HRESULT PgRows::ReadSql(const std::string& sql, const std::vector<PgParam>& params, PgResult* out) {
  return Read(sql, params, out);
}

std::string PgRows::GuidParam(const GUID& id) { return Guid(id); }
std::string PgRows::TextParam(const std::u16string& text) { return Text(text); }
std::string PgRows::KeyParam(const std::u16string& key) { return Key(key); }
std::string PgRows::KeyOfWholeKey(const std::string& stored) { return Key(ParseText(stored)); }
std::string PgRows::BytesParam(const std::vector<uint8_t>& bytes) { return Bytes(bytes.data(), bytes.size()); }
std::string PgRows::NumberParam(double d) { return Number(d); }
GUID PgRows::GuidColumn(const PgResult& r, int row, int column) { return ParseGuid(r.Text(row, column)); }
StoreValue PgRows::ValueColumns(const PgResult& r, int row, int at) { return ParseValue(r, row, at); }

HRESULT PgRows::Write(const std::string& sql, const std::vector<PgParam>& params, PgResult* out) {
  if (!commit_ || !commit_->InTransaction())
    return CvSetErrorInfo(KSCI_E_UNEXPECTED, u"Engine", u"A row was written outside a commit.");
  HRESULT hr = FlushQueued();
  return FAILED(hr) ? hr : commit_->Exec(sql, params, out);
}

HRESULT PgRows::WriteByKeys(const std::string& sql, const std::vector<PgParam>& params, PgResult* out) {
  if (!commit_ || !commit_->InTransaction())
    return CvSetErrorInfo(KSCI_E_UNEXPECTED, u"Engine", u"A row was written outside a commit.");
  HRESULT hr = FlushQueued();
  return FAILED(hr) ? hr : ExecByKeys(sql, params, out);
}

HRESULT PgRows::ExecByKeys(const std::string& sql, const std::vector<PgParam>& params, PgResult* out) {
  // Only for this statement: the commit's other statements (and a repair's) keep the planner's every way.
  HRESULT hr = commit_->ExecScript("SET LOCAL enable_hashjoin = off; SET LOCAL enable_mergejoin = off");
  if (SUCCEEDED(hr)) hr = commit_->Exec(sql, params, out);
  if (SUCCEEDED(hr))
    hr = commit_->ExecScript("SET LOCAL enable_hashjoin TO DEFAULT; SET LOCAL enable_mergejoin TO DEFAULT");
  return hr;
}

namespace {

constexpr size_t kQueueBytes = 8 << 20;  // a COPY goes out once this much waits
// Keys of versions to end per UPDATE (the queues' byte bound applies too); each is looked up through the table's
// key (ExecByKeys), so a set costs per key and the statements' number only adds round trips.
constexpr size_t kEndRows = 100000;
constexpr char kItemColumns[] = "id, class, state, locked, created, vfrom, vto";
constexpr char kAttrColumns[] = "item, namekey, name, level, mode, vt, ival, dval, sval, bval, vfrom, vto";
constexpr char kLinkColumns[] =
    "parent, child, lobj, role, level, created, deleted, cctx, dctx, word, reserved, kind, vfrom, vto";

// One field in COPY's text form: NULL as \N, and the characters COPY gives meaning to escaped.
void AppendField(std::string* line, const PgParam& value) {
  if (!value) {
    *line += "\\N";
    return;
  }
  for (char c : *value) {
    switch (c) {
      case '\\': *line += "\\\\"; break;
      case '\t': *line += "\\t"; break;
      case '\n': *line += "\\n"; break;
      case '\r': *line += "\\r"; break;
      default: *line += c;
    }
  }
}

}  // namespace

bool PgRows::QueuedBelowBound() const {
  return queuedItems_.size() < kQueueBytes && queuedAttrs_.size() < kQueueBytes && queuedLinks_.size() < kQueueBytes &&
         endedAttrs_.rows < kEndRows && endedLinks_.rows < kEndRows && endedAttrs_.bytes + endedLinks_.bytes < kQueueBytes;
}

void PgRows::Queue(std::string* buffer, const std::vector<PgParam>& row) {
  for (size_t i = 0; i < row.size(); ++i) {
    if (i) *buffer += '\t';
    AppendField(buffer, row[i]);
  }
  *buffer += '\n';
}

void PgRows::QueueEnd(QueuedEnds* ends, const std::vector<std::string>& key) {
  ends->columns.resize(key.size());
  for (size_t i = 0; i < key.size(); ++i) {
    const size_t before = ends->columns[i].size();
    AddArrayElement(&ends->columns[i], key[i]);
    ends->bytes += ends->columns[i].size() - before;
  }
  ++ends->rows;
}

HRESULT PgRows::FlushEnds() {
  // Keyed as the tables' indexes are, so that each batch ends its rows through them.
  static const char kAttrs[] =
      "UPDATE attrs a SET vto=$4 FROM unnest($1::bytea[], $2::text[], $3::bytea[]) AS k(item, namekey, level) "
      "WHERE a.item=k.item AND a.namekey=k.namekey AND a.level=k.level AND a.vto=1e9";
  static const char kLinks[] =
      "UPDATE links l SET vto=$6 FROM unnest($1::bytea[], $2::bytea[], $3::bytea[], $4::bytea[], $5::bytea[]) "
      "AS k(parent, child, lobj, role, level) WHERE l.parent=k.parent AND l.role=k.role AND l.child=k.child AND "
      "l.lobj=k.lobj AND l.level=k.level AND l.vto=1e9";
  HRESULT hr = S_OK;
  for (auto [ends, sql] : {std::pair{&endedAttrs_, kAttrs}, std::pair{&endedLinks_, kLinks}}) {
    if (ends->rows && SUCCEEDED(hr)) {
      std::vector<PgParam> params;
      for (const std::string& column : ends->columns) params.push_back(ArrayDone(column));
      params.push_back(Number(endMoment_));
      hr = ExecByKeys(sql, params, nullptr);
    }
    *ends = QueuedEnds{};
  }
  return hr;
}

HRESULT PgRows::FlushQueued() {
  HRESULT hr = FlushEnds();
  for (auto [buffer, table, columns] : {std::tuple{&queuedItems_, "items", kItemColumns},
                                        std::tuple{&queuedAttrs_, "attrs", kAttrColumns},
                                        std::tuple{&queuedLinks_, "links", kLinkColumns}}) {
    if (buffer->empty() || FAILED(hr)) {
      buffer->clear();
      continue;
    }
    hr = commit_->Copy(std::string("COPY ") + table + " (" + columns + ") FROM STDIN");
    if (SUCCEEDED(hr)) {
      hr = commit_->CopyData(buffer->data(), buffer->size());
      const HRESULT ended = commit_->CopyEnd(SUCCEEDED(hr) ? nullptr : "the rows could not be sent");
      if (SUCCEEDED(hr)) hr = ended;
    }
    buffer->clear();
  }
  return hr;
}

// ---- reads ------------------------------------------------------------------------------------------------

HRESULT PgRows::ReadItem(const GUID& id, Moment m, bool* found, StoreItem* out) {
  *found = false;
  PgResult r;
  HRESULT hr = Read("SELECT class, state, locked, created FROM items WHERE id=$1 AND vto>$2 AND vfrom<=$2",
                    {Guid(id), Number(SqlMoment(m))}, &r);
  if (FAILED(hr) || r.Rows() == 0) return hr;
  *found = true;
  out->id = id;
  out->classId = ParseGuid(r.Text(0, 0));
  out->state = static_cast<uint16_t>(ParseInteger(r.Text(0, 1)));
  out->locked = ParseInteger(r.Text(0, 2)) != 0;
  out->created = ParseNumber(r.Text(0, 3));
  return S_OK;
}

HRESULT PgRows::ListItems(const GUID* classId, Moment m, std::vector<GUID>* out) {
  PgResult r;
  // bytea orders by its bytes, as GUID's operator< does.
  HRESULT hr = classId ? Read("SELECT id FROM items WHERE class=$2 AND vto>$1 AND vfrom<=$1 ORDER BY id",
                              {Number(SqlMoment(m)), Guid(*classId)}, &r)
                       : Read("SELECT id FROM items WHERE vto>$1 AND vfrom<=$1 ORDER BY id", {Number(SqlMoment(m))}, &r);
  if (FAILED(hr)) return hr;
  out->reserve(out->size() + static_cast<size_t>(r.Rows()));
  for (int i = 0; i < r.Rows(); ++i) out->push_back(ParseGuid(r.Text(i, 0)));
  return S_OK;
}

HRESULT PgRows::ListItemsEverWithAttribute(const std::u16string& key, std::set<GUID>* out) {
  PgResult r;
  HRESULT hr = Read("SELECT DISTINCT item FROM attrs WHERE namekey=$1", {Key(key)}, &r);
  if (FAILED(hr)) return hr;
  for (int i = 0; i < r.Rows(); ++i) out->insert(ParseGuid(r.Text(i, 0)));
  return S_OK;
}

HRESULT PgRows::ReadAttributeRows(const GUID& item, const std::u16string& key, Moment m,
                                  std::map<GUID, StoreAttribute>* rows) {
  // At a past moment: the current rows that began by then, and per level the first ended row that ends after it
  // (attrs_history), so that the versions written since are never read.
  static const std::string kPast =
      std::string("WITH RECURSIVE levels(level) AS (SELECT (SELECT level FROM attrs WHERE item=$1 AND namekey=$2 AND "
                  "vto<1e9 ORDER BY level LIMIT 1) UNION ALL SELECT (SELECT h.level FROM attrs h WHERE h.item=$1 AND "
                  "h.namekey=$2 AND h.vto<1e9 AND h.level>levels.level ORDER BY h.level LIMIT 1) FROM levels WHERE "
                  "levels.level IS NOT NULL) SELECT ") + kAttributeColumns + " FROM attrs WHERE item=$1 AND "
      "namekey=$2 AND vto>=1e9 AND vfrom<=$3 UNION ALL SELECT a.name, a.level, a.mode, a.vt, a.ival, a.dval, a.sval, "
      "a.bval, a.vfrom FROM levels l CROSS JOIN LATERAL (SELECT * FROM attrs h WHERE h.item=$1 AND h.namekey=$2 AND "
      "h.level=l.level AND h.vto>$3 AND h.vto<1e9 ORDER BY h.vto LIMIT 1) a WHERE a.vfrom<=$3";
  PgResult r;
  const std::vector<PgParam> params{Guid(item), Key(key), Number(SqlMoment(m))};
  HRESULT hr = m >= kStoreForever ? Read(std::string("SELECT ") + kAttributeColumns +
                                             " FROM attrs WHERE item=$1 AND namekey=$2 AND vto>$3 AND vfrom<=$3",
                                         params, &r)
                                  : ReadPrepared(kPast, params, &r);
  if (FAILED(hr)) return hr;
  for (int i = 0; i < r.Rows(); ++i) {
    StoreAttribute a = ParseAttribute(r, i, 0);
    (*rows)[a.level] = std::move(a);
  }
  return S_OK;
}

HRESULT PgRows::ListAttributeRows(const GUID& item, Moment m, const Moment* since, const AttributeFn& fn) {
  // The item's current rows that began by then (attrs_current, which holds no ended row), and at a past moment, as
  // ReadAttributeRows reads one name, per name and level of its ended rows (attrs_history, stepped through each the
  // next after the last) the first that ends after the moment. A pass over the item's rows would read every
  // version written since.
  static const std::string kCurrent = std::string("SELECT namekey, ") + kAttributeColumns +
                                      " FROM attrs WHERE item=$1 AND vto>=1e9 AND vfrom<=$2";
  static const std::string kPast =
      "WITH RECURSIVE ended(namekey, level) AS ((SELECT namekey, level FROM attrs WHERE item=$1 AND vto<1e9 ORDER BY "
      "namekey, level LIMIT 1) UNION ALL SELECT x.namekey, x.level FROM ended e CROSS JOIN LATERAL (SELECT "
      "h.namekey, h.level FROM attrs h WHERE h.item=$1 AND h.vto<1e9 AND (h.namekey, h.level) > (e.namekey, "
      "e.level) ORDER BY h.namekey, h.level LIMIT 1) x) " + kCurrent + " AND vfrom>$3 UNION ALL SELECT a.namekey, "
      "a.name, a.level, a.mode, a.vt, a.ival, a.dval, a.sval, a.bval, a.vfrom FROM ended e CROSS JOIN LATERAL "
      "(SELECT * FROM attrs h WHERE h.item=$1 AND h.namekey=e.namekey AND h.level=e.level AND h.vto>$2 AND "
      "h.vto<1e9 ORDER BY h.vto LIMIT 1) a WHERE a.vfrom<=$2 AND a.vfrom>$3";
  const bool past = m < kStoreForever;
  std::vector<PgParam> params{Guid(item), Number(SqlMoment(m))};
  if (since) params.push_back(Number(*since));
  else if (past) params.push_back(Number(-1));  // every row began after it
  PgResult r;
  HRESULT hr = past ? ReadPrepared(kPast, params, &r) : Read(kCurrent + (since ? " AND vfrom>$3" : ""), params, &r);
  if (FAILED(hr)) return hr;
  for (int i = 0; i < r.Rows(); ++i) {
    StoreAttribute a = ParseAttribute(r, i, 1);
    std::u16string key = ParseKey(r.Text(i, 0), a.name);
    fn(std::move(key), std::move(a));
  }
  return S_OK;
}

HRESULT PgRows::ListLevelAttributeRows(const GUID& item, const GUID& level, const AttributeFn& fn) {
  PgResult r;
  HRESULT hr = Read(std::string("SELECT namekey, ") + kAttributeColumns +
                        " FROM attrs WHERE item=$1 AND level=$2 AND vto=1e9",
                    {Guid(item), Level(level)}, &r);
  if (FAILED(hr)) return hr;
  for (int i = 0; i < r.Rows(); ++i) {
    StoreAttribute a = ParseAttribute(r, i, 1);
    std::u16string key = ParseKey(r.Text(i, 0), a.name);
    fn(std::move(key), std::move(a));
  }
  return S_OK;
}

namespace {

// The statement of a link read at m with the filter's identity fields; end, when given, names the field whose
// values come as an array in the last parameter.
std::string LinkReadSql(const StoreLinkFilter& filter, Moment m, std::optional<GUID> StoreLinkFilter::*end,
                        std::vector<PgParam>* params) {
  // The current rows by the condition of their index (links_current): the server cannot tell it from vto>$1.
  std::string sql =
      "SELECT parent, child, lobj, role, level, created, deleted, cctx, dctx, word, reserved, kind, vfrom, seq "
      "FROM links WHERE " + std::string(m >= kStoreForever ? "vto>=1e9" : "vto>$1") + " AND vfrom<=$1";
  *params = {Number(SqlMoment(m))};
  std::string ofEach;  // the array's condition, its parameter last
  auto add = [&](const char* column, std::optional<GUID> StoreLinkFilter::*field) {
    if (field == end) {
      ofEach = std::string(" AND ") + column + "=ANY($";
      return;
    }
    if (!(filter.*field)) return;
    params->push_back(Guid(*(filter.*field)));
    sql += std::string(" AND ") + column + "=$" + std::to_string(params->size());
  };
  add("parent", &StoreLinkFilter::parent);
  add("child", &StoreLinkFilter::child);
  add("lobj", &StoreLinkFilter::linkObject);
  add("role", &StoreLinkFilter::role);
  if (!ofEach.empty()) sql += ofEach + std::to_string(params->size() + 1) + "::bytea[])";
  return sql;
}

StoreLink ParseLink(const PgResult& r, int i) {
  StoreLink l;
  l.key = {ParseGuid(r.Text(i, 0)), ParseGuid(r.Text(i, 1)), ParseGuid(r.Text(i, 2)), ParseGuid(r.Text(i, 3))};
  l.level = ParseGuid(r.Text(i, 4));
  l.created = ParseNumber(r.Text(i, 5));
  l.deleted = ParseNumber(r.Text(i, 6));
  l.createdContext = ParseGuid(r.Text(i, 7));
  l.deletedContext = ParseGuid(r.Text(i, 8));
  l.word = static_cast<uint32_t>(ParseInteger(r.Text(i, 9)));
  l.reserved = static_cast<uint32_t>(ParseInteger(r.Text(i, 10)));
  l.kind = static_cast<int32_t>(ParseInteger(r.Text(i, 11)));
  l.written = ParseNumber(r.Text(i, 12));
  l.order = static_cast<uint64_t>(ParseInteger(r.Text(i, 13)));
  return l;
}

}  // namespace

HRESULT PgRows::ReadLinkRowsOfEach(const StoreLinkFilter& filter, std::optional<GUID> StoreLinkFilter::*end,
                                   const std::vector<GUID>& ids, Moment m, std::vector<LinkRows>* rows) {
  constexpr size_t kIdsPerStatement = 2000;
  rows->assign(ids.size(), {});
  std::unordered_map<GUID, std::vector<size_t>> positions;
  for (size_t i = 0; i < ids.size(); ++i) positions[ids[i]].push_back(i);
  std::vector<PgParam> params;
  const std::string sql = LinkReadSql(filter, m, end, &params);
  for (size_t first = 0; first < ids.size(); first += kIdsPerStatement) {
    ArrayText array;
    for (size_t i = first; i < std::min(ids.size(), first + kIdsPerStatement); ++i) array.Add(Guid(ids[i]));
    std::vector<PgParam> all = params;
    all.push_back(array.Done());
    PgResult r;
    HRESULT hr = Read(sql, all, &r);
    if (FAILED(hr)) return hr;
    for (int i = 0; i < r.Rows(); ++i) {
      const StoreLink l = ParseLink(r, i);
      const GUID& at = end == &StoreLinkFilter::parent ? l.key.parent
                       : end == &StoreLinkFilter::child ? l.key.child
                                                        : l.key.linkObject;
      auto found = positions.find(at);
      if (found == positions.end()) continue;
      for (size_t position : found->second) (*rows)[position][{l.key, l.level}] = l;
    }
  }
  return S_OK;
}

namespace {

const char* LinkColumn(std::optional<GUID> StoreLinkFilter::*field) {
  return field == &StoreLinkFilter::parent ? "parent" : field == &StoreLinkFilter::child ? "child" : "lobj";
}

}  // namespace

HRESULT PgRows::ReadLinkEnds(const StoreLinkFilter& filter, std::optional<GUID> StoreLinkFilter::*near,
                             std::optional<GUID> StoreLinkFilter::*far, const std::vector<GUID>& ids,
                             std::vector<GUID>* out) {
  // The rows by the near ends' index (one lookup per end), then numbered by their end's place in ids: each far end
  // once, at its first place in the order the rows are listed, and in that order.
  constexpr size_t kIdsPerStatement = 50000;
  out->clear();
  const std::string n = LinkColumn(near), f = LinkColumn(far);
  std::vector<PgParam> params(1);
  std::string conditions;
  if (far == &StoreLinkFilter::linkObject) conditions = " AND l.lobj <> '\\x00000000000000000000000000000000'";
  if (filter.role) {
    params.push_back(Guid(*filter.role));
    conditions += " AND l.role=$" + std::to_string(params.size());
  }
  if (!filter.anyLevel) {
    params.push_back(Guid(kNull));
    conditions += " AND l.level=$" + std::to_string(params.size());
  }
  const std::string sql = "SELECT far FROM (SELECT DISTINCT ON (l." + f + ") l." + f + " AS far, k.n, l.created, "
                          "l.seq FROM links l JOIN unnest($1::bytea[]) WITH ORDINALITY AS k(id, n) ON k.id=l." + n +
                          " WHERE l." + n + "=ANY($1::bytea[]) AND l.vto>=1e9 AND l.deleted=0" + conditions +
                          " ORDER BY l." + f + ", k.n, l.created, l.seq) x ORDER BY n, created, seq";
  std::unordered_set<GUID> seen;
  for (size_t first = 0; first < ids.size(); first += kIdsPerStatement) {
    ArrayText array;
    for (size_t i = first; i < std::min(ids.size(), first + kIdsPerStatement); ++i) array.Add(Guid(ids[i]));
    params[0] = array.Done();
    PgResult r;
    HRESULT hr = Read(sql, params, &r);
    if (FAILED(hr)) return hr;
    for (int i = 0; i < r.Rows(); ++i) {
      const GUID end = ParseGuid(r.Text(i, 0));
      if (seen.insert(end).second) out->push_back(end);
    }
  }
  return S_OK;
}

namespace {

// The statement of a link read at a past moment m with the filter's fields, one end of it given (the parent's, else
// the child's): the current rows that began by then, and per link of the ended rows (links_ended_parent or _child,
// stepped through each the next after the last) the first that ends after the moment, so that the versions
// written since are never read. Current rows over a parent come from links_current, which holds no ended row.
std::string PastLinkReadSql(const StoreLinkFilter& filter, Moment m, std::vector<PgParam>* params) {
  const bool byParent = filter.parent.has_value();
  const std::string end = byParent ? "parent" : "child", other = byParent ? "child" : "parent";
  *params = {Number(SqlMoment(m)), Guid(byParent ? *filter.parent : *filter.child)};
  std::string fields;  // the filter's other fields, on a table h
  auto add = [&](const char* column, const std::optional<GUID>& value) {
    if (!value) return;
    params->push_back(Guid(*value));
    fields += std::string(" AND h.") + column + "=$" + std::to_string(params->size());
  };
  if (byParent) add("child", filter.child);
  add("lobj", filter.linkObject);
  add("role", filter.role);
  const std::string columns = "h.parent, h.child, h.lobj, h.role, h.level, h.created, h.deleted, h.cctx, h.dctx, "
                              "h.word, h.reserved, h.kind, h.vfrom, h.seq";
  const std::string identity = "h.role, h." + other + ", h.lobj, h.level";
  const std::string ofEnded = "SELECT " + identity + " FROM links h WHERE h." + end + "=$2 AND h.vto<1e9" + fields;
  std::string sql = "WITH RECURSIVE ended(role, other, lobj, level) AS ((" + ofEnded + " ORDER BY " + identity +
                    " LIMIT 1) UNION ALL SELECT x.* FROM ended e CROSS JOIN LATERAL (" + ofEnded + " AND (" + identity +
                    ") > (e.role, e.other, e.lobj, e.level) ORDER BY " + identity + " LIMIT 1) x)";
  const std::string current = "SELECT " + columns + " FROM links h WHERE h." + end + "=$2 AND h.vto>=1e9 AND " +
                              "h.vfrom<=$1" + fields;
  return sql + " " + current + " UNION ALL SELECT " + columns + " FROM ended e CROSS JOIN LATERAL (SELECT * FROM " +
         "links h WHERE h." + end + "=$2 AND h.role=e.role AND h." + other + "=e.other AND h.lobj=e.lobj AND " +
         "h.level=e.level AND h.vto>$1 AND h.vto<1e9 ORDER BY h.vto LIMIT 1) h WHERE h.vfrom<=$1";
}

}  // namespace

HRESULT PgRows::ReadLinkRows(const StoreLinkFilter& filter, Moment m,
                             std::map<std::tuple<StoreLinkKey, GUID>, StoreLink>* rows) {
  std::vector<PgParam> params;
  const bool past = m < kStoreForever && (filter.parent || filter.child);
  const std::string sql = past ? PastLinkReadSql(filter, m, &params) : LinkReadSql(filter, m, nullptr, &params);
  PgResult r;
  HRESULT hr = past ? ReadPrepared(sql, params, &r) : Read(sql, params, &r);
  if (FAILED(hr)) return hr;
  for (int i = 0; i < r.Rows(); ++i) {
    const StoreLink l = ParseLink(r, i);
    (*rows)[{l.key, l.level}] = l;
  }
  return S_OK;
}

HRESULT PgRows::ReadLastMoment(Moment* out) {
  *out = 0;
  PgResult r;
  HRESULT hr = Read("SELECT moment FROM meta WHERE key='lastmoment'", {}, &r);
  if (SUCCEEDED(hr) && r.Rows() == 1) *out = ParseNumber(r.Text(0, 0));
  return hr;
}

// ---- the commit -------------------------------------------------------------------------------------------

void PgRows::DropQueued() {
  queuedItems_.clear(), queuedAttrs_.clear(), queuedLinks_.clear();
  endedAttrs_ = QueuedEnds{}, endedLinks_ = QueuedEnds{};
}

HRESULT PgRows::BeginCommit() {
  DropQueued();
  HRESULT hr = ExecRepeatable(&commit_, "BEGIN ISOLATION LEVEL READ COMMITTED", {}, nullptr);
  // Waits for the commits of other clients that hold it; released by the server when this transaction ends,
  // however it ends.
  if (SUCCEEDED(hr)) hr = PgLockStore(*commit_, schema_);
  if (FAILED(hr) && commit_ && commit_->InTransaction()) commit_->Exec("ROLLBACK");
  return hr;
}

HRESULT PgRows::EndCommit(bool keep) {
  if (!commit_ || !commit_->InTransaction()) {
    DropQueued();
    return keep ? CvSetErrorInfo(KSCI_E_COMMIT_FAILED, u"Engine",
                                 u"The commit was lost with the connection to the database server; nothing of it "
                                 u"was applied.")
                : S_OK;
  }
  if (!keep) {
    DropQueued();
    commit_->Exec("ROLLBACK");
    return S_OK;
  }
  HRESULT hr = FlushQueued();
  if (FAILED(hr)) {
    if (commit_->InTransaction()) commit_->Exec("ROLLBACK");
    return hr;
  }
  hr = commit_->Exec("COMMIT");
  if (FAILED(hr)) {
    // A COMMIT whose answer never came leaves it unknown whether the server applied it; any other failure
    // (a serialization failure, a constraint checked at the end) rolled it back.
    if (!commit_->Alive()) {
      return CvSetErrorInfo(KSCI_E_COMMIT_FAILED, u"Engine",
                            u"The connection to the database server was lost during the commit.");
    }
    if (commit_->InTransaction()) commit_->Exec("ROLLBACK");
  }
  return hr;
}

HRESULT PgRows::BeginMember() { return Write("SAVEPOINT member", {}); }

HRESULT PgRows::EndMember(bool keep) {
  // Kept: its queued rows go out first, so that a failure of theirs is its own and not the next commit's.
  if (keep) {
    HRESULT hr = FlushQueued();
    return SUCCEEDED(hr) ? commit_->Exec("RELEASE SAVEPOINT member") : hr;
  }
  DropQueued();
  if (CommitLost()) return S_OK;
  HRESULT hr = commit_->Exec("ROLLBACK TO SAVEPOINT member");
  return SUCCEEDED(hr) ? commit_->Exec("RELEASE SAVEPOINT member") : hr;
}

bool PgRows::CommitLost() { return !commit_ || !commit_->Alive() || !commit_->InTransaction(); }

HRESULT PgRows::StampCommit(Moment* out) {
  PgResult r;
  HRESULT hr = Write("UPDATE meta SET moment = greatest($1::double precision, moment + $2::double precision) "
                     "WHERE key='lastmoment' RETURNING moment",
                     {Number(StoreNow()), Number(kStoreMomentStep)}, &r);
  if (FAILED(hr)) return hr;
  if (r.Rows() != 1) return CvSetErrorInfo(KSCI_E_INVALID_RECORD, u"Engine", u"The store's moment record is missing.");
  *out = ParseNumber(r.Text(0, 0));
  return S_OK;
}

HRESULT PgRows::ItemIsCurrent(const GUID& id, bool* current) {
  PgResult r;
  HRESULT hr = Write("SELECT 1 FROM items WHERE id=$1 AND vto=1e9", {Guid(id)}, &r);
  if (SUCCEEDED(hr)) *current = r.Rows() > 0;
  return hr;
}

HRESULT PgRows::ListCurrentItemsFrom(const GUID& first, size_t limit, std::vector<GUID>* out) {
  out->clear();
  PgResult r;
  // bytea orders by its bytes, as GUID's operator< does; read on the reading connection (outside any commit).
  HRESULT hr = Read("SELECT id FROM items WHERE id>=$1 AND vto=1e9 ORDER BY id LIMIT $2",
                    {Guid(first), std::to_string(limit)}, &r);
  for (int i = 0; SUCCEEDED(hr) && i < r.Rows(); ++i) out->push_back(ParseGuid(r.Text(i, 0)));
  return hr;
}

HRESULT PgRows::EstimateItemRows(int64_t* out) {
  *out = 0;
  PgResult r;
  // The planner's count, kept by the server's analysis of the table (negative before the first one).
  HRESULT hr = Read("SELECT reltuples::bigint FROM pg_class WHERE oid='items'::regclass", {}, &r);
  if (FAILED(hr) || r.Rows() != 1) return FAILED(hr) ? hr : S_FALSE;
  *out = std::max<int64_t>(0, ParseInteger(r.Text(0, 0)));
  return *out > 0 ? S_OK : S_FALSE;
}

HRESULT PgRows::ItemsAreCurrent(const std::vector<GUID>& ids, std::vector<bool>* current) {
  constexpr size_t kIdsPerStatement = 65536;
  current->assign(ids.size(), false);
  for (size_t first = 0; first < ids.size(); first += kIdsPerStatement) {
    const size_t last = std::min(ids.size(), first + kIdsPerStatement);
    ArrayText array;
    for (size_t i = first; i < last; ++i) array.Add(Guid(ids[i]));
    PgResult r;
    HRESULT hr = WriteByKeys(
        "SELECT k.n FROM unnest($1::bytea[]) WITH ORDINALITY AS k(id, n) "
        "WHERE EXISTS (SELECT 1 FROM items i WHERE i.id=k.id AND i.vto=1e9)",
        {array.Done()}, &r);
    if (FAILED(hr)) return hr;
    for (int i = 0; i < r.Rows(); ++i) (*current)[first + ParseInteger(r.Text(i, 0)) - 1] = true;
  }
  return S_OK;
}

namespace {

constexpr size_t kCheckChunk = 65536;  // keys per statement

// The moments of the checking transaction's own flushes, as a double precision[] parameter.
std::string MomentArray(const std::vector<Moment>& moments) {
  std::string text = "{";
  for (Moment m : moments) text += (text.size() > 1 ? "," : "") + Number(m);
  return text + "}";
}

}  // namespace

HRESULT PgRows::FindAttributeChangedSince(const std::vector<AttributeRef>& rows, Moment since,
                                          const std::vector<Moment>& own, ptrdiff_t* changed) {
  *changed = -1;
  const std::string ownMoments = MomentArray(own);
  for (size_t from = 0; from < rows.size(); from += kCheckChunk) {
    ArrayText items, keys, levels;
    const size_t to = std::min(rows.size(), from + kCheckChunk);
    for (size_t i = from; i < to; ++i) {
      items.Add(Guid(rows[i].item)), keys.Add(Key(rows[i].key)), levels.Add(Level(rows[i].level));
    }
    PgResult r;
    HRESULT hr = WriteByKeys(
        "SELECT k.n FROM unnest($1::bytea[], $2::text[], $3::bytea[]) WITH ORDINALITY AS k(item, namekey, level, n) "
        "WHERE EXISTS (SELECT 1 FROM attrs a WHERE a.item=k.item AND a.namekey=k.namekey AND a.level=k.level AND "
        "a.vto > $4 AND ((a.vfrom > $4 AND a.vfrom <> ALL($5::double precision[])) OR "
        "(a.vto < 1e9 AND a.vto <> ALL($5::double precision[])))) ORDER BY k.n LIMIT 1",
        {items.Done(), keys.Done(), levels.Done(), Number(since), ownMoments}, &r);
    if (FAILED(hr)) return hr;
    if (r.Rows()) {
      *changed = static_cast<ptrdiff_t>(from + ParseInteger(r.Text(0, 0)) - 1);
      return S_OK;
    }
  }
  return S_OK;
}

HRESULT PgRows::FindLinkChangedSince(const std::vector<LinkRef>& links, Moment since, const std::vector<Moment>& own,
                                     ptrdiff_t* changed) {
  *changed = -1;
  const std::string ownMoments = MomentArray(own);
  for (size_t from = 0; from < links.size(); from += kCheckChunk) {
    ArrayText parents, children, objects, roles, levels;
    const size_t to = std::min(links.size(), from + kCheckChunk);
    for (size_t i = from; i < to; ++i) {
      const auto& [key, level] = links[i];
      parents.Add(Guid(key.parent)), children.Add(Guid(key.child)), objects.Add(Guid(key.linkObject));
      roles.Add(Guid(key.role)), levels.Add(Guid(level));
    }
    PgResult r;
    HRESULT hr = WriteByKeys(
        "SELECT k.n FROM unnest($1::bytea[], $2::bytea[], $3::bytea[], $4::bytea[], $5::bytea[]) WITH ORDINALITY "
        "AS k(parent, child, lobj, role, level, n) WHERE EXISTS (SELECT 1 FROM links l WHERE l.child=k.child AND "
        "l.parent=k.parent AND l.lobj=k.lobj AND l.role=k.role AND l.level=k.level AND "
        "l.vto > $6 AND ((l.vfrom > $6 AND l.vfrom <> ALL($7::double precision[])) OR "
        "(l.vto < 1e9 AND l.vto <> ALL($7::double precision[])))) ORDER BY k.n LIMIT 1",
        {parents.Done(), children.Done(), objects.Done(), roles.Done(), levels.Done(), Number(since), ownMoments},
        &r);
    if (FAILED(hr)) return hr;
    if (r.Rows()) {
      *changed = static_cast<ptrdiff_t>(from + ParseInteger(r.Text(0, 0)) - 1);
      return S_OK;
    }
  }
  return S_OK;
}

HRESULT PgRows::PurgeItemRows(const GUID& id) {
  static const char* const kSql[] = {"DELETE FROM items WHERE id=$1", "DELETE FROM attrs WHERE item=$1",
                                     "DELETE FROM links WHERE parent=$1 OR child=$1 OR lobj=$1"};
  for (const char* sql : kSql) {
    HRESULT hr = Write(sql, {Guid(id)});
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT PgRows::WriteItemRow(const StoreItem& item, bool fresh, Moment commit) {
  std::vector<PgParam> row{Guid(item.id), Guid(item.classId), std::to_string(item.state), item.locked ? "1" : "0",
                           Number(item.created), Number(commit)};
  if (fresh) {
    if (!commit_ || !commit_->InTransaction())
      return CvSetErrorInfo(KSCI_E_UNEXPECTED, u"Engine", u"A row was written outside a commit.");
    row.push_back("1e9");
    Queue(&queuedItems_, row);
    return QueuedBelowBound() ? S_OK : FlushQueued();
  }
  HRESULT hr = Write("UPDATE items SET vto=$2 WHERE id=$1 AND vto=1e9", {Guid(item.id), Number(commit)});
  if (FAILED(hr)) return hr;
  return Write("INSERT INTO items VALUES($1, $2, $3, $4, $5, $6, 1e9)", row);
}

HRESULT PgRows::WriteAttributeRow(const GUID& item, const std::u16string& key, const StoreAttribute& a, bool fresh,
                                  Moment commit) {
  if (!commit_ || !commit_->InTransaction())
    return CvSetErrorInfo(KSCI_E_UNEXPECTED, u"Engine", u"A row was written outside a commit.");
  const std::string keyText = Key(key);
  if (!fresh) {
    // Ended with the others of the commit in one statement per batch (FlushEnds), before the new rows go.
    endMoment_ = commit;
    QueueEnd(&endedAttrs_, {Guid(item), keyText, Level(a.level)});
  }
  if (!a.removed) {
    std::vector<PgParam> params{Guid(item), keyText, Text(a.name), Level(a.level), std::to_string(a.mode),
                                std::to_string(a.value.vt)};
    for (PgParam& p : ValueParams(a.value)) params.push_back(std::move(p));
    params.push_back(Number(commit));
    params.push_back("1e9");
    Queue(&queuedAttrs_, params);
  }
  return QueuedBelowBound() ? S_OK : FlushQueued();
}

HRESULT PgRows::WriteLinkRow(const StoreLink& l, bool fresh, Moment commit) {
  if (!commit_ || !commit_->InTransaction())
    return CvSetErrorInfo(KSCI_E_UNEXPECTED, u"Engine", u"A row was written outside a commit.");
  if (!fresh) {
    endMoment_ = commit;
    QueueEnd(&endedLinks_, {Guid(l.key.parent), Guid(l.key.child), Guid(l.key.linkObject), Guid(l.key.role),
                            Guid(l.level)});
  }
  // seq (the listing order) comes from the table's sequence, in the order the commit writes the rows (queued rows
  // go out before any later statement).
  if (!l.removed) {
    Queue(&queuedLinks_,
          {Guid(l.key.parent), Guid(l.key.child), Guid(l.key.linkObject), Guid(l.key.role), Guid(l.level),
           Number(l.created), Number(l.deleted), Guid(l.createdContext), Guid(l.deletedContext),
           std::to_string(l.word), std::to_string(l.reserved), std::to_string(l.kind), Number(commit), "1e9"});
  }
  return QueuedBelowBound() ? S_OK : FlushQueued();
}

HRESULT PgRows::WriteCounter(const GUID& owner, const std::u16string& name, uint32_t value, Moment) {
  return Write("INSERT INTO counters VALUES($1, $2, $3) ON CONFLICT (owner, name) DO UPDATE SET value = $3",
               {Guid(owner), Key(name), std::to_string(value)});
}

// ---- file steps, IDs, counters, catalogue -----------------------------------------------------------------

HRESULT PgRows::Direct(const std::string& sql, const std::vector<PgParam>& params, PgResult* out) {
  std::lock_guard<std::mutex> lock(directMutex_);
  HRESULT hr = Connect(&direct_);
  return SUCCEEDED(hr) ? direct_->Exec(sql, params, out) : hr;
}

HRESULT PgRows::RecordSteps(const std::string& owner, const std::vector<StoreFileStep>& steps, int64_t* first,
                            int64_t* last) {
  *first = 0, *last = -1;
  for (const StoreFileStep& step : steps) {
    PgResult r;
    HRESULT hr = Write("INSERT INTO publications(owner, source, target) VALUES($1, $2, $3) RETURNING seq",
                       {owner, step.source, step.target}, &r);
    if (FAILED(hr)) return hr;
    *last = ParseInteger(r.Text(0, 0));
    if (*first == 0) *first = *last;
  }
  return S_OK;
}

HRESULT PgRows::ListSteps(std::vector<RecordedStep>* out) {
  out->clear();
  PgResult r;
  HRESULT hr = Read("SELECT seq, owner, source, target FROM publications ORDER BY seq", {}, &r);
  if (FAILED(hr)) return hr;
  for (int i = 0; i < r.Rows(); ++i)
    out->push_back(RecordedStep{ParseInteger(r.Text(i, 0)), r.Text(i, 1), {r.Text(i, 2), r.Text(i, 3)}});
  return S_OK;
}

HRESULT PgRows::ForgetSteps(int64_t first, int64_t last) {
  return Direct("DELETE FROM publications WHERE seq BETWEEN $1 AND $2", {std::to_string(first), std::to_string(last)});
}

HRESULT PgRows::ReserveIds(uint64_t count, uint64_t* first) {
  // One statement: clients reserving at once each get a block of their own.
  PgResult r;
  HRESULT hr = Direct("UPDATE meta SET number = number + $1 WHERE key='idseq' RETURNING number - $1",
                      {std::to_string(count)}, &r);
  if (FAILED(hr)) return hr;
  if (r.Rows() != 1) return CvSetErrorInfo(KSCI_E_INVALID_RECORD, u"Engine", u"The store's ID record is missing.");
  *first = static_cast<uint64_t>(ParseInteger(r.Text(0, 0)));
  return S_OK;
}

HRESULT PgRows::ReadCounter(const GUID& owner, const std::u16string& name, uint32_t* value) {
  PgResult r;
  HRESULT hr = Read("SELECT value FROM counters WHERE owner=$1 AND name=$2", {Guid(owner), Key(name)}, &r);
  if (SUCCEEDED(hr)) *value = r.Rows() ? static_cast<uint32_t>(ParseInteger(r.Text(0, 0))) : 0;
  return hr;
}

HRESULT PgRows::AdvanceCounter(const GUID& owner, const std::u16string& name, const uint32_t* from,
                               uint32_t step, uint32_t* value) {
  // One statement, so that clients advancing one counter at once never hand out the same value; 32 bits wrap.
  PgResult r;
  HRESULT hr =
      from ? Direct("INSERT INTO counters VALUES($1, $2, $3) ON CONFLICT (owner, name) DO UPDATE SET value = $3 "
                    "RETURNING value",
                    {Guid(owner), Key(name), std::to_string(static_cast<uint32_t>(*from + step))}, &r)
           : Direct("INSERT INTO counters VALUES($1, $2, $3) ON CONFLICT (owner, name) DO UPDATE SET value = "
                    "(counters.value + $3) % 4294967296 RETURNING value",
                    {Guid(owner), Key(name), std::to_string(step)}, &r);
  if (SUCCEEDED(hr)) *value = static_cast<uint32_t>(ParseInteger(r.Text(0, 0)));
  return hr;
}

HRESULT PgRows::RegisterAttribute(const std::u16string& key, const std::u16string& fullName, uint16_t vt,
                                  uint8_t flags) {
  return Direct("INSERT INTO catalogue VALUES($1, $2, $3, $4) ON CONFLICT (namekey) DO UPDATE SET name = $2, "
                "vt = $3, flags = $4",
                {Key(key), Text(fullName), std::to_string(vt), std::to_string(flags)});
}

HRESULT PgRows::ListAttributeNames(std::vector<std::pair<std::u16string, uint16_t>>* out) {
  out->clear();
  PgResult r;
  // Ordered by the key's bytes, as the embedded store orders them, whatever the database's collation.
  HRESULT hr = Read("SELECT name, vt FROM catalogue ORDER BY namekey COLLATE \"C\"", {}, &r);
  if (FAILED(hr)) return hr;
  for (int i = 0; i < r.Rows(); ++i)
    out->emplace_back(ParseText(r.Text(i, 0)), static_cast<uint16_t>(ParseInteger(r.Text(i, 1))));
  return S_OK;
}

HRESULT PgRows::SetItemOption(const GUID& id, int32_t value) {
  return Direct("INSERT INTO options VALUES($1, $2) ON CONFLICT (id) DO UPDATE SET value = $2",
                {Guid(id), std::to_string(value)});
}

HRESULT PgRows::DeclareProperty(const std::u16string& path, int32_t a, int32_t b) {
  return Direct("INSERT INTO declared VALUES($1, $2, $3) ON CONFLICT (path) DO UPDATE SET a = $2, b = $3",
                {Text(path), std::to_string(a), std::to_string(b)});
}

HRESULT PgRows::CheckRows(std::vector<std::string>* problems) {
  static const char* const kChecks[] = {
      "SELECT 'item with several current versions', id FROM items WHERE vto=1e9 GROUP BY id HAVING count(*) > 1",
      "SELECT 'attribute with several current versions' FROM attrs WHERE vto=1e9 "
      "GROUP BY item, namekey, level HAVING count(*) > 1",
      "SELECT 'link with several current versions' FROM links WHERE vto=1e9 "
      "GROUP BY parent, child, lobj, role, level HAVING count(*) > 1",
      "SELECT 'row version ends before it begins' FROM items WHERE vto < vfrom UNION ALL "
      "SELECT 'row version ends before it begins' FROM attrs WHERE vto < vfrom UNION ALL "
      "SELECT 'row version ends before it begins' FROM links WHERE vto < vfrom",
      "SELECT 'row stamped after the last moment' FROM attrs WHERE vfrom > "
      "(SELECT moment FROM meta WHERE key='lastmoment')",
      "SELECT DISTINCT 'attribute of an item that has no row', a.item FROM attrs a "
      "WHERE NOT EXISTS (SELECT 1 FROM items i WHERE i.id=a.item)",
      "SELECT 'link to an item that has no row', l.parent FROM links l "
      "WHERE l.vto=1e9 AND NOT EXISTS (SELECT 1 FROM items i WHERE i.id=l.child)",
  };
  for (const char* sql : kChecks) {
    PgResult r;
    HRESULT hr = Read(sql, {}, &r);
    if (FAILED(hr)) return hr;
    // A second column names the item the finding concerns.
    for (int i = 0; i < r.Rows(); ++i) {
      problems->push_back(r.Columns() > 1 ? DataServerCheck::Finding(r.Text(i, 0), ParseGuid(r.Text(i, 1)))
                                          : r.Text(i, 0));
    }
  }
  return S_OK;
}

HRESULT PgRows::MendRows() {
  // As the embedded store's: of several current versions of one row the last written (latest start, then the
  // latest stored: the links' sequence, the items' physical position) stays current and the others end where it
  // begins; versions that end before they begin are dropped, and so are attributes of an item that has no row and
  // links to one;
  // the last moment rises to the latest row. Attribute rows cannot have two current versions (their key forbids
  // it). Indexes are rebuilt first: a damaged index could hide the rows the repairs look for.
  static const char* const kRepairs[] = {
      "UPDATE items i SET vto = greatest(i.vfrom, k.latest) FROM "
      "(SELECT id, max(vfrom) AS latest, (array_agg(ctid ORDER BY vfrom DESC, ctid DESC))[1] AS keep FROM items "
      " WHERE vto=1e9 GROUP BY id HAVING count(*) > 1) k "
      "WHERE i.id = k.id AND i.vto = 1e9 AND i.ctid <> k.keep",
      "UPDATE links l SET vto = greatest(l.vfrom, k.latest) FROM "
      "(SELECT parent, child, lobj, role, level, max(vfrom) AS latest, "
      " (array_agg(seq ORDER BY vfrom DESC, seq DESC))[1] AS keep FROM links WHERE vto=1e9 "
      " GROUP BY parent, child, lobj, role, level HAVING count(*) > 1) k "
      "WHERE l.parent = k.parent AND l.child = k.child AND l.lobj = k.lobj AND l.role = k.role AND "
      "l.level = k.level AND l.vto = 1e9 AND l.seq <> k.keep",
      "DELETE FROM items WHERE vto < vfrom",
      "DELETE FROM attrs WHERE vto < vfrom",
      "DELETE FROM links WHERE vto < vfrom",
      "DELETE FROM attrs a WHERE NOT EXISTS (SELECT 1 FROM items i WHERE i.id=a.item)",
      "DELETE FROM links l WHERE NOT EXISTS (SELECT 1 FROM items i WHERE i.id=l.child)",
      "UPDATE meta SET moment = greatest(moment, (SELECT coalesce(max(vfrom), 0) FROM attrs)) WHERE key='lastmoment'",
  };
  HRESULT hr = Connect(&commit_);
  if (SUCCEEDED(hr)) hr = commit_->Exec("REINDEX SCHEMA " + schema_);
  if (SUCCEEDED(hr)) hr = BeginCommit();
  for (size_t i = 0; SUCCEEDED(hr) && i < std::size(kRepairs); ++i) hr = Write(kRepairs[i], {});
  if (FAILED(hr)) {
    EndCommit(false);
    return hr;
  }
  hr = EndCommit(true);
  // A store whose two current versions of one link kept its indexes of current versions in their former form gets
  // them now (made again in any case, as the rebuild above did).
  return SUCCEEDED(hr) ? PgUpgradeCurrentIndexes(*commit_, schema_) : hr;
}
