// StreamFile: the IStream over one content stream's file, as the stream service hands it out.
//
// Each object has its own seek position; clones share the open file. Writes go straight to the file (pwrite),
// Commit makes them durable (fdatasync), except in a file staged for a transaction: its content counts only once
// the transaction commits, and the commit flushes it then, so that Commit has nothing to make durable before. A
// read-only stream refuses Write and SetSize with STG_E_ACCESSDENIED.
// A full disk gives STG_E_MEDIUMFULL, the stream keeping what was written before. Error information is set on
// every failure. One caller at a time per object; clones may be used from different threads.
#pragma once

#include <Base/Errors.h>
#include <Base/Guid.h>

#include <memory>
#include <string>


// Makes the stream object over fd (taken over: closed when the last clone goes). name = the STATSTG name;
// staged: the file is staged for a transaction, whose commit flushes it. The caller owns *ppv.
HRESULT StreamFileCreate(int fd, bool writable, bool staged, const std::string& path, const std::u16string& name,
                         REFIID iid, void** ppv);
