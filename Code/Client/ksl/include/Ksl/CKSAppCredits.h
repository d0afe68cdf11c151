// The console's credits roll: headings and names in the product's two credit fonts and colours.
#pragma once

#include <Ccl/CcCreditsAnimation.h>

#include <Base/Export.h>

namespace KSL {

class CV_EXPORT CKSAppCredits : public CcCreditsAnimation {
 public:
  explicit CKSAppCredits(const QRect& area) : CcCreditsAnimation(area) {}

 protected:
  void AddFonts() override;
  void AddColors() override;
  void AddScript() override;

 private:
  void AddSection(const QStringList& headings, const QStringList& names, int spaceAfter);
};

}  // namespace KSL
