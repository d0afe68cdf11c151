// Applies the text of a registry file to the registry: [key] creates a key (with the missing keys above it),
// [-key] deletes a key with everything below it, "name"=data sets a value and "name"=- deletes one.
//
// The whole text is one RegistryTransaction: each hive a header names is enlisted before its first change, so a
// failure at any line, or the death of the process, leaves the registry as it was. The parser is strict where a
// lenient one would hide a file cut short: hex bytes are two digits each, hex data neither ends with ',' nor
// continues past the last line or onto an empty one, dword data is eight digits, and nothing follows a closing
// quote.
#pragma once

#include <Base/Errors.h>
#include <Registry/RegistryTransaction.h>

#include <string>
#include <string_view>
#include <vector>

class RegImporter {
 public:
  explicit RegImporter(std::vector<std::u16string> lines);
  ~RegImporter();
  RegImporter(const RegImporter&) = delete;
  RegImporter& operator=(const RegImporter&) = delete;

  // ERROR_SUCCESS when every line applied and the transaction committed; else nothing is written and error()
  // says which line and why.
  LONG Run();
  const std::string& error() const { return error_; }

 private:
  LONG Fail(const std::string& why, LONG status = ERROR_INVALID_DATA);
  LONG Line(std::u16string_view line);
  LONG Header(std::u16string_view line);
  LONG Enlist(HKEY root, const std::u16string& sub);
  LONG Value(std::u16string_view line);
  LONG ParseData(std::u16string_view rest, DWORD* type, std::string* data);
  LONG ParseString(std::u16string_view rest, std::string* data);
  LONG ParseDword(std::u16string_view rest, std::string* data);
  LONG ParseHexValue(std::u16string_view rest, DWORD* type, std::string* data);
  LONG JoinContinuations(std::u16string_view first, std::u16string* all);
  LONG ParseHexBytes(std::u16string_view all, std::string* out);
  void CloseKey();

  std::vector<std::u16string> lines_;
  size_t at_ = 0;         // lines consumed; the line being parsed is number at_ (1-based)
  HKEY key_ = nullptr;    // the current [key]; null after [-key] or before the first header
  RegistryTransaction txn_;
  std::string error_;
};
