// Which looks the process uses: the desktop's style against the user's "VisualStyles" setting, the order of the
// rules between the two alternative looks, the cached decision, and what a dialog gets from it.
#include <Ccl/CcDialog.h>
#include <Ccl/CcReg.h>
#include <Ccl/CcVisualStyles.h>
#include <Ccl/CcVisualTheme.h>
#include <Ccl/VisualStyles.h>

#include <Base/StateRoot.h>
#include <Registry/Registry.h>

#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

namespace {

constexpr const char16_t* kSettings = u"Software\\Pellam\\Kestrane Corvana\\CurrentVersion\\CCL\\Settings";

class VisualStylesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The decisions are the process's: leave them as the next test expects them, from no setting at all.
    CcReg reg(true);
    if (reg.Open(HKEY_CURRENT_USER, kSettings)) RegDeleteValueW(reg.GetKey(), u"VisualStyles");
    CcSetGradientCaptions(true);
    CcGetVisualStyleFlags(kCcStyleDecideAgain | 3);
  }
  static void Setting(std::optional<DWORD> value) {
    CcReg reg(true);
    ASSERT_TRUE(reg.Open(HKEY_CURRENT_USER, kSettings));
    if (value) ASSERT_TRUE(reg.WriteDword(u"VisualStyles", *value));
    else RegDeleteValueW(reg.GetKey(), u"VisualStyles");
  }

  CvTempStateRoot root_;
};

TEST_F(VisualStylesTest, FlagsFromTheDesktopAndTheSetting) {
  struct Case {
    std::optional<DWORD> setting;
    bool gradientCaptions;
    DWORD flags;
    bool themes;
  } cases[] = {
      {std::nullopt, true, 0xB, true},   // a themed desktop: styles, dialog backgrounds, gradient look
      {std::nullopt, false, 0x3, true},  // no gradient captions: no gradient look
      {0x0, true, 0x0, false},           // themes switched off by the user
      {0xC, true, 0x8, false},           // both looks asked for without themes: the gradient look stays
      {0xF, true, 0xB, true},            // both looks with themes: the gradient look wins
      {0x7, true, 0x7, true},            // the first alternative look alone
      {0x7, false, 0x7, true},           // gradient captions play no part in the first look
      {0x1, true, 0x1, true},            // styles without themed dialog backgrounds
      {0x30006, true, 0x0, false},       // scheme bits of the setting never survive; no themes: 0x2, 0x4 cleared
  };
  for (const Case& c : cases) {
    Setting(c.setting);
    CcSetGradientCaptions(c.gradientCaptions);
    EXPECT_EQ(CcGetVisualStyleFlags(kCcStyleDecideAgain | 3), c.flags) << std::hex << c.setting.value_or(0xFFFF);
    EXPECT_EQ(CcGetVisualStyles(3) != nullptr, c.themes) << std::hex << c.setting.value_or(0xFFFF);
  }
}

TEST_F(VisualStylesTest, DecisionsStandUntilAskedAgain) {
  EXPECT_EQ(CcGetVisualStyleFlags(kCcStyleDecideAgain | 3), 0xBu);
  Setting(0);
  EXPECT_EQ(CcGetVisualStyleFlags(3), 0xBu);
  EXPECT_NE(CcGetVisualStyles(3), nullptr);
  EXPECT_EQ(CcGetVisualStyleFlags(kCcStyleDecideAgain | 3), 0u);
  EXPECT_EQ(CcGetVisualStyles(3), nullptr);
  // Without the two checks the object is there whatever was decided.
  EXPECT_NE(CcGetVisualStyles(0), nullptr);
}

