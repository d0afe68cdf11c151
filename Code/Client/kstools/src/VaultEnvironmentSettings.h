// The settings of a vault that an environment template carries: switches of the vault's repository, each read and
// written through the face that declares it. Only these are read from a vault and only these are applied from a
// template, so a template file cannot name other properties to be set.
#pragma once

#include "EnvironmentTemplateFile.h"

struct IKSDocumentRepository;

class VaultEnvironmentSettings {
 public:
  // Reads every setting of the open vault's repository into file. The first failing read is returned, its
  // error object left as the thread's.
  static HRESULT Read(IKSDocumentRepository* repository, EnvironmentTemplateFile* file);
  // Writes the settings file holds to the open vault's repository; names this class does not know are skipped.
  // The first failing write is returned (earlier ones stay written), its error object left as the thread's.
  static HRESULT Apply(IKSDocumentRepository* repository, const EnvironmentTemplateFile& file);
};
