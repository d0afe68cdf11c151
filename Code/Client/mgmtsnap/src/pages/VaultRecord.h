// What the vault page and its dialogs know of one vault: its names, the data store's parameters as the server
// gave them (the rows the fields are collected into until the page applies), its engine kind and its switches as
// loaded. Loaded from the server through the tools library when the page is made and after every apply.
#pragma once

#include <Com/VariantValue.h>

#include <string>

class VaultRecord {
 public:
  VaultRecord(const char16_t* computer, const char16_t* dataStore, const char16_t* vault);

  // Reads everything again; false when the data store's parameters cannot be read.
  bool Load();

  // Null for this computer.
  const char16_t* computer() const { return computer_.empty() ? nullptr : computer_.c_str(); }
  const std::u16string& computerText() const { return computer_; }
  const std::u16string& dataStore() const { return dataStore_; }
  const std::u16string& vault() const { return vault_; }
  const std::u16string& displayName() const { return displayName_; }
  // The engine bit of "EngineType" (1, 2, 4, 8 ... 256); 0 when it names none.
  long engineKind() const { return engineKind_; }
  bool IsQuarrystore() const { return engineKind_ & (1 | 8 | 64); }
  bool IsSqlServer() const { return engineKind_ & (2 | 16 | 128); }
  bool IsOracle() const { return engineKind_ & (4 | 32 | 256); }

  // A text parameter; empty when missing. exists (may be null) says whether the row is there.
  std::u16string Text(const char16_t* name, bool* exists = nullptr);
  // A number parameter; 0 when missing.
  long Number(const char16_t* name, bool* exists = nullptr);
  std::u16string RootPath();
  // Sets a parameter in the record's rows and marks the parameters changed.
  void SetText(const char16_t* name, const std::u16string& value);
  void SetNumber(const char16_t* name, long value);
  void SetRootPath(const std::u16string& value);
  bool parametersChanged() const { return changed_; }
  VARIANT* parameters() { return main_.Ptr(); }
  VARIANT* rootParameters() { return root_.Ptr(); }

  long documents = 0;
  bool history = false, historyLoaded = false, historyChangeable = false;
  bool filtering = false, filteringLoaded = false, filteringAvailable = false;
  bool localWorkspace = false, localWorkspaceLoaded = false;

 private:
  std::u16string computer_;
  std::u16string dataStore_;
  std::u16string vault_;
  std::u16string displayName_;
  VariantValue main_;
  VariantValue root_;
  long engineKind_ = 0;
  bool changed_ = false;
};
