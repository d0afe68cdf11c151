#include <Ccl/CcLanguageInfo.h>

namespace {

constexpr int kCodeLength = 3;
constexpr int kFolderLength = 259;
constexpr int kLocaleNameLength = 127;
constexpr int kFaceLength = 31;

void Cut(CString& text, int length) {
  if (text.GetLength() > length) text = text.Left(length);
}

}  // namespace

void CcLanguageInfo::Normalize() {
  Cut(languageCode, kCodeLength);
  Cut(libraryFolder, kFolderLength);
  Cut(localeName, kLocaleNameLength);
  Cut(fontFace, kFaceLength);
}
