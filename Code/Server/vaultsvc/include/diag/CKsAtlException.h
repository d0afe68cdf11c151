// The exception the vault server's own code throws for failures of its strings and collections: the failing
// HRESULT and where it was thrown.
#pragma once

#include <Base/Types.h>

#include <string>

class CKsAtlException {
 public:
  CKsAtlException(HRESULT code, std::string function, int line, std::string file)
      : code_(code), function_(std::move(function)), line_(line), file_(std::move(file)) {}
  HRESULT Code() const { return code_; }
  const std::string& Function() const { return function_; }
  int Line() const { return line_; }
  const std::string& File() const { return file_; }

 private:
  HRESULT code_;
  std::string function_;
  int line_;
  std::string file_;
};
