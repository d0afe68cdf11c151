#include <Ccl/RichText.h>

#include <Ccl/Fonts.h>
#include <Ccl/Language.h>
#include <Ccl/RichTextMarkup.h>

#include <string>

namespace {

constexpr int kFaceLength = 32;

}  // namespace

bool CcIsMarkupText(const char16_t* text) {
  return text && std::u16string_view(text).substr(0, 5) == u"$RTF+";
}

bool CcIsRtfText(CcTextOrId text) {
  return text && !CcIsTextId(text) && std::u16string_view(text).substr(0, 5) == u"{\\rtf";
}

CString CcEscapeRtfBackslashes(const char16_t* text) {
  std::u16string out;
  for (const char16_t* p = text; p && *p; ++p) {
    out += *p;
    if (*p == u'\\') out += u'\\';
  }
  return CString(out.c_str());
}

CString CcRtfDocumentHeaderOf(const CcLanguageInfo& language, const char16_t* face, int points, bool largeDpi) {
  CString chosenFace = face && *face ? CString(face) : language.fontFace;
  if (chosenFace.GetLength() > kFaceLength) chosenFace = chosenFace.Left(kFaceLength);
  int size = points >= 1 ? points : language.fontSize;
  if (largeDpi) ++size;
  return CcRtfDocumentHeaderText(static_cast<int>(language.codePage), static_cast<int>(language.charset),
                                 chosenFace.GetString(), size * 2);
}

CString CcRtfDocumentHeader(const char16_t* face, int points) {
  CcLanguageInfo language;
  CcLanguageInfoFromLcid(0, &language);
  return CcRtfDocumentHeaderOf(language, face, points, CcIsLargeDpi());
}

CString CcBuildRtf(const char16_t* markup, const char16_t* face, int points) {
  return CcRtfDocumentHeader(face, points) + CcRtfColorTable() + CcMarkupToRtf(markup) + u"}";
}

bool CcConvertRichText(CString& text) {
  if (!CcIsMarkupText(text.GetString())) return false;
  CString body = CcEscapeRtfBackslashes(text.GetString());
  body.Replace(u"\n", u"\\par ");
  body.Replace(u"{", u"\\{");
  body.Replace(u"}", u"\\}");
  body.Replace(u"\\\\;", u"\\u59  ");
  int points = 0;
  const CString face = CcGetDialogFontName(&points);
  text = CcBuildRtf(body.GetString(), face.GetString(), points);
  return true;
}
