#include <ConsoleTools/RecoveryLogNames.h>

#include <Base/Errors.h>
#include <Base/Utf.h>
#include <Files/Paths.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kDigits = 4;
constexpr std::time_t kSecondsPerDay = 86400;

}  // namespace

RecoveryLogNames::RecoveryLogNames(std::u16string logName) {
  size_t split = logName.rfind(u'\\');
  if (split == std::u16string::npos) split = logName.rfind(u'/');
  if (split == std::u16string::npos) split = logName.rfind(u':');
  const size_t filePart = split == std::u16string::npos ? 0 : split + 1;
  folder_ = logName.substr(0, filePart);
  const size_t dot = logName.rfind(u'.');
  const size_t base = dot != std::u16string::npos && dot >= filePart ? dot : logName.size();
  base_ = logName.substr(filePart, base - filePart);
  extension_ = logName.substr(base);
}

std::u16string RecoveryLogNames::Numbered(int number) const {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%4.4d", number % kNumbers);
  return folder_ + base_ + Utf8ToWide(digits) + extension_;
}

std::vector<RecoveryLogNames::Present> RecoveryLogNames::Numbered(bool* unreadable) const {
  std::vector<Present> found;
  if (unreadable) *unreadable = false;
  std::string folder;
  if (CvResolvePath(folder_.empty() ? u"." : folder_.c_str(), &folder) != ERROR_SUCCESS) return found;
  std::error_code failed;
  std::filesystem::directory_iterator entries(folder, failed);
  // A folder that is not there holds no log yet; one that cannot be read may hold any.
  if (failed && unreadable) *unreadable = failed != std::errc::no_such_file_or_directory;
  for (const auto& entry : entries) {
    if (entry.is_directory(failed)) continue;
    const std::u16string name = Utf8ToWide(entry.path().filename().string());
    if (name.size() != base_.size() + kDigits + extension_.size() || name.compare(0, base_.size(), base_) != 0 ||
        name.compare(base_.size() + kDigits, extension_.size(), extension_) != 0) {
      continue;
    }
    int number = 0;
    bool digits = true;
    for (size_t i = base_.size(); i < base_.size() + kDigits; ++i) {
      digits = digits && name[i] >= u'0' && name[i] <= u'9';
      number = number * 10 + (name[i] - u'0');
    }
    if (digits) found.push_back({number, entry.path().string()});
  }
  return found;
}

HRESULT RecoveryLogNames::NextNumber(int* number) const {
  *number = 0;
  bool unreadable = false;
  const std::vector<Present> present = Numbered(&unreadable);
  if (unreadable) return E_ACCESSDENIED;
  if (present.empty()) return S_OK;
  std::vector<bool> taken(kNumbers, false);
  int highest = -1;
  for (const Present& p : present) {
    taken[p.number] = true;
    highest = std::max(highest, p.number);
  }
  if (highest + 1 < kNumbers) {
    *number = highest + 1;
    return S_OK;
  }
  // The numbering went round: the smallest number whose log is gone, never one that would overwrite a log.
  const auto free = std::find(taken.begin(), taken.end(), false);
  if (free == taken.end()) return HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
  *number = static_cast<int>(free - taken.begin());
  return S_OK;
}

int RecoveryLogNames::DeleteOlderThan(int days, std::time_t now) const {
  if (days <= 0) return 0;
  int deleted = 0;
  for (const Present& p : Numbered()) {
    struct stat info {};
    if (stat(p.path.c_str(), &info) != 0) continue;
    if (info.st_mtime < now && now - info.st_mtime > days * kSecondsPerDay && unlink(p.path.c_str()) == 0) ++deleted;
  }
  return deleted;
}
