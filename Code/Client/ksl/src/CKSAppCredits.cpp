#include <Ksl/CKSAppCredits.h>

#include <QFont>

namespace KSL {

namespace {

enum { kNameFont = 0, kHeadingFont = 1 };
enum { kHeadingColor = 0, kNameColor = 1 };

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

void CKSAppCredits::AddSection(const QStringList& headings, const QStringList& names, int spaceAfter) {
  for (const QString& heading : headings) AddLine(heading, kHeadingFont, kHeadingColor);
  AddSpace(15);
  for (const QString& name : names) AddLine(name, kNameFont, kNameColor);
  AddSpace(spaceAfter);
}

void CKSAppCredits::AddScript() {
  AddSection({QStringLiteral("Development")}, {QStringLiteral("The Vault Server Team"), QStringLiteral("The Client Team")}, 25);
  AddSection({QStringLiteral("Documentation"), QStringLiteral("&"), QStringLiteral("Localization")},
             {QStringLiteral("The Documentation Team")}, 25);
  AddSection({QStringLiteral("Product Management")}, {QStringLiteral("The Product Team")}, 25);
  AddSection({QStringLiteral("Quality Control")}, {QStringLiteral("The Test Team")}, 30);
}

}  // namespace KSL
