// The name of the data store a backup folder holds, read from the description file the server writes beside the
// engine's backup ("[DataStore]" with Name="<name>"), for folders this computer can read.
#include "BackupDescription.h"

#include <Base/Utf.h>
#include <Base/WideString.h>
#include <Files/Paths.h>

#include <fstream>
#include <string>

namespace {

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::u16string BackupDescription::DataStoreName(const std::u16string& folder) {
  std::u16string path = folder;
  if (path.empty()) return {};
  if (path.back() != u'\\' && path.back() != u'/') path += u'\\';
  path += u"DataStore.ini";
  std::string file;
  if (CvResolvePath(path.c_str(), &file) != 0) return {};
  std::ifstream in(file);
  std::string line;
  bool inNameSection = false;
  while (std::getline(in, line)) {
    line = Trimmed(line);
    if (!line.empty() && line.front() == '[') {
      inNameSection = CvICompare(Utf8ToWide(line).c_str(), u"[DataStore]") == 0;
      continue;
    }
    const size_t equals = line.find('=');
    if (!inNameSection || equals == std::string::npos) continue;
    if (CvICompare(Utf8ToWide(Trimmed(line.substr(0, equals))).c_str(), u"Name") != 0) continue;
    std::string value = Trimmed(line.substr(equals + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return Utf8ToWide(value);
  }
  return {};
}
