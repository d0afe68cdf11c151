#include "KsImportFilterFile.h"

#include "KsTextFileLines.h"

#include <Base/Utf.h>
#include <Base/WideString.h>

#include <string_view>

namespace {

constexpr size_t kMaxVault = 1024;
constexpr size_t kMaxFolderList = 8192;  // the key names with one terminator each, and the list's own end

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string Trimmed(std::u16string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return std::u16string(text);
}

bool SameText(const std::u16string& a, const std::u16string& b) { return _wcsicmp(a.c_str(), b.c_str()) == 0; }

// A profile value may be quoted as a whole.
std::u16string Unquoted(const std::u16string& text) {
  if (text.size() >= 2 && text.front() == text.back() && (text.front() == u'"' || text.front() == u'\'')) {
    return text.substr(1, text.size() - 2);
  }
  return text;
}

class FilterFileReader {
 public:
  FilterFileReader(CKSError& error, const std::u16string& path) : error_(error), path_(path) {}

  HRESULT Read(const std::vector<KsTextLine>& lines, KsImportFilter* filter) {
    for (const KsTextLine& line : lines) {
      const std::u16string text = Trimmed(line.text);
      if (text.empty() || text.front() == u';') continue;
      HRESULT hr = text.front() == u'[' ? Section(line.number, text) : Entry(line.number, text, filter);
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  }

 private:
  enum class Part { None, Generic, Folders, Other };

  HRESULT Section(size_t number, const std::u16string& text) {
    if (text.size() < 3 || text.back() != u']') return Malformed(number, u"a bad section line");
    const std::u16string name = Trimmed(std::u16string_view(text).substr(1, text.size() - 2));
    part_ = SameText(name, u"Generic") ? Part::Generic : SameText(name, u"FilterFolders") ? Part::Folders : Part::Other;
    return S_OK;
  }

  HRESULT Entry(size_t number, const std::u16string& text, KsImportFilter* filter) {
    if (part_ == Part::None) return Malformed(number, u"a line before the first section");
    const size_t equals = text.find(u'=');
    const std::u16string key = Trimmed(std::u16string_view(text).substr(0, equals));
    if (key.empty()) return Malformed(number, u"an entry without a name");
    if (part_ == Part::Generic && SameText(key, u"Vault")) {
      if (sawVault_) return Malformed(number, u"a repeated Vault");
      sawVault_ = true;
      filter->vault = equals == std::u16string::npos ? std::u16string() : Unquoted(Trimmed(text.substr(equals + 1)));
      if (filter->vault.size() > kMaxVault) return Malformed(number, u"a vault name longer than 1,024 characters");
    } else if (part_ == Part::Folders) {
      for (const std::u16string& seen : filter->folders) {
        if (SameText(seen, key)) return S_OK;
      }
      listSize_ += key.size() + 1;
      if (listSize_ + 1 > kMaxFolderList) return Malformed(number, u"folder names beyond 8,192 characters");
      filter->folders.push_back(key);
    }
    return S_OK;
  }

  HRESULT Malformed(size_t number, const std::u16string& what) {
    error_.Raise(HRESULT_FROM_WIN32(ERROR_INVALID_DATA));
    const std::u16string detail = u"The import filter file '" + path_ + u"' holds " + what + u" in line " +
                                  Utf8ToWide(std::to_string(number)) + u"; nothing was imported.";
    error_.AppendDescription(detail.c_str());
    error_.Publish();
    return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
  }

  CKSError& error_;
  const std::u16string& path_;
  Part part_ = Part::None;
  bool sawVault_ = false;
  size_t listSize_ = 0;
};

}  // namespace

HRESULT KsReadImportFilterFile(CKSError& error, const std::u16string& path, KsImportFilter* filter) {
  *filter = KsImportFilter{};
  std::vector<KsTextLine> lines;
  HRESULT hr = KsReadTextLines(error, path, &lines);
  if (FAILED(hr)) return hr;
  KsImportFilter read;
  hr = FilterFileReader(error, path).Read(lines, &read);
  if (SUCCEEDED(hr)) *filter = std::move(read);
  return hr;
}
