#include "StreamFolder.h"

#include <Base/Errors.h>
#include <Base/Utf.h>
#include <Com/ErrorInfo.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr char16_t kSource[] = u"Engine stream service";
constexpr char kFrozen[] = "~frozen";
constexpr const char* kCompressed = StreamFolder::kCompressedSuffix;

std::string Hex32(const GUID& id) {
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&id);
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (int i = 0; i < 16; ++i) {
    text += digits[b[i] >> 4];
    text += digits[b[i] & 15];
  }
  return text;
}

bool FromHex32(const std::string& text, GUID* id) {
  if (text.size() != 32) return false;
  uint8_t* b = reinterpret_cast<uint8_t*>(id);
  for (int i = 0; i < 16; ++i) {
    unsigned v = 0;
    if (std::sscanf(text.c_str() + 2 * i, "%2X", &v) != 1) return false;
    b[i] = static_cast<uint8_t>(v);
  }
  return Hex32(*id) == text;
}

// Copies one file with plain reads and writes, so that a full disk reports ENOSPC. 0 or the errno.
int CopyFile(const std::string& from, const std::string& to) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int err = out < 0 ? errno : 0;
  char buffer[64 * 1024];
  while (err == 0) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = n < 0 ? errno : 0;
      break;
    }
    for (ssize_t done = 0; err == 0 && done < n;) {
      ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno != EINTR) err = errno;
      if (w > 0) done += w;
    }
  }
  if (out >= 0 && ::close(out) != 0 && err == 0) err = errno;
  ::close(in);
  return err;
}

bool Keeps(char16_t c, bool first) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
         c == u'-' || (c == u'.' && !first);
}

}  // namespace

std::string StreamFolder::EncodeName(const std::u16string& name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    if (Keeps(name[i], i == 0)) {
      out += static_cast<char>(name[i]);
    } else {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "%%%04X", static_cast<unsigned>(name[i]));
      out += buffer;
    }
  }
  return out.empty() ? std::string("%") : out;  // "%" alone stands for the empty name
}

bool StreamFolder::NameFits(const std::u16string& name) {
  constexpr size_t kMaxFileName = 255;  // NAME_MAX of the file systems in use (ext4, xfs, btrfs, tmpfs)
  return EncodeName(name).size() + sizeof kCompressedSuffix - 1 <= kMaxFileName;
}

bool StreamFolder::DecodeName(const std::string& file, std::u16string* name) {
  name->clear();
  if (file == "%") return true;
  for (size_t i = 0; i < file.size(); ++i) {
    if (file[i] == '~') return false;
    if (file[i] != '%') {
      *name += static_cast<char16_t>(static_cast<unsigned char>(file[i]));
      continue;
    }
    unsigned v = 0;
    if (i + 4 >= file.size() || std::sscanf(file.substr(i + 1, 4).c_str(), "%4X", &v) != 1) return false;
    *name += static_cast<char16_t>(v);
    i += 4;
  }
  return true;
}

HRESULT StreamFolder::ErrnoResult(int err, const std::string& path, bool writing) {
  HRESULT hr = writing ? STG_E_WRITEFAULT : STG_E_READFAULT;
  const char16_t* what = u"The stream file cannot be used: ";
  if (err == ENOSPC || err == EDQUOT) {
    hr = STG_E_MEDIUMFULL;
    what = u"The disk of the stream storage is full: ";
  } else if (err == ENOENT || err == ENOTDIR) {
    hr = STG_E_PATHNOTFOUND;
    what = u"The stream does not exist: ";
  } else if (err == EACCES || err == EPERM || err == EROFS) {
    hr = STG_E_ACCESSDENIED;
    what = u"Access to the stream file is denied: ";
  }
  return CvSetErrorInfo(hr, kSource, (what + Utf8ToWide(path)).c_str());
}

std::string StreamFolder::ItemFolder(const GUID& id) const {
  std::string hex = Hex32(id);
  return root_ + "/" + hex.substr(0, 2) + "/" + hex;
}

std::string StreamFolder::StreamPath(const GUID& id, const std::u16string& name) const {
  return ItemFolder(id) + "/" + EncodeName(name);
}

std::string StreamFolder::RelativePath(const GUID& id, const std::u16string& name) const {
  std::string hex = Hex32(id);
  return hex.substr(0, 2) + "/" + hex + "/" + EncodeName(name);
}

std::vector<std::u16string> StreamFolder::Names(const GUID& id) const {
  std::vector<std::u16string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(ItemFolder(id), ec)) {
    std::u16string name;
    if (entry.is_regular_file(ec) && DecodeName(entry.path().filename().string(), &name)) names.push_back(name);
  }
  return names;
}

