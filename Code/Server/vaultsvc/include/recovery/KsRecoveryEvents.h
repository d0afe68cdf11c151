// The event-log records of the recovery work: the summary of a recovery log whose documents were not all written
// as commands, and the start and end of a content-stream recovery. Each is one record of event ID 7 under the vault
// server's event source, its one insertion string the whole text (at most 511 characters); a record that cannot be
// written is dropped.
#pragma once

#include <Base/Types.h>

#include <string>

namespace edm {

constexpr DWORD kRecoveryEventId = 7;

// The text of the table's message id with its inserts put in order for each "%s" and "%d".
std::u16string KsRecoveryEventText(int32_t messageId, std::initializer_list<std::u16string> inserts);
void KsReportRecoveryEvent(WORD type, const std::u16string& text);

}  // namespace edm
