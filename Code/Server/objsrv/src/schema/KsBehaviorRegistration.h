// KsBehaviorRegistration: one run of the registration of a data store's behaviours. The behaviours are the
// REG_SZ values of HKLM\<product root>\Installed DataStores\<data store>\RegisterBehaviors: the value name
// names the behaviour (a ProgID or a CLSID text), the data is "[dependency][:state]", the dependency being the
// value name of a behaviour that must be registered first.
//
// States of a value (the colon-separated words after the first colon):
//   IsNotYetRegistered (or no state) --register--> IsDone --end of a good run--> IsRegistered
//                                                  IsDone --end of a failed run--> IsNotYetRegistered
//   IsNotYetRegistered --its class, or one it depends on, is not installed--> IsNotInstalled --installed--> ...
//   ":InProgress" is appended while the value waits for its dependency and removed again afterwards; meeting it
//   on a dependency means a cycle. Whole data "IsRegistered" (any case) is a registered value without dependency.
// Invariants: a behaviour is created only when its dependency is IsDone or IsRegistered; after a run no value
// holds IsDone or InProgress (unless a registry write failed).
//
// A behaviour whose class is not installed on this computer (a client program's that was never set up here) does
// not break the data store: it is skipped with a warning in the event log, the run goes on and succeeds, and it
// is registered by the first run after its class is installed. Its IsNotInstalled mark keeps the warning to the
// run that found it missing, and spares later runs the work of preparing the schema for it while it still is.
//
// States are compared as whole words, never as substrings of the data, so that a dependency whose name happens
// to contain a state word is not taken for a state; values are read whole, however long.
//
// A run that finds every value settled, or passed over as not installed, remembers the key's stamp (its last
// write, its values' count and longest data, under its state root) with the names of the missing classes; a
// later run (not a reset) that finds the same stamp, and no HKCR key made for any of those classes since (a
// ProgID is installed below its key), reads no value.
//
// Threads: the run holds a process-wide (recursive) lock from start to end, so runs of all meta stores of the
// process happen one after another; the registry carries the states between runs and processes.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CKSError;
struct IKSInternalSection;

class KsBehaviorRegistration {
 public:
  // error: the meta store's error object (failures are raised and taken over on it). section: the meta store's
  // section (data-store name, live-object flush, its automation face for the behaviours); not owned.
  // ensureBootstrap: run before the first behaviour that needs registering (it keeps its own "done" state).
  KsBehaviorRegistration(CKSError& error, IKSInternalSection* section, std::function<HRESULT()> ensureBootstrap);
  KsBehaviorRegistration(const KsBehaviorRegistration&) = delete;
  KsBehaviorRegistration& operator=(const KsBehaviorRegistration&) = delete;
  ~KsBehaviorRegistration();

  // The whole run (reset: every value first back to IsNotYetRegistered). S_OK when there is nothing to
  // register or everything registered but what is not installed; else KSOM_E_REGISTERFAILED with the first
  // failure's description after it. Each behaviour tried is reported to the event log (event 3 on success,
  // 0xC0000004 on failure, warning 0x80000004 when it is found not installed).
  HRESULT Run(BOOL reset);

  // Nonzero while a run for section's data store would find nothing to do: the mark of the settled state an
  // earlier run of this process remembered, the same as long as that state lasts; any write to the key, or a
  // missing class installed, ends it. 0 when no such state is known (or the key is missing).
  static uint64_t SettledMark(IKSInternalSection* section);

 private:
  HRESULT RunLocked(BOOL reset);
  HRESULT OpenKey(bool* opened);
  HRESULT ResetPass();
  HRESULT MainPass(bool* settled);
  void FinalPass(bool succeeded);
  HRESULT RegisterWithDependencies(const std::u16string& name, const std::u16string& data);
  HRESULT RegisterDependency(const std::u16string& name, const std::u16string& data,
                             const std::u16string& dependency);
  // S_FALSE: skipped, its class (or its dependency's) not being installed.
  HRESULT RegisterBehavior(const std::u16string& name, const std::u16string& data);
  HRESULT CallBehavior(const std::u16string& name);
  HRESULT MarkNotInstalled(const std::u16string& name, const std::u16string& data);
  // A value marked not installed whose class, or whose dependency, is still missing: nothing to try this run.
  // *watched: a later installation of its class will be seen without reading the list (its class has no key in
  // HKCR yet, so installing it makes one; a missing dependency is watched as its own value).
  bool StillNotInstalled(const std::u16string& name, const std::u16string& data, bool* watched);
  HRESULT FlushLiveObjects();
  void Report(const std::u16string& name, HRESULT hr);
  // Registry access: values read whole; writes raise KSOM_E_CANNOT_WRITE_KEY naming the key path.
  bool ReadValueAt(DWORD index, std::u16string* name, std::u16string* data, bool* text);
  bool ReadValue(const std::u16string& name, std::u16string* data);
  HRESULT WriteValue(const std::u16string& name, const std::u16string& data);

  CKSError& error_;
  IKSInternalSection* section_;
  std::function<HRESULT()> ensureBootstrap_;
  std::u16string keyPath_;
  HKEY key_ = nullptr;
  bool skipped_ = false;  // a behaviour was passed over as not installed in this run
  bool doneSeen_ = false;  // the main pass met or wrote an IsDone value
  std::vector<std::u16string> missingClasses_;  // values passed over this run as their class has no HKCR key
};
