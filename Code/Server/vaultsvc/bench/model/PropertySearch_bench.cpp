// A property search over the searched documents (SearchedDocuments.h): the model's search query executed by the
// repository into a table view, against the engine's own query of the same condition on the same path (both
// start from the documents, the objects whose "is folder" switch is false, and read every ID found). Cases: one
// document by a unique value (equal), about one in ninety by a prefix (begins with), one in ten by a shared value
// (equal). Each run times both sides, the side that runs first alternating. Counters: the milliseconds of each
// side per run, the ratio model/engine, the rows found; and, untimed by the ratio, "alone_ms": the engine's query
// of the condition alone on all objects, without the documents' base condition (what that base costs).
#include "ModelBenchmarks.h"
#include "SearchedDocuments.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Condition = SearchedDocuments::Condition;

int searchedDocuments = 100000;

struct SearchCase {
  const char* name;
  Condition condition;
};

std::vector<SearchCase> Cases(int documents) {
  return {
      {"unique_value", {0, SearchedDocuments::kEqual, SearchedDocuments::Value(documents / 2, 0)}},
      {"prefix", {1, SearchedDocuments::kBeginsWith, SearchedDocuments::Wide("value 1 of document 12")}},
      {"tenth", {7, SearchedDocuments::kEqual, SearchedDocuments::Wide("Area 3")}},
  };
}

// The documents meeting the condition, counted from the values written.
long Expected(const Condition& condition, int documents) {
  long count = 0;
  for (int d = 0; d < documents; ++d) {
    const std::u16string value = SearchedDocuments::Value(d, condition.field);
    if (condition.op == SearchedDocuments::kEqual ? value == condition.value : value.starts_with(condition.value)) {
      ++count;
    }
  }
  return count;
}

template <class Side>
double Milliseconds(Side side, long expected) {
  const auto start = Clock::now();
  const long rows = side();
  const auto end = Clock::now();
  if (rows != expected) {
    throw std::runtime_error("found " + std::to_string(rows) + " rows, not " + std::to_string(expected));
  }
  return std::chrono::duration<double, std::milli>(end - start).count();
}

void BM_PropertySearch(benchmark::State& state) {
  SearchedDocuments& searched = SearchedDocuments::Of(searchedDocuments);
  const SearchCase search = Cases(searched.Documents()).at(static_cast<size_t>(state.range(0)));
  const std::vector<Condition> conditions{search.condition};
  const long expected = Expected(search.condition, searched.Documents());
  double model = 0, engine = 0, alone = 0;
  int run = 0;
  for (auto _ : state) {
    double times[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
      if ((run + k) % 2 == 0) {
        times[0] = Milliseconds([&] { return searched.ByModel(conditions); }, expected);
      } else {
        times[1] = Milliseconds([&] { return searched.ByEngine(conditions); }, expected);
      }
    }
    model += times[0];
    engine += times[1];
    state.SetIterationTime(times[0] / 1000.0);
    state.PauseTiming();
    alone += Milliseconds([&] { return searched.ByEngine(conditions, true); }, expected);
    state.ResumeTiming();
    ++run;
  }
  state.SetLabel(search.name);
  state.counters["documents"] = searched.Documents();
  state.counters["rows"] = static_cast<double>(expected);
  state.counters["model_ms"] = model / run;
  state.counters["engine_ms"] = engine / run;
  state.counters["ratio"] = model / engine;
  state.counters["alone_ms"] = alone / run;
}

}  // namespace

void RegisterPropertySearchBenchmarks(int documents, int runs) {
  searchedDocuments = documents;
  for (int searchCase = 0; searchCase < 3; ++searchCase) {
    benchmark::RegisterBenchmark("BM_PropertySearch", BM_PropertySearch)
        ->Arg(searchCase)
        ->Iterations(runs)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
}