TEST_F(VisualStylesTest, DecidingSetsTheThemePropertiesUnlessTold) {
  CcVisualStyles* styles = CcGetVisualStyles(kCcStyleDecideAgain | 3);
  ASSERT_NE(styles, nullptr);
  EXPECT_EQ(styles->ThemeAppProperties(), kCcStyleDecideAgain | 0x7u);
  styles->SetThemeAppProperties(0);
  CcGetVisualStyles(kCcStyleDecideAgain | kCcStyleKeepAppProperties | 3);
  EXPECT_EQ(styles->ThemeAppProperties(), 0u);
  CcGetVisualStyles(3);  // decided already: nothing set
  EXPECT_EQ(styles->ThemeAppProperties(), 0u);
}

TEST_F(VisualStylesTest, SchemeOfTheThemesColourName) {
  struct Case {
    const char16_t* name;
    DWORD scheme;
  } cases[] = {{u"NormalColor", 0x10000}, {u"normalcolor", 0x10000}, {u"Metallic", 0x20000},
               {u"HOMESTEAD", 0x30000},   {u"Royale", 0},            {u"", 0},
               {nullptr, 0}};
  for (const Case& c : cases) EXPECT_EQ(CcThemeSchemeOfColorName(c.name), c.scheme);
}

TEST_F(VisualStylesTest, DialogThemeFollowsThemedBackgrounds) {
  QWidget themed;
  CcGetVisualStyleFlags(kCcStyleDecideAgain | 3);
  EXPECT_TRUE(CcApplyDialogTheme(CcDialog::HandleOf(&themed), 3));
  EXPECT_TRUE(CcGetVisualStyles(0)->IsThemeDialogTextureEnabled(CcDialog::HandleOf(&themed)));
  EXPECT_TRUE(themed.autoFillBackground());

  QWidget plain;
  Setting(0x1);  // styles, but no themed dialog backgrounds
  CcGetVisualStyleFlags(kCcStyleDecideAgain | 3);
  EXPECT_FALSE(CcApplyDialogTheme(CcDialog::HandleOf(&plain), 3));
  EXPECT_FALSE(CcGetVisualStyles(0)->IsThemeDialogTextureEnabled(CcDialog::HandleOf(&plain)));
  EXPECT_EQ(plain.style()->name().compare(CcClassicStyleName(), Qt::CaseInsensitive), 0);
  // A window whose theme is off opens no theme; two nulls give it the application's back.
  CcVisualTheme theme;
  EXPECT_FALSE(theme.Open(CcDialog::HandleOf(&plain), u"STATUS"));
  CcGetVisualStyles(0)->SetWindowTheme(CcDialog::HandleOf(&plain), nullptr, nullptr);
  EXPECT_TRUE(theme.Open(CcDialog::HandleOf(&plain), u"STATUS"));
  EXPECT_EQ(CcGetVisualStyles(0)->GetWindowTheme(CcDialog::HandleOf(&plain)), theme.Theme());
}

TEST_F(VisualStylesTest, ThemeDrawsOnlyThePartsItKnows) {
  QWidget window;
  window.resize(40, 40);
  CcVisualTheme status;
  CcVisualTheme other;
  ASSERT_TRUE(status.Open(CcDialog::HandleOf(&window), u"status"));
  ASSERT_TRUE(other.Open(CcDialog::HandleOf(&window), u"PROGRESS"));
  QImage image(40, 40, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  EXPECT_LT(status.DrawThemeBackground(status.Theme(), painter, 1, 0, QRect(0, 0, 20, 20)), 0);
  EXPECT_LT(other.DrawThemeBackground(other.Theme(), painter, 3, 0, QRect(0, 0, 20, 20)), 0);
  EXPECT_EQ(status.DrawThemeBackground(status.Theme(), painter, 3, 0, QRect(20, 20, 20, 20)), 0);
  painter.end();
  int marked = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x)
      if (image.pixel(x, y) != qRgb(255, 255, 255)) {
        EXPECT_TRUE(x >= 20 && y >= 20) << x << "," << y;
        ++marked;
      }
  EXPECT_GT(marked, 0);
}

}  // namespace
