// An environment template file (".vet"): the settings of one vault, written by the template class's export and
// read back to be applied to another vault. A text file in the platform's profile form:
//
//   [Environment template]      Version=1: what makes the file a template
//   [Vault settings]            the vault's switches by property name, 1 or 0
//   [Work areas]                the work-area switches
//   [File access]               the file-access switch
//
// A section may be left out (a template edited by hand); what it holds is then not applied, and the flags the
// template class reports say which parts are there.
#pragma once

#include <Base/Types.h>

#include <string>
#include <utility>
#include <vector>

class EnvironmentTemplateFile {
 public:
  // The parts of a template; each setting belongs to one.
  enum class Part { VaultSettings, WorkAreas, FileAccess };
  struct Setting {
    Part part;
    std::u16string name;
    bool on = false;
  };

  // Reads file. HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) when it does not exist, ERROR_INVALID_DATA when it is
  // not a template of a version this reads.
  HRESULT Read(const std::u16string& file);
  // Writes the settings to file, replacing it.
  HRESULT Write(const std::u16string& file) const;

  void Add(Part part, const std::u16string& name, bool on) { settings_.push_back({part, name, on}); }
  bool Has(Part part) const;
  const std::vector<Setting>& settings() const { return settings_; }

 private:
  std::vector<Setting> settings_;
};
