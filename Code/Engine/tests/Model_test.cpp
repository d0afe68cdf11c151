// The storage core against a trivial in-memory model: scripted and random sequences of item, attribute and link
// writes, work brackets, flushes, commits and aborts, comparing every read (present, nested context levels and
// past moments) with what a plain std::map says.
#include "Store.h"
#include "StoreBackends.h"

#include <Base/StateRoot.h>
#include <Com/AutomationTypes.h>
#include <gtest/gtest.h>

#include <random>
#include <set>

namespace {

GUID Id(uint32_t n, uint16_t kind = 1) {
  GUID g{};
  g.Data1 = n;
  g.Data2 = kind;
  return g;
}

std::u16string Upper(std::u16string s) {
  for (auto& c : s) c = (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  return s;
}

// ---- the model -------------------------------------------------------------------------------------------

struct MItem {
  GUID cls;
  uint16_t state = 0;
  bool operator==(const MItem&) const = default;
};
struct MAttr {
  std::u16string name;
  int32_t mode;
  StoreValue value;  // none = deletion
};
struct MLink {
  bool live;
  uint32_t word;
  int32_t kind;
};
using AttrKey = std::tuple<GUID, std::u16string, GUID>;
using LinkKey = std::tuple<StoreLinkKey, GUID>;

struct MState {
  std::map<GUID, MItem> items;
  std::map<AttrKey, MAttr> attrs;
  std::map<LinkKey, MLink> links;

  const MAttr* Visible(const GUID& item, const std::u16string& name, const StorePath& path) const {
    for (size_t i = path.size() + 1; i-- > 0;) {
      GUID level = i == 0 ? GUID{} : path[i - 1];
      auto it = attrs.find({item, Upper(name), level});
      if (it != attrs.end()) return &it->second;
    }
    return nullptr;
  }
  std::optional<std::pair<GUID, MLink>> VisibleLink(const StoreLinkKey& k, const StorePath& path) const {
    for (size_t i = path.size() + 1; i-- > 0;) {
      GUID level = i == 0 ? GUID{} : path[i - 1];
      auto it = links.find({k, level});
      if (it != links.end()) return std::make_pair(level, it->second);
    }
    return std::nullopt;
  }
};

// ---- the harness -----------------------------------------------------------------------------------------

const GUID kCtx[] = {Id(1, 9), Id(2, 9), Id(3, 9), Id(4, 9)};
const StorePath kPaths[] = {{}, {kCtx[0]}, {kCtx[0], kCtx[1]}, {kCtx[0], kCtx[1], kCtx[2]}, {kCtx[0], kCtx[3]},
                            {kCtx[1]}};
const std::u16string kNames[] = {u"Set._A", u"set._a", u"_B", u"__C", u"Other._D"};
const GUID kRoles[] = {Id(1, 7), Id(2, 7)};

class ModelTest : public ::testing::TestWithParam<StoreBackend> {
 protected:
  void SetUp() override {
    ASSERT_EQ(S_OK, OpenTestStore(GetParam(), root_.path() + "/model.db", &store_));
    Begin();
  }
  void Begin() {
    ASSERT_EQ(S_OK, store_->Begin(nullptr, {}, &t_));
    work_ = committed_;
    brackets_.clear();
  }
  void Commit(bool flush) {
    ASSERT_EQ(S_OK, flush ? t_->Flush() : t_->Commit());
    committed_ = work_;
    history_.emplace_back(store_->LastMoment(), committed_);
    for (auto& b : brackets_) b = work_;
    if (!flush) Begin();
  }

  // Compares every read of the transaction with the state, for every item, name, path and role.
  void CompareAll(StoreTransaction& t, const MState& s) {
    std::vector<GUID> ids;
    ASSERT_EQ(S_OK, t.ListItems(nullptr, &ids));
    ASSERT_EQ(s.items.size(), ids.size());
    for (const GUID& id : ids) {
      ASSERT_TRUE(s.items.count(id));
      StoreItem item;
      ASSERT_EQ(S_OK, t.GetItem(id, &item));
      EXPECT_EQ(s.items.at(id), (MItem{item.classId, item.state}));
      for (const StorePath& path : kPaths) CompareItem(t, s, id, path);
    }
  }

  void CompareItem(StoreTransaction& t, const MState& s, const GUID& id, const StorePath& path) {
    std::vector<StoreAttribute> listed;
    ASSERT_EQ(S_OK, t.ListAttributes(id, path, 0, &listed));
    std::set<std::u16string> visibleKeys;
    for (const auto& name : kNames) {
      StoreValue v;
      ASSERT_TRUE(SUCCEEDED(t.ReadAttribute(id, name, path, &v)));
      const MAttr* a = s.Visible(id, name, path);
      EXPECT_EQ(a ? a->value : StoreValue{}, v) << "attribute read differs";
      if (a && !a->value.IsNone()) visibleKeys.insert(Upper(name));
    }
    EXPECT_EQ(visibleKeys.size(), listed.size());
    for (const auto& row : listed) {
      const MAttr* a = s.Visible(id, row.name, path);
      ASSERT_NE(nullptr, a);
      EXPECT_EQ(a->value, row.value);
      EXPECT_EQ(a->mode, row.mode);
      EXPECT_EQ(a->name, row.name);
    }
    for (const auto& role : kRoles) {
      for (bool liveOnly : {true, false}) {
        StoreLinkFilter f;
        f.parent = id;
        f.role = role;
        f.liveOnly = liveOnly;
        std::vector<StoreLink> got;
        ASSERT_EQ(S_OK, t.FindLinks(f, path, &got));
        std::map<StoreLinkKey, MLink> want;
        for (const auto& [key, l] : s.links) {
          const StoreLinkKey& k = std::get<0>(key);
          if (k.parent != id || k.role != role || want.count(k)) continue;
          auto v = s.VisibleLink(k, path);
          if (v && (v->second.live || !liveOnly)) want[k] = v->second;
        }
        ASSERT_EQ(want.size(), got.size());
        for (const auto& l : got) {
          ASSERT_TRUE(want.count(l.key));
          EXPECT_EQ(want[l.key].live, l.Live());
          EXPECT_EQ(want[l.key].word, l.word);
          EXPECT_EQ(want[l.key].kind, l.kind);
        }
      }
    }
  }

  // Past moments: a sample of commit moments, each also one millisecond before it (the state before the commit).
  void CompareHistory(std::mt19937& rng) {
    for (int n = 0; n < 6 && !history_.empty(); ++n) {
      const Moment moment = history_[rng() % history_.size()].first;
      for (Moment m : {moment, moment - kStoreMillisecond}) {
        const MState* want = nullptr;
        for (const auto& [hm, hs] : history_) {
          if (hm <= m) want = &hs;
        }
        MState empty;
        std::unique_ptr<StoreTransaction> past;
        ASSERT_EQ(S_OK, store_->Begin(&m, {}, &past));
        CompareAll(*past, want ? *want : empty);
      }
    }
  }

  StoreValue RandomValue(std::mt19937& rng) {
    StoreValue v;
    switch (rng() % 6) {
      case 0: return v;  // delete
      case 1: v.vt = VT_I4, v.i = static_cast<int32_t>(rng() % 1000) - 500; break;
      case 2: v.vt = VT_BSTR, v.s = u"text" + std::u16string(rng() % 4, u'x'); break;
      case 3: v.vt = VT_R8, v.d = (rng() % 1000) / 8.0; break;
      case 4: v.vt = VT_ARRAY | VT_UI1, v.bytes.assign(rng() % 17, static_cast<uint8_t>(rng())); break;
      default: v.vt = VT_DATE, v.d = 40000 + (rng() % 100); break;
    }
    return v;
  }

  // One random operation applied to the engine and the model alike.
  void RandomStep(std::mt19937& rng) {
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    std::vector<GUID> ids;
    for (const auto& [id, item] : work_.items) ids.push_back(id);
    const StorePath& path = kPaths[pick(std::size(kPaths))];
    int op = static_cast<int>(pick(100));
    if (ids.empty() || op < 10) {
      GUID id = Id(++nextId_);
      GUID cls = kRoles[pick(2)];
      ASSERT_EQ(S_OK, t_->CreateItem(id, cls));
      work_.items[id] = MItem{cls, 0};
    } else if (op < 45) {
      GUID id = ids[pick(ids.size())];
      const std::u16string& name = kNames[pick(std::size(kNames))];
      StoreValue v = RandomValue(rng);
      int32_t mode = static_cast<int32_t>(pick(2));
      const MAttr* visible = work_.Visible(id, name, path);
      HRESULT want = (v.IsNone() && (!visible || visible->value.IsNone())) ? KSCI_E_NOATTRIBUTE : S_OK;
      ASSERT_EQ(want, t_->WriteAttribute(id, name, mode, path, v));
      if (want == S_OK) work_.attrs[{id, Upper(name), path.empty() ? GUID{} : path.back()}] = MAttr{name, mode, v};
    } else if (op < 60) {
      StoreLinkKey k{ids[pick(ids.size())], ids[pick(ids.size())], pick(4) ? GUID{} : Id(99, 3), kRoles[pick(2)]};
      uint32_t word = pick(2) ? 0xFFFF : 0;
      auto v = work_.VisibleLink(k, path);
      HRESULT want = v && v->second.live ? KSCI_E_LINKALREADYEXISTS : S_OK;
      ASSERT_EQ(want, t_->AddLink(k, word, 7, path));
      if (want == S_OK) work_.links[{k, path.empty() ? GUID{} : path.back()}] = MLink{true, word, 7};
    } else if (op < 72 && !work_.links.empty()) {
      auto it = work_.links.begin();
      std::advance(it, pick(work_.links.size()));
      StoreLinkKey k = std::get<0>(it->first);
      int first = path.empty() ? 0 : static_cast<int>(1 + pick(path.size()));
      int last = path.empty() ? 0 : static_cast<int>(first + pick(path.size() - first + 1));
      // Level by level, each ending seen by the deeper levels that follow.
      bool found = false;
      for (int i = first; i <= last; ++i) {
        StorePath prefix(path.begin(), path.begin() + i);
        auto v = work_.VisibleLink(k, prefix);
        if (!v) continue;
        found = true;
        if (v->second.live) work_.links[{k, i == 0 ? GUID{} : path[i - 1]}] = MLink{false, v->second.word, 7};
      }
      ASSERT_EQ(found ? S_OK : KSCI_E_LINKNOTFOUND, t_->DeleteLink(k, first, last, path));
    } else if (op < 76) {
      // Level merge: the item's rows at one level move onto another, or are dropped.
      GUID id = ids[pick(ids.size())];
      const GUID levels[] = {GUID{}, kCtx[0], kCtx[1], kCtx[2], kCtx[3]};
      GUID from = levels[pick(5)];
      std::optional<GUID> to;
      if (pick(3)) to = levels[pick(5)];
      ASSERT_EQ(S_OK, t_->MoveLevel(id, from, to));
      if (to && *to == from) return;
      std::vector<std::pair<AttrKey, MAttr>> attrs;
      for (const auto& [key, a] : work_.attrs) {
        if (std::get<0>(key) == id && std::get<2>(key) == from) attrs.emplace_back(key, a);
      }
      for (auto& [key, a] : attrs) {
        work_.attrs.erase(key);
        if (to) work_.attrs[{id, std::get<1>(key), *to}] = a;
      }
      std::vector<std::pair<LinkKey, MLink>> links;
      for (const auto& [key, l] : work_.links) {
        if (std::get<0>(key).parent == id && std::get<1>(key) == from) links.emplace_back(key, l);
      }
      for (auto& [key, l] : links) {
        work_.links.erase(key);
        if (to) work_.links[{std::get<0>(key), *to}] = l;
      }
    } else if (op < 78) {
      GUID id = ids[pick(ids.size())];
      uint16_t state = static_cast<uint16_t>(rng());
      ASSERT_EQ(S_OK, t_->SetItemState(id, state));
      work_.items[id].state = state;
    } else if (op < 83) {
      ASSERT_EQ(S_OK, t_->BeginWork());
      brackets_.push_back(work_);
    } else if (op < 88 && !brackets_.empty()) {
      if (pick(2)) {
        ASSERT_EQ(S_OK, t_->EndWork());
      } else {
        ASSERT_EQ(S_OK, t_->AbortWork());
        work_ = brackets_.back();
      }
      brackets_.pop_back();
    } else if (op < 92) {
      Commit(true);
    } else if (op < 97) {
      Commit(false);
    } else {
      ASSERT_EQ(S_OK, t_->Abort());
      Begin();
    }
  }

  void RunRandomSequences();

  CvTempStateRoot root_;
  std::shared_ptr<Store> store_;
  std::unique_ptr<StoreTransaction> t_;
  MState committed_, work_;
  std::vector<MState> brackets_;
  std::vector<std::pair<Moment, MState>> history_;
  uint32_t nextId_ = 100;
};

TEST_P(ModelTest, RandomSequencesMatchTheModel) { RunRandomSequences(); }

// The same over a change set that moves its rows into its spill every few rows, so that every read overlays
// the spill as well as the maps, and work brackets roll the spill back.
TEST_P(ModelTest, RandomSequencesMatchTheModelWithASpillingChangeSet) {
  StoreSetSpillRows(3);
  RunRandomSequences();
  StoreSetSpillRows(0);
}

void ModelTest::RunRandomSequences() {
  // A server store reads over a socket: one seed keeps its run short; the embedded store takes four.
  const std::vector<uint32_t> seeds =
      GetParam() == StoreBackend::Sqlite ? std::vector<uint32_t>{1, 2, 3, 4} : std::vector<uint32_t>{1};
  for (uint32_t seed : seeds) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    for (int step = 0; step < 250; ++step) {
      ASSERT_NO_FATAL_FAILURE(RandomStep(rng));
      if (step % 25 == 0) {
        ASSERT_NO_FATAL_FAILURE(CompareAll(*t_, work_));
      }
    }
    ASSERT_NO_FATAL_FAILURE(CompareAll(*t_, work_));
    ASSERT_NO_FATAL_FAILURE(Commit(false));
    ASSERT_NO_FATAL_FAILURE(CompareHistory(rng));
    EXPECT_EQ(S_OK, store_->Check(nullptr));
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, ModelTest, ::testing::Values(StoreBackend::Sqlite, StoreBackend::Postgres),
                         StoreBackendName);

}  // namespace
