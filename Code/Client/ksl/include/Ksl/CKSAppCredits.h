// The console's credits roll: the product's emblem, then headings and names in the product's two credit fonts
// and colours. The texts and the emblem come from a resource module, the support library's resource library
// as a rule; the texts fall back to English and the emblem is left out when the module lacks them.
#pragma once

#include <Ccl/CcCreditsAnimation.h>

#include <Base/Export.h>
#include <Base/Types.h>

namespace KSL {

class CV_EXPORT CKSAppCredits : public CcCreditsAnimation {
 public:
  CKSAppCredits(const QRect& area, HMODULE resources) : CcCreditsAnimation(area) { SetPictureModule(resources); }

 protected:
  void AddFonts() override;
  void AddColors() override;
  void AddScript() override;

 private:
  QStringList Lines(UINT id, const char16_t* english) const;
  void AddSection(UINT headings, const char16_t* englishHeadings, UINT names, const char16_t* englishNames,
                  int spaceAfter);
};

}  // namespace KSL
