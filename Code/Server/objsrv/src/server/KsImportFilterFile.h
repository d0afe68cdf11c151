// The import filter file: a profile file naming what an import copies.
//   [Generic]       Vault=<name>  the vault of a data store with several vaults (at most 1,024 characters)
//   [FilterFolders] <folder>      one key per folder of the source vault whose contents are imported; a folder
//                                 below another is written as a path of display names joined by "\"; values
//                                 are not used; the key names together hold at most 8,192 characters
// Other sections are passed over. The file is read whole before anything is imported: a line outside this
// layout, a repeated Vault, an empty folder name or an overlong value refuses the file as a whole
// (HRESULT_FROM_WIN32(ERROR_INVALID_DATA) naming the file and line), rather than importing less than was asked.
#pragma once

#include "CKSError.h"

#include <string>
#include <vector>

struct KsImportFilter {
  std::u16string vault;                // empty: the source's default vault
  std::vector<std::u16string> folders; // in file order, each once (compared without case)
};

HRESULT KsReadImportFilterFile(CKSError& error, const std::u16string& path, KsImportFilter* filter);
