// The stream service of a data store: content streams as files under the stream root (layout: StreamFolder.h),
// the stream information interface, and the version interface of the item copy service's definition
// (RemoveStreams, TakeVersionItem, RecordVersionPair, SetMoment; its Copy answers E_NOTIMPL).
//
// Safe from any thread: the object keeps nothing but the two folders and the recorded version data (guarded).
#pragma once

#include <Base/Errors.h>
#include <Base/Guid.h>

#include <string>

// Makes a stream service over streamRoot (Linux path; empty = the data store has no stream root: every open
// fails with STG_E_PATHNOTFOUND). dataFolder is the database's folder, used by GetDiskSizes. The caller owns
// *ppv (handed out as iid).
HRESULT StreamServiceCreate(const std::string& streamRoot, const std::string& dataFolder, REFIID iid, void** ppv);
