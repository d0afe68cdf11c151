// The benchmarks of the document model on the test vault, registered by the program's main with the sizes asked
// for, and the one vault they share (made on first use, on a temporary state root of its own).
#pragma once

#include <vector>

class DocumentBenchVault;

DocumentBenchVault& ModelBenchVault();
// Ends the vault that lives now and makes the shared one again, empty.
DocumentBenchVault& NewModelBenchVault();
// The vaults of the benchmarks share the process's apartment, state root and registry, so one lives at a time: a
// benchmark about to make its own vault passes the function that ends it, and the vault made before (the shared one
// or another benchmark's) is ended first. A vault that was ended is made again on its next use.
void TakeTurnForBenchVault(void (*end)());
// Creating each number of documents in one folder, by the model and by the object layer, `runs` times each.
void RegisterDocumentCreationBenchmarks(const std::vector<int>& sizes, int runs);
// Importing and reading back content, by the model's content streams and by the file system.
void RegisterDocumentContentBenchmarks(int documents, int kilobytes);
// The recovery log of a vault of `documents` documents with content against listing the same documents by the same
// walk over the folders, `runs` times.
void RegisterRecoveryLogBenchmarks(int documents, int runs);
// The state change of a work package of `documents` documents by the model against the object layer handing the
// same documents over directly, `runs` times each.
void RegisterWorkPackageBenchmarks(int documents, int runs);
// Taking `documents` documents each through three workflow transitions, by the model and by the object layer
// writing the same properties and log lines, `runs` times.
void RegisterWorkflowTransitionBenchmarks(int documents, int runs);
// A property search over `documents` documents (filled through the object layer, shared with the navigation
// benchmark) by the model's search query against the engine's own query of the same condition, `runs` times.
void RegisterPropertySearchBenchmarks(int documents, int runs);
// The levels of a navigation view over the same documents, each by the model and by the engine, `runs` times.
void RegisterNavigationLevelBenchmarks(int documents, int runs);
// The nodes (distinct values) of a navigation view's levels over the same documents, by the repository's navigation
// items and by the engine doing the same distinct query, `runs` times.
void RegisterNavigationNodeBenchmarks(int documents, int runs);
