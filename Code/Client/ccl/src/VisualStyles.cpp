#include <Ccl/VisualStyles.h>

#include <Ccl/CcVisualStyles.h>
#include <Ccl/ProductKey.h>

#include <QString>

#include <array>

namespace {

constexpr DWORD kUndecided = 0xFFFFFFFF;

// The process's decisions: made on first use, again when a caller asks for it.
struct Decisions {
  int themes = -1;  // -1 not decided, 0 off, 1 on
  DWORD flags = kUndecided;
  bool gradientCaptions = true;
};

Decisions& State() {
  static Decisions decisions;
  return decisions;
}

CcVisualStyles& Instance() {
  static CcVisualStyles styles;
  return styles;
}

}  // namespace

CcVisualStyles* CcGetVisualStyles(DWORD flags) {
  Decisions& state = State();
  CcVisualStyles& styles = Instance();
  if (flags & kCcStyleDecideAgain) state.themes = -1;
  if (!(flags & (kCcStyleCheckThemes | kCcStyleConsultRegistry))) return &styles;
  if (state.themes == -1) {
    state.themes = styles.IsLoaded() ? 1 : 0;
    if (state.themes && (flags & kCcStyleConsultRegistry)) {
      DWORD setting = 1;
      CcReadUserSetting(u"CCL", u"VisualStyles", &setting);
      state.themes = (setting & 0x1) ? 1 : 0;
    }
    if (!state.themes) return nullptr;
    if (!styles.IsAppThemed() || !styles.IsThemeActive()) {
      state.themes = 0;
      return nullptr;
    }
    if (!(flags & kCcStyleKeepAppProperties)) styles.SetThemeAppProperties(flags | 0x4);
  }
  return state.themes == 1 ? &styles : nullptr;
}

DWORD CcGetVisualStyleFlags(DWORD flags) {
  Decisions& state = State();
  if (state.flags != kUndecided && !(flags & kCcStyleDecideAgain)) return state.flags;
  CcVisualStyles* themes = CcGetVisualStyles(flags);
  DWORD result = themes ? 0xB : 0x3;
  CcReadUserSetting(u"CCL", u"VisualStyles", &result);
  if (result & kCcStyleGradientColors) result &= ~kCcStyleOfficeColors;  // the gradient look wins
  if (!themes) result &= ~(kCcStyleThemes | kCcStyleThemedDialogs | kCcStyleOfficeColors);
  if ((result & kCcStyleGradientColors) && !state.gradientCaptions) result &= ~kCcStyleGradientColors;
  result &= ~kCcStyleSchemeMask;
  if (themes && (result & kCcStyleThemes)) {
    std::array<char16_t, 260> file{};
    std::array<char16_t, 260> color{};
    if (themes->GetCurrentThemeName(file.data(), color.data()) >= 0) result |= CcThemeSchemeOfColorName(color.data());
  }
  state.flags = result;
  return result;
}

bool CcApplyDialogTheme(HWND window, DWORD flags) {
  if (CcGetVisualStyleFlags(flags) & kCcStyleThemedDialogs) {
    CcGetVisualStyles(0)->EnableThemeDialogTexture(window);
    return true;
  }
  CcGetVisualStyles(0)->SetWindowTheme(window, u"", u"");
  return false;
}

DWORD CcThemeSchemeOfColorName(const char16_t* colorName) {
  if (!colorName) return 0;
  const QString name = QString::fromUtf16(colorName);
  const char* names[] = {"NormalColor", "Metallic", "Homestead"};
  for (DWORD i = 0; i < 3; ++i)
    if (name.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0) return (i + 1) << 16;
  return 0;
}

bool CcGradientCaptions() { return State().gradientCaptions; }
void CcSetGradientCaptions(bool on) { State().gradientCaptions = on; }
