// KsExclusiveWork: what this process does with a data store while it holds the data store exclusively (its
// exclusive-open mutex, its database closed): a check or a repair. Whoever is turned away meanwhile (a client
// opening the data store, another check or repair) is told what runs and that the data store is served again once
// it has finished, instead of only that the server is busy.
//
// A process-wide table of data store names (compared without regard to case); an entry lives as long as the Scope
// that made it. Thread-safe.
#pragma once

#include "CKSError.h"

#include <Base/Types.h>

#include <string>

class KsExclusiveWork {
 public:
  enum class Kind { None, Check, Repair };

  // Records kind as running on name until destroyed.
  class Scope {
   public:
    Scope(const std::u16string& name, Kind kind);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    std::u16string key_;
  };

  // What runs on name in this process (Kind::None: nothing recorded).
  static Kind Running(const std::u16string& name);
  // With something running on name: KSOM_E_SERVERBUSY raised on error with the text that says what runs and that
  // the data store is served again after it. S_OK, nothing raised, when nothing runs.
  static HRESULT RefuseWhileRunning(CKSError& error, const std::u16string& name);
  // The text for kind running on name ("A repair of data store 'Main' is running: ..."); empty for Kind::None.
  static std::u16string Explanation(Kind kind, const std::u16string& name);
};
