#include <Ksl/CKSAppCredits.h>

#include "KslResIds.h"

#include <Ccl/Text.h>

#include <Resources/Resources.h>

#include <QFont>

namespace KSL {

namespace {

enum { kNameFont = 0, kHeadingFont = 1 };
enum { kHeadingColor = 0, kNameColor = 1 };

constexpr const char16_t* kEmblem = u"KSL_CREDITS_EMBLEM";

QFont CreditsFont(const QString& face, int pixels, int weight, bool italic) {
  QFont font(face);
  font.setPixelSize(pixels);
  font.setWeight(static_cast<QFont::Weight>(weight));
  font.setItalic(italic);
  return font;
}

}  // namespace

void CKSAppCredits::AddFonts() {
  AddFont(CreditsFont(QStringLiteral("Tahoma"), 16, 600, false));
  AddFont(CreditsFont(QStringLiteral("Verdana Bold"), 24, 700, true));
}

void CKSAppCredits::AddColors() {
  AddColor(QColor(0x00, 0x00, 0x80));
  AddColor(QColor(0x00, 0x00, 0x00));
}

QStringList CKSAppCredits::Lines(UINT id, const char16_t* english) const {
  const CString loaded = PictureModule() ? CcLoadModuleString(PictureModule(), id, 0) : CString();
  const QString text = loaded.IsEmpty() ? QString::fromUtf16(english) : QString::fromUtf16(loaded.GetString(), loaded.GetLength());
  return text.split(u'\n', Qt::SkipEmptyParts);
}

void CKSAppCredits::AddSection(UINT headings, const char16_t* englishHeadings, UINT names,
                               const char16_t* englishNames, int spaceAfter) {
  for (const QString& heading : Lines(headings, englishHeadings)) AddLine(heading, kHeadingFont, kHeadingColor);
  AddSpace(15);
  for (const QString& name : Lines(names, englishNames)) AddLine(name, kNameFont, kNameColor);
  AddSpace(spaceAfter);
}

void CKSAppCredits::AddScript() {
  // Without the emblem the roll starts with the first heading rather than ending before it.
  if (PictureModule() && FindResourceW(PictureModule(), kEmblem, MAKEINTRESOURCEW(2))) {
    AddPicture(QString::fromUtf16(kEmblem));
    AddSpace(25);
  }
  AddSection(IDS_KSL_CREDITS_DEVELOPMENT, u"Development", IDS_KSL_CREDITS_DEVELOPMENT_NAMES,
             u"The Vault Server Team\nThe Client Team", 25);
  AddSection(IDS_KSL_CREDITS_DOCUMENTATION, u"Documentation\n&\nLocalization", IDS_KSL_CREDITS_DOCUMENTATION_NAMES,
             u"The Documentation Team", 25);
  AddSection(IDS_KSL_CREDITS_PRODUCT, u"Product Management", IDS_KSL_CREDITS_PRODUCT_NAMES, u"The Product Team", 25);
  AddSection(IDS_KSL_CREDITS_QUALITY, u"Quality Control", IDS_KSL_CREDITS_QUALITY_NAMES, u"The Test Team", 30);
}

}  // namespace KSL