std::vector<StreamFolder::Entry> StreamFolder::All() const {
  std::vector<Entry> all;
  std::error_code ec;
  for (const auto& bucket : fs::directory_iterator(root_, ec)) {
    if (!bucket.is_directory(ec)) continue;
    for (const auto& item : fs::directory_iterator(bucket.path(), ec)) {
      GUID id{};
      if (!item.is_directory(ec) || !FromHex32(item.path().filename().string(), &id)) continue;
      for (const std::u16string& name : Names(id)) all.push_back({id, name});
    }
  }
  return all;
}

std::vector<GUID> StreamFolder::EmptyItemFolders() const {
  std::vector<GUID> empty;
  std::error_code ec;
  for (const auto& bucket : fs::directory_iterator(root_, ec)) {
    if (!bucket.is_directory(ec)) continue;
    for (const auto& item : fs::directory_iterator(bucket.path(), ec)) {
      GUID id{};
      // A frozen version may hold no stream at all.
      if (item.is_directory(ec) && FromHex32(item.path().filename().string(), &id) && Names(id).empty() &&
          !IsFrozen(id))
        empty.push_back(id);
    }
  }
  return empty;
}

HRESULT StreamFolder::MakeItemFolder(const GUID& id) const {
  std::error_code ec;
  fs::create_directories(ItemFolder(id), ec);
  return ec ? ErrnoResult(ec.value(), ItemFolder(id), true) : S_OK;
}

HRESULT StreamFolder::CheckItemFolder(const GUID& id) const {
  std::error_code ec;
  for (fs::path folder = ItemFolder(id); !folder.empty(); folder = folder.parent_path()) {
    const fs::file_status status = fs::status(folder, ec);
    if (fs::is_directory(status)) return S_OK;
    if (fs::exists(status)) return ErrnoResult(EEXIST, folder.string(), true);
    if (folder == folder.parent_path()) break;
  }
  return S_OK;
}

HRESULT StreamFolder::CopyFrom(const StreamFolder& source, const GUID& from, const GUID& to) const {
  std::vector<std::u16string> names = source.Names(from);
  if (names.empty()) return S_OK;
  HRESULT hr = MakeItemFolder(to);
  for (size_t i = 0; SUCCEEDED(hr) && i < names.size(); ++i) {
    const std::string target = StreamPath(to, names[i]);
    if (int err = CopyFile(source.StreamPath(from, names[i]), target)) {
      std::error_code ec;
      fs::remove(target, ec);
      hr = ErrnoResult(err, target, true);
      break;
    }
    int16_t value = 0;
    if (source.Compression(from, names[i], &value)) hr = SetCompression(to, names[i], value);
  }
  return hr;
}

HRESULT StreamFolder::RemoveAll(const GUID& id) const {
  std::error_code ec;
  fs::remove_all(ItemFolder(id), ec);
  return ec ? ErrnoResult(ec.value(), ItemFolder(id), true) : S_OK;
}

HRESULT StreamFolder::Remove(const GUID& id, const std::u16string& name) const {
  const std::string path = StreamPath(id, name);
  std::error_code ec;
  if (!fs::remove(path, ec)) return ErrnoResult(ec ? ec.value() : ENOENT, path, true);
  fs::remove(path + kCompressed, ec);
  fs::remove(ItemFolder(id), ec);  // only when nothing is left in it: a folder without streams means a loss
  return S_OK;
}

bool StreamFolder::IsFrozen(const GUID& id) const {
  std::error_code ec;
  return fs::exists(ItemFolder(id) + "/" + kFrozen, ec);
}

HRESULT StreamFolder::Freeze(const GUID& id) const {
  HRESULT hr = MakeItemFolder(id);
  if (FAILED(hr)) return hr;
  std::ofstream marker(ItemFolder(id) + "/" + kFrozen);
  return marker ? S_OK : ErrnoResult(errno, ItemFolder(id), true);
}

bool StreamFolder::Compression(const GUID& id, const std::u16string& name, int16_t* value) const {
  std::ifstream marker(StreamPath(id, name) + kCompressed);
  int v = 0;
  if (!(marker >> v)) return false;
  *value = static_cast<int16_t>(v);
  return true;
}

HRESULT StreamFolder::SetCompression(const GUID& id, const std::u16string& name, int16_t value) const {
  const std::string path = StreamPath(id, name) + kCompressed;
  // A stream written in the running transaction is only staged: its item's folder is made by the publishing
  // rename, so the marker may be the item's first file.
  if (const HRESULT made = MakeItemFolder(id); FAILED(made)) return made;
  std::ofstream marker(path, std::ios::trunc);
  if (marker) marker << value;
  return marker ? S_OK : ErrnoResult(errno ? errno : EIO, path, true);
}
