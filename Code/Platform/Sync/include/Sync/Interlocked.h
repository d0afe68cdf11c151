// Interlocked operations on plain (volatile) integers and pointers, as the platform declares them. Every
// operation is atomic with full (sequentially consistent) ordering. Increment/Decrement/Add return the new
// value; Exchange, ExchangeAdd and CompareExchange return the value found before the operation.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>

CV_BEGIN_EXPORTS

#define CV_ATOMIC_ORDER __ATOMIC_SEQ_CST

inline LONG InterlockedIncrement(LONG volatile* v) { return __atomic_add_fetch(v, 1, CV_ATOMIC_ORDER); }
inline LONG InterlockedDecrement(LONG volatile* v) { return __atomic_sub_fetch(v, 1, CV_ATOMIC_ORDER); }
inline LONG InterlockedExchange(LONG volatile* v, LONG value) {
  return __atomic_exchange_n(v, value, CV_ATOMIC_ORDER);
}
inline LONG InterlockedExchangeAdd(LONG volatile* v, LONG value) {
  return __atomic_fetch_add(v, value, CV_ATOMIC_ORDER);
}
inline LONG InterlockedAdd(LONG volatile* v, LONG value) { return __atomic_add_fetch(v, value, CV_ATOMIC_ORDER); }
inline LONG InterlockedCompareExchange(LONG volatile* v, LONG exchange, LONG comparand) {
  __atomic_compare_exchange_n(v, &comparand, exchange, false, CV_ATOMIC_ORDER, CV_ATOMIC_ORDER);
  return comparand;
}
inline LONG InterlockedOr(LONG volatile* v, LONG bits) { return __atomic_fetch_or(v, bits, CV_ATOMIC_ORDER); }
inline LONG InterlockedAnd(LONG volatile* v, LONG bits) { return __atomic_fetch_and(v, bits, CV_ATOMIC_ORDER); }

inline LONGLONG InterlockedIncrement64(LONGLONG volatile* v) { return __atomic_add_fetch(v, 1, CV_ATOMIC_ORDER); }
inline LONGLONG InterlockedDecrement64(LONGLONG volatile* v) { return __atomic_sub_fetch(v, 1, CV_ATOMIC_ORDER); }
inline LONGLONG InterlockedExchange64(LONGLONG volatile* v, LONGLONG value) {
  return __atomic_exchange_n(v, value, CV_ATOMIC_ORDER);
}
inline LONGLONG InterlockedExchangeAdd64(LONGLONG volatile* v, LONGLONG value) {
  return __atomic_fetch_add(v, value, CV_ATOMIC_ORDER);
}
inline LONGLONG InterlockedAdd64(LONGLONG volatile* v, LONGLONG value) {
  return __atomic_add_fetch(v, value, CV_ATOMIC_ORDER);
}
inline LONGLONG InterlockedCompareExchange64(LONGLONG volatile* v, LONGLONG exchange, LONGLONG comparand) {
  __atomic_compare_exchange_n(v, &comparand, exchange, false, CV_ATOMIC_ORDER, CV_ATOMIC_ORDER);
  return comparand;
}

inline PVOID InterlockedExchangePointer(PVOID volatile* v, PVOID value) {
  return __atomic_exchange_n(v, value, CV_ATOMIC_ORDER);
}
inline PVOID InterlockedCompareExchangePointer(PVOID volatile* v, PVOID exchange, PVOID comparand) {
  __atomic_compare_exchange_n(v, &comparand, exchange, false, CV_ATOMIC_ORDER, CV_ATOMIC_ORDER);
  return comparand;
}

#undef CV_ATOMIC_ORDER

CV_END_EXPORTS
