// RecoveryLogNames: the numbered files of a recovery log written on every run of a scheduled task. For a log name
// split into folder part (up to and including the last "\", else the last "/", else the last ":"), base name and
// extension (from the last "." of the file part; possibly none), the numbered name is folder + base + four
// decimal digits + extension. Numbers are never reused while their file exists: after 9999 the numbering goes on
// with the smallest number whose file is gone, and when all 10000 are present no name is given, so that no earlier
// log is ever overwritten.
#pragma once

#include <Base/Types.h>

#include <ctime>
#include <string>
#include <vector>

class RecoveryLogNames {
 public:
  static constexpr int kNumbers = 10000;

  explicit RecoveryLogNames(std::u16string logName);

  // folder + base + number (four digits) + extension.
  std::u16string Numbered(int number) const;
  // The number of the next log: one above the highest present, or after 9999 the smallest free one; 0 in an
  // empty or missing folder. HRESULT_FROM_WIN32(ERROR_FILE_EXISTS) when every number is taken; E_ACCESSDENIED when
  // the folder cannot be read (a number chosen then could overwrite a log).
  HRESULT NextNumber(int* number) const;
  // Deletes the numbered logs (four decimal digits at the number's place) last written more than days days before
  // now; nothing for days <= 0. Failures to delete are ignored. The number of files deleted.
  int DeleteOlderThan(int days, std::time_t now) const;

 private:
  struct Present {
    int number;
    std::string path;
  };
  // The numbered logs present; *unreadable (may be null) set when the folder is there but cannot be read.
  std::vector<Present> Numbered(bool* unreadable = nullptr) const;

  std::u16string folder_, base_, extension_;
};
