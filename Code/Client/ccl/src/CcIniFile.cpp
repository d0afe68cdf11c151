#include <Ccl/CcIniFile.h>

#include <Files/Profile.h>

#include <QFileInfo>
#include <QString>

#include <vector>

bool CcIniFile::SetFile(const char16_t* file, bool check) {
  file_ = file ? file : u"";
  return !check || QFileInfo(QString::fromUtf16(file_.GetString(), file_.GetLength())).isFile();
}

CString CcIniFile::GetString(const char16_t* section, const char16_t* key, const char16_t* fallback) const {
  DWORD size = 1023;
  reads_ = 0;
  for (;;) {
    std::vector<WCHAR> buffer(size, 0);
    ++reads_;
    const DWORD count = GetPrivateProfileStringW(section, key, fallback, buffer.data(), size, file_.GetString());
    if (count < size - 1) return CString(buffer.data());
    size = 2 * size + 1;  // it may have been cut: read again with room to spare
  }
}
