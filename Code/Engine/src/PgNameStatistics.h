// PgNameStatistics: what a server store's query index knows of one name's values, to choose how it reads them: a
// sample of the name's current context-free rows, from whole pages of the table picked at random (about
// kSampledRows rows of the table, whatever its size), kept per name for kKeptFor. Only plans follow from it, never
// answers: a sample that is old or unlucky costs time, not a row.
//
// The server's own statistics cannot tell this: it keeps them per column, for the values of every name together.
//
// Threads: any; the kept samples under a mutex of their own.
#pragma once

#include <Base/Errors.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

class PgRows;

class PgNameStatistics {
 public:
  struct Sample {
    double rowsPerSampled = 1;   // the table's rows per row sampled (1: the sample is the whole table)
    int64_t sampled = 0;         // the name's rows sampled
    int64_t mostOfOneValue = 0;  // the most of them holding one value (numbers of every type compared as numbers,
                                 // texts by their folded form)
    int64_t numbers = 0;         // of them, numbers, dates, currency, booleans and error codes (the types an
                                 // equality with a number reads by their number key)
    int64_t texts = 0;           // of them, texts
  };

  // The sample of the name whose key is stored as key (PgRows::KeyParam): the kept one, or one taken now.
  HRESULT Get(PgRows& rows, const std::string& key, Sample* out);

 private:
  static constexpr int kSampledRows = 30000;
  static constexpr std::chrono::seconds kKeptFor{60};
  struct Kept {
    Sample sample;
    std::chrono::steady_clock::time_point taken;
  };
  std::mutex mutex_;
  std::map<std::string, Kept> kept_;  // guarded by mutex_
};
