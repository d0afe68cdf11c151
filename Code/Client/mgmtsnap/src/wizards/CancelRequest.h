// The stop request of an operation a wizard runs from Finish: the Cancel pressed meanwhile is recorded, and the
// operation's progress callback turns it into the cancelled result once the administrator has confirmed it.
#pragma once

#include <Base/Types.h>

#include <functional>
#include <memory>

struct IKSExtendedProgress;

class CancelRequest {
 public:
  // Keeps the sheet answering; when *requested, asks whether to stop: Yes gives 0x800704C7 (cancelled) and the
  // request stands, No clears it and gives S_OK.
  static HRESULT Confirm(bool* requested);
  // The progress callback of a wizard's operation (the progress bar's KsProgressCallback) whose user data is the
  // wizard's record: confirms the record's cancelRequested.
  template <typename Record>
  static HRESULT ConfirmForRecord(IKSExtendedProgress*, LONG_PTR record) {
    return Confirm(&reinterpret_cast<Record*>(record)->cancelRequested);
  }

  // The sheet's Cancel for a wizard's record (its running and cancelRequested fields): while an operation runs, it
  // is recorded as the record's stop request and the sheet stays.
  template <typename Record>
  static std::function<bool()> WhileRunning(std::shared_ptr<Record> record) {
    return [record] {
      if (!record->running) return false;
      record->cancelRequested = true;
      return true;
    };
  }

  // Marks a wizard's record as running an operation, with no stop request yet, for the guard's life: a Cancel
  // pressed meanwhile (WhileRunning) is then recorded instead of closing the sheet, and once the operation has
  // returned, however it returned, Cancel closes the sheet again.
  template <typename Record>
  class Running {
   public:
    explicit Running(Record* record) : record_(record) {
      record_->running = true;
      record_->cancelRequested = false;
    }
    ~Running() { record_->running = false; }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

   private:
    Record* record_;
  };
};
