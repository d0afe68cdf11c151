// Reading a small text file of the layer (DataStore.ini, an import filter file) as numbered lines: UTF-16 with
// its byte-order mark, else UTF-8 (a leading mark skipped). Line ends "\n" or "\r\n"; numbers start at 1.
#pragma once

#include "CKSError.h"

#include <string>
#include <vector>

struct KsTextLine {
  size_t number;
  std::u16string text;
};

// The file's lines; a file that cannot be opened or read raises the system's error (HRESULT_FROM_WIN32).
HRESULT KsReadTextLines(CKSError& error, const std::u16string& path, std::vector<KsTextLine>* lines);
