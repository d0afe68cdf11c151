// A full-text search over 10,000 text documents through the index's own query path (terms built into a bound
// match expression, joined to the data store's object IDs) against a plain FTS5 query of the same words on the
// same database (rowids only). Both collect every match.
#include "FtsIndexStore.h"
#include "FtsQueryText.h"

#include <Base/StateRoot.h>
#include <Base/Utf.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr unsigned kDocuments = 10000;
constexpr unsigned kWordsPerDocument = 200;
constexpr unsigned kVocabulary = 3000;

std::string Word(unsigned n) {
  std::string word = "w";
  do {
    word += static_cast<char>('a' + n % 26);
    n /= 26;
  } while (n);
  return word;
}

// The index, made once: documents of words drawn with a skewed frequency, so that searched words occur in
// some hundreds of documents.
struct Corpus {
  CvTempStateRoot root;
  FtsIndexStore index;
  std::string path;
  Corpus() {
    std::string dir;
    if (CvStateDir("ftindex", &dir) != 0) std::abort();
    path = dir + "/index.db";
    if (FAILED(index.Open(path))) std::abort();
    std::mt19937 random(7);
    std::vector<double> weights;
    for (unsigned i = 0; i < kVocabulary; ++i) weights.push_back(1.0 / (i + 1));
    std::discrete_distribution<unsigned> pick(weights.begin(), weights.end());
    for (unsigned d = 0; d < kDocuments; ++d) {
      std::string body;
      for (unsigned w = 0; w < kWordsPerDocument; ++w) body += Word(pick(random)) + ' ';
      const GUID id{d, 1, 2, {}};
      if (FAILED(index.Put(u"Main", id, {Utf8ToWide("doc" + std::to_string(d) + ".txt"), u"", Utf8ToWide(body)})))
        std::abort();
    }
  }
};

Corpus& TheCorpus() {
  static Corpus* corpus = new Corpus();
  return *corpus;
}

// Two words of the middle of the vocabulary: both occur together in a few hundred documents.
const std::vector<std::string> kSearched = {Word(40), Word(60)};

void BM_IndexSearch(benchmark::State& state) {
  Corpus& corpus = TheCorpus();
  const std::u16string text = Utf8ToWide(kSearched[0] + " " + kSearched[1]);
  size_t found = 0;
  for (auto _ : state) {
    std::vector<GUID> ids;
    corpus.index.Find(u"Main", FtsQueryText::Build({{FtsField::kContent, text, 0}}), &ids);
    found = ids.size();
    benchmark::DoNotOptimize(ids.data());
  }
  state.counters["found"] = static_cast<double>(found);
}

void BM_PlainFts5(benchmark::State& state) {
  Corpus& corpus = TheCorpus();
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(corpus.path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) std::abort();
  const std::string match = kSearched[0] + " " + kSearched[1];
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "SELECT rowid FROM texts WHERE texts MATCH ?1", -1, &stmt, nullptr);
  size_t found = 0;
  for (auto _ : state) {
    std::vector<sqlite3_int64> rows;
    sqlite3_bind_text(stmt, 1, match.c_str(), -1, SQLITE_STATIC);
    while (sqlite3_step(stmt) == SQLITE_ROW) rows.push_back(sqlite3_column_int64(stmt, 0));
    sqlite3_reset(stmt);
    found = rows.size();
    benchmark::DoNotOptimize(rows.data());
  }
  state.counters["found"] = static_cast<double>(found);
  sqlite3_finalize(stmt);
  sqlite3_close_v2(db);
}

BENCHMARK(BM_IndexSearch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainFts5)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
