#include "ConsistencyReport.h"

#include <Com/OleAuto.h>

#include <QString>
#include <QStringList>

namespace {

constexpr int kQuantities = 9;  // six status values, documents, versions, a time stamp in milliseconds
constexpr LONG kSecondsPerDay = 86400;

CString FromQt(const QString& text) { return CString(reinterpret_cast<const char16_t*>(text.utf16())); }

QString TwoDigits(LONG value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

bool ReadCounters(const VARIANT& result, LONG (&before)[kQuantities], LONG (&after)[kQuantities]) {
  if ((result.vt & ~VT_BYREF) != (VT_ARRAY | VT_I4)) return false;
  SAFEARRAY* array = (result.vt & VT_BYREF) ? (result.pparray ? *result.pparray : nullptr) : result.parray;
  if (!array || SafeArrayGetDim(array) != 2) return false;
  for (LONG i = 0; i < kQuantities; ++i) {
    LONG first[2] = {0, i}, second[2] = {1, i};
    if (FAILED(SafeArrayGetElement(array, first, &before[i])) || FAILED(SafeArrayGetElement(array, second, &after[i])))
      return false;
  }
  return true;
}

}  // namespace

CString ConsistencyReport::FailureText() { return u"To see the errors open file Check.txt in the vault DB folder."; }

CString ConsistencyReport::CountersText(const VARIANT& result) {
  LONG before[kQuantities] = {}, after[kQuantities] = {};
  if (!ReadCounters(result, before, after)) return CString();
  QString text;
  const auto status = [](const LONG (&values)[kQuantities]) {
    QStringList numbers;
    for (int i = 0; i < 6; ++i) numbers << QString::number(values[i]);
    return numbers.join(u',');
  };
  text += QStringLiteral("Vault status before VCW: %1\nVault status after  VCW: %2\n").arg(status(before), status(after));
  text += QStringLiteral("Number of documents & versions before VCW: %1,%2\nNumber of documents & versions after  VCW: "
                         "%3,%4\n")
              .arg(before[6])
              .arg(before[7])
              .arg(after[6])
              .arg(after[7]);
  text += QStringLiteral("Time spent in VCW: ") +
          QString::fromUtf16(Elapsed(static_cast<LONG>((static_cast<long long>(after[8]) - before[8]) / 1000))
                                 .GetString());
  return FromQt(text);
}

CString ConsistencyReport::Elapsed(LONG seconds) {
  if (seconds < 0) seconds = 0;
  const LONG days = seconds / kSecondsPerDay, within = seconds % kSecondsPerDay;
  const QString clock = QStringLiteral("%1 mins, %2 secs").arg(TwoDigits(within / 60 % 60), TwoDigits(within % 60));
  if (days > 0)
    return FromQt(QStringLiteral("%1 days, %2 hours, %3").arg(TwoDigits(days), TwoDigits(within / 3600), clock));
  if (within / 3600 > 0) return FromQt(QStringLiteral("%1 hours, %2").arg(TwoDigits(within / 3600), clock));
  return FromQt(clock);
}

CString ConsistencyReport::CleanupText(LONG count) {
  return FromQt(QStringLiteral("\n%1 documents unreferenced from deleted static collections.").arg(count));
}
