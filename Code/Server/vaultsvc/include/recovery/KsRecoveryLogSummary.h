// The summary of a recovery log: one line for the administrator who asked for it, who must learn from it what the log
// will not bring back.
#pragma once

#include "recovery/CKSRecoveryLog.h"

#include <string>

namespace edm {

// "N documents from M contexts are in the log." ("is" for one document; "The log lists no document." when none was
// written), followed, when the log left anything out, by "Left out: " and each kind with its count (documents
// without content, or without rendition in a rendition log; documents whose stream could not be read; documents the
// walk did not reach; contexts the caller may not open), and by the documents written with a remark (named by ID,
// below "{NO TODOPERSON}").
std::u16string KsRecoveryLogSummaryText(const CKSRecoveryLog::Counts& counts, bool renditions);

}  // namespace edm
