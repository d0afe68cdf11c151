#include "KsThreadRecord.h"

namespace {

thread_local KsThreadRecord* t_record = nullptr;

}  // namespace

void KsSetThreadRecord(KsThreadRecord* record) { t_record = record; }

KsThreadRecord* KsGetThreadRecord() { return t_record; }
