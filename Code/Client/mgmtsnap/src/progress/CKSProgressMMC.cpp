#include "CKSProgressMMC.h"

#include <Ccl/CcDialog.h>

#include <Com/Module.h>
#include <ComRuntime/Marshal.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QProgressBar>
#include <QString>
#include <QThread>

#include <algorithm>
#include <new>
#include <utility>

namespace {

// The range of the bar while the total is unknown.
constexpr int kUnknownRange = 1000;

// Runs change on the widget's thread: at once when the report arrives there, else through its event queue (where
// the widget is looked up again, as it may be gone by then).
template <class Change>
void OnWidget(HWND window, Change change) {
  QWidget* widget = CcDialog::WidgetOf(window);
  if (!widget) return;
  if (QThread::currentThread() == widget->thread()) {
    change(widget);
    return;
  }
  QMetaObject::invokeMethod(
      widget,
      [window, change]() {
        if (QWidget* live = CcDialog::WidgetOf(window)) change(live);
      },
      Qt::QueuedConnection);
}

void SetBarRange(HWND bar, int maximum) {
  OnWidget(bar, [maximum](QWidget* widget) {
    if (auto* progress = qobject_cast<QProgressBar*>(widget)) progress->setRange(0, maximum);
  });
}

void SetBarPosition(HWND bar, int position) {
  OnWidget(bar, [position](QWidget* widget) {
    if (auto* progress = qobject_cast<QProgressBar*>(widget)) progress->setValue(position);
  });
}

// One step forward; past the end of the range the bar starts over from its beginning.
void StepBar(HWND bar, int step) {
  OnWidget(bar, [step](QWidget* widget) {
    auto* progress = qobject_cast<QProgressBar*>(widget);
    if (!progress) return;
    const int low = progress->minimum(), high = progress->maximum();
    int next = std::max(progress->value(), low) + step;
    if (next > high && high > low) next = low + (next - high) % (high - low);
    progress->setValue(next);
  });
}

void SetText(HWND window, const QString& text) {
  OnWidget(window, [text](QWidget* widget) { CcDialog::SetWindowText(widget, text); });
}

}  // namespace

const char16_t* CKSProgressMMC::StepName(LONG kind) {
  static const char16_t* const kNames[] = {
      u"Check terminated object set",           u"Check terminated property list",
      u"Check property indexes for objects",    u"Check property indexes for properties",
      u"Check link targets",                    u"Check link consistency 1",
      u"Check link consistency 2",              u"Check link consistency 3",
      u"Check value reference IDs",             u"Check STRING domain",
      u"Check NUMERIC domain",                  u"Check BLOB Domain",
      u"Check ID domain",                       u"Rebuild index repair phase",
      u"Compact",                               u"Check NAME Domain"};
  constexpr LONG kCount = sizeof kNames / sizeof kNames[0];
  return kind >= 1 && kind <= kCount ? kNames[kind - 1] : u"Unknown";
}

CKSProgressMMC::CKSProgressMMC(HWND progressBar, HWND stepText, KsProgressCallback callback, LONG_PTR userData)
    : progressBar_(progressBar), stepText_(stepText), callback_(callback), userData_(userData) {
  CvModuleLock();
}

CKSProgressMMC::~CKSProgressMMC() {
  if (stepText_) SetText(stepText_, QString());
  CvModuleUnlock();
}

HRESULT CKSProgressMMC::SetTotal(LONG total) {
  total_ = total;
  if (progressBar_) SetBarRange(progressBar_, total > 0 ? total : kUnknownRange);
  return S_OK;
}

HRESULT CKSProgressMMC::SetPosition(LONG position) {
  position_ = position;
  if (progressBar_) {
    if (total_ > 0)
      SetBarPosition(progressBar_, position);
    else
      StepBar(progressBar_, stepSize_);
  }
  return callback_ ? callback_(this, userData_) : S_OK;
}

HRESULT CKSProgressMMC::ReportStep(LONG kind) {
  if (!stepText_) return S_OK;
  ++counters_[0];
  SetText(stepText_, QStringLiteral("Step %1 of %2: %3")
                         .arg(counters_[0])
                         .arg(counters_[1] + counters_[2])
                         .arg(QString::fromUtf16(StepName(kind))));
  return S_OK;
}

HRESULT CKSProgressMMC::SetCounter(LONG index, LONG value) {
  if (index < 0 || index > 2) return E_INVALIDARG;
  counters_[index] = value;
  return S_OK;
}

IKSExtendedProgress* KsCreateProgressMMC(HWND progressBar, HWND stepText, KsProgressCallback callback,
                                         LONG_PTR userData) {
  auto* sink = new (std::nothrow) CKSProgressMMC(progressBar, stepText, callback, userData);
  if (!sink) return nullptr;
  sink->AddRef();
  return sink;
}

void KsReleaseProgressMMC(IKSExtendedProgress* progress) {
  if (!progress) return;
  CoDisconnectObject(progress, 0);
  progress->Release();
}
