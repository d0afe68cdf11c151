// The document-model benchmarks. Beside Google Benchmark's own flags:
//   --documents=N[,N...]  the numbers of documents created in one folder (default 1000; 1000,10000,100000 shows
//                         the cost per document as the folder grows)
//   --runs=N              the runs of each creation benchmark (default 2)
//   --files=N             the number of documents imported (default 100)
//   --kilobytes=N         the size of each imported file (default 100)
//   --logged=N            the documents of the vault whose recovery log is written (default 10000)
//   --packaged=N          the documents of the work package whose state changes (default 1000)
//   --flowing=N           the documents taken through three workflow transitions (default 10000)
//   --searched=N          the documents of the property search and navigation benchmarks (default 100000; they
//                         run last, as their documents stay in the shared vault; one number per run, so sizes
//                         such as 2000 and 100000 are two runs)
#include "DocumentBenchVault.h"
#include "ModelBenchmarks.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

void (*currentVaultEnd)() = nullptr;

std::unique_ptr<DocumentBenchVault>& SharedVault() {
  static std::unique_ptr<DocumentBenchVault> vault;
  return vault;
}

void EndSharedVault() { SharedVault().reset(); }

}  // namespace

void TakeTurnForBenchVault(void (*end)()) {
  if (currentVaultEnd && currentVaultEnd != end) currentVaultEnd();
  currentVaultEnd = end;
}

DocumentBenchVault& ModelBenchVault() {
  auto& vault = SharedVault();
  if (!vault) {
    TakeTurnForBenchVault(&EndSharedVault);
    vault = std::make_unique<DocumentBenchVault>();
  }
  return *vault;
}

DocumentBenchVault& NewModelBenchVault() {
  TakeTurnForBenchVault(nullptr);
  return ModelBenchVault();
}

namespace {

// The value of --name=value in argv, taken out of it; empty when absent.
std::string TakeOption(int& argc, char** argv, const char* name) {
  const std::string prefix = std::string("--") + name + "=";
  std::string value;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0) {
      value = argv[i] + prefix.size();
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  return value;
}

std::vector<int> Numbers(const std::string& text, int fallback) {
  std::vector<int> numbers;
  std::stringstream list(text);
  for (std::string item; std::getline(list, item, ',');) {
    if (!item.empty()) numbers.push_back(std::atoi(item.c_str()));
  }
  if (numbers.empty()) numbers.push_back(fallback);
  return numbers;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<int> documents = Numbers(TakeOption(argc, argv, "documents"), 1000);
  const int runs = Numbers(TakeOption(argc, argv, "runs"), 2).front();
  const int files = Numbers(TakeOption(argc, argv, "files"), 100).front();
  const int kilobytes = Numbers(TakeOption(argc, argv, "kilobytes"), 100).front();
  const int logged = Numbers(TakeOption(argc, argv, "logged"), 10000).front();
  const int packaged = Numbers(TakeOption(argc, argv, "packaged"), 1000).front();
  const int flowing = Numbers(TakeOption(argc, argv, "flowing"), 10000).front();
  const int searched = Numbers(TakeOption(argc, argv, "searched"), 100000).front();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RegisterDocumentCreationBenchmarks(documents, runs);
  RegisterDocumentContentBenchmarks(files, kilobytes);
  RegisterRecoveryLogBenchmarks(logged, runs);
  RegisterWorkPackageBenchmarks(packaged, runs);
  RegisterWorkflowTransitionBenchmarks(flowing, runs);
  RegisterPropertySearchBenchmarks(searched, runs);
  RegisterNavigationLevelBenchmarks(searched, runs);
  RegisterNavigationNodeBenchmarks(searched, runs);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
