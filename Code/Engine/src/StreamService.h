// The stream service of a data store: content streams as files under the stream root (layout: StreamFolder.h),
// the stream information interface, and the version interface of the item copy service's definition
// (RemoveStreams, TakeVersionItem, RecordVersionPair, SetMoment; its Copy answers E_NOTIMPL).
//
// Safe from any thread: the object keeps nothing but the two folders and the recorded version data (guarded).
#pragma once

#include <Base/Errors.h>
#include <Base/Guid.h>

#include <string>

class StoreTransaction;

// Makes a stream service over streamRoot (Linux path; empty = the data store has no stream root: every open
// fails with STG_E_PATHNOTFOUND). dataFolder is the database's folder, used by GetDiskSizes. transaction, when
// given (it must outlive the service), makes writes and removals follow it (StreamStaging.h); a past-moment
// transaction refuses them with E_ACCESSDENIED. Without one, writes go to the committed files at once. The
// caller owns *ppv (handed out as iid).
HRESULT StreamServiceCreate(const std::string& streamRoot, const std::string& dataFolder, REFIID iid, void** ppv,
                            StoreTransaction* transaction = nullptr);
