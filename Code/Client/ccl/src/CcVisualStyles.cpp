#include <Ccl/CcVisualStyles.h>

#include <Ccl/Color.h>
#include <Ccl/SysColor.h>

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

#include <algorithm>

struct CcThemeData {
  QPointer<QWidget> widget;
  QString classList;
};

namespace {

constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005L);
constexpr const char* kTextureProperty = "cvThemeDialogTexture";
constexpr const char* kThemeProperty = "cvWindowTheme";
constexpr int kNameLength = 260;

QWidget* WidgetOf(HWND window) { return reinterpret_cast<QWidget*>(window); }

QStyle* ApplicationStyle() { return qobject_cast<QApplication*>(QCoreApplication::instance()) ? QApplication::style() : nullptr; }


void CopyName(const QString& text, char16_t* buffer) {
  if (!buffer) return;
  const qsizetype n = std::min<qsizetype>(text.size(), kNameLength - 1);
  std::copy_n(reinterpret_cast<const char16_t*>(text.utf16()), n, buffer);
  buffer[n] = u'\0';
}

bool IsClass(HTHEME theme, const char* name) { return theme->classList.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; }

QStyle* StyleOf(HTHEME theme) { return theme->widget ? theme->widget->style() : ApplicationStyle(); }

}  // namespace

QString CcClassicStyleName() { return QStringLiteral("Windows"); }

QStyle* CcClassicStyle() {
  static QPointer<QStyle> classic;
  if (!classic) {
    classic = QStyleFactory::create(CcClassicStyleName());
    if (classic) classic->setParent(QCoreApplication::instance());
  }
  return classic;
}

CcVisualStyles::CcVisualStyles() = default;
CcVisualStyles::~CcVisualStyles() = default;

bool CcVisualStyles::IsLoaded() const { return ApplicationStyle() != nullptr; }

HRESULT CcVisualStyles::GetCurrentThemeName(char16_t* fileName, char16_t* colorName) const {
  QStyle* style = ApplicationStyle();
  if (!style) return kFail;
  // The style is the theme's file; Qt's styles have no colour variants, so the colour name stays empty.
  CopyName(style->name(), fileName);
  CopyName(QString(), colorName);
  return 0;
}

void CcVisualStyles::SetThemeAppProperties(DWORD flags) {
  if (IsLoaded()) appProperties_ = flags;
}

BOOL CcVisualStyles::IsAppThemed() const { return IsLoaded(); }
BOOL CcVisualStyles::IsThemeActive() const { return IsLoaded(); }

HRESULT CcVisualStyles::EnableThemeDialogTexture(HWND window) {
  QWidget* widget = WidgetOf(window);
  if (!IsLoaded() || !widget) return kFail;
  widget->setProperty(kTextureProperty, true);
  widget->setBackgroundRole(QPalette::Window);
  widget->setAutoFillBackground(true);
  return 0;
}

BOOL CcVisualStyles::IsThemeDialogTextureEnabled(HWND window) const {
  QWidget* widget = WidgetOf(window);
  return IsLoaded() && widget && widget->property(kTextureProperty).toBool();
}

HRESULT CcVisualStyles::SetWindowTheme(HWND window, const char16_t* appName, const char16_t* idList) {
  QWidget* widget = WidgetOf(window);
  if (!IsLoaded() || !widget) return kFail;
  const bool off = appName && !*appName && idList && !*idList;
  widget->setProperty(kThemeProperty, off ? QStringLiteral("off") : QString());
  widget->setStyle(off ? CcClassicStyle() : nullptr);
  return 0;
}

HTHEME CcVisualStyles::GetWindowTheme(HWND window) const {
  QWidget* widget = WidgetOf(window);
  if (!IsLoaded() || !widget) return nullptr;
  return static_cast<HTHEME>(widget->property("cvOpenTheme").value<void*>());
}

HTHEME CcVisualStyles::OpenThemeData(HWND window, const char16_t* classList) {
  if (!IsLoaded() || !classList) return nullptr;
  QWidget* widget = WidgetOf(window);
  if (widget && widget->property(kThemeProperty).toString() == QStringLiteral("off")) return nullptr;
  auto* theme = new CcThemeData{widget, QString::fromUtf16(classList)};
  if (widget) widget->setProperty("cvOpenTheme", QVariant::fromValue(static_cast<void*>(theme)));
  return theme;
}

HRESULT CcVisualStyles::CloseThemeData(HTHEME theme) {
  if (!theme) return kFail;
  if (theme->widget && theme->widget->property("cvOpenTheme").value<void*>() == theme)
    theme->widget->setProperty("cvOpenTheme", QVariant());
  delete theme;
  return 0;
}

// The parts the library draws: the status bar's gripper (3) and the rebar's grippers (1 for a bar standing
// upright, 2 for a lying one).
HRESULT CcVisualStyles::DrawThemeBackground(HTHEME theme, QPainter& painter, int part, int, const QRect& rect) const {
  if (!theme || !StyleOf(theme)) return kFail;
  QStyle* style = StyleOf(theme);
  if (IsClass(theme, "STATUS") && part == 3) {
    QStyleOptionSizeGrip option;
    option.rect = rect;
    option.corner = Qt::BottomRightCorner;
    if (theme->widget) option.palette = theme->widget->palette();
    style->drawControl(QStyle::CE_SizeGrip, &option, &painter, theme->widget);
    return 0;
  }
  if (IsClass(theme, "REBAR") && (part == 1 || part == 2)) {
    QStyleOption option;
    option.rect = rect;
    option.state = part == 2 ? QStyle::State_Horizontal : QStyle::State_None;
    if (theme->widget) option.palette = theme->widget->palette();
    style->drawPrimitive(QStyle::PE_IndicatorToolBarHandle, &option, &painter, theme->widget);
    return 0;
  }
  return kFail;
}

HRESULT CcVisualStyles::DrawThemeParentBackground(HWND window, QPainter& painter, const QRect& rect) const {
  QWidget* widget = WidgetOf(window);
  if (!IsLoaded() || !widget || !widget->parentWidget()) return kFail;
  painter.fillRect(rect, widget->parentWidget()->palette().color(widget->parentWidget()->backgroundRole()));
  return 0;
}

HRESULT CcVisualStyles::DrawThemeText(HTHEME theme, QPainter& painter, int, const char16_t* text, int length,
                                      const QRect& rect) const {
  if (!theme || !text) return kFail;
  QString shown = length < 0 ? QString::fromUtf16(text) : QString::fromUtf16(text, length);
  shown = painter.fontMetrics().elidedText(shown, Qt::ElideRight, rect.width());
  painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, shown);
  return 0;
}

DWORD CcVisualStyles::GetThemeSysColorBrush(HTHEME theme) const {
  if (!theme) return 0;
  return theme->widget ? CcColorRef(theme->widget->palette().color(QPalette::Button)) : GetSysColor(COLOR_BTNFACE);
}
