// Memory streams over a global memory block.
#pragma once

#include <Base/Export.h>
#include <Base/Errors.h>

#include <cstddef>

// The bytes a copy from one stream into another moves per Write. A stream of another process costs one round trip
// per call, so a copy into it writes large pieces: 1 MB makes a gigabyte 1,024 calls instead of 16,384, while neither
// side holds more than a piece. It is also the most a Read of another process's stream may ask at once.
constexpr size_t kCvStreamCopyChunk = size_t{1} << 20;

CV_BEGIN_EXPORTS

struct IStream;

extern "C" {

// A read/write IStream over hGlobal (its whole GlobalSize is the stream's initial content), or over a new empty
// block when hGlobal is null. The stream grows the block as written (GlobalReAlloc: the block may move, so ask
// GetHGlobalFromStream for the current one, and Stat for the content size, which can be less than GlobalSize).
// With fDeleteOnRelease the block is freed when the last stream over it (clones included) is released;
// otherwise it stays the caller's. Clones share the block and have their own seek positions. Safe to use from
// any thread. The caller owns *ppstm; E_INVALIDARG for null ppstm, E_OUTOFMEMORY.
HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, IStream** ppstm);
// The block currently under a stream made by CreateStreamOnHGlobal (not a reference: it lives as the stream
// says). E_INVALIDARG for another kind of stream or null arguments.
HRESULT GetHGlobalFromStream(IStream* pstm, HGLOBAL* phglobal);
}

CV_END_EXPORTS
