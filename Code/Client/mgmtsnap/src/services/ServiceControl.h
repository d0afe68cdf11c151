// Starting or stopping a service of a computer, and with it the services that depend on it: before a service
// whose dependents run is stopped, the user is asked whether they may be stopped too (first, in front of it).
// The services done are kept, most recent first, so that a restart can start them again in the opposite order.
#pragma once

#include <Base/Types.h>

#include <string>
#include <vector>

class QWidget;

class ServiceControl {
 public:
  ServiceControl(const char16_t* computer, std::u16string service, bool start);

  // The last start or stop's result; E_ABORT when the user kept the dependents running. The services done go to
  // done() whatever the result (no rollback of those before a failure).
  HRESULT Run(QWidget* parent);
  const std::vector<std::u16string>& done() const { return done_; }
  // The service the last step was about (the one that failed, after a failure).
  const std::u16string& current() const { return current_; }

 private:
  bool AskToStopDependents(QWidget* parent, const std::u16string& service, std::vector<std::u16string>* dependents);

  const char16_t* computer_;
  std::vector<std::u16string> pending_;
  bool start_;
  std::vector<std::u16string> done_;
  std::u16string current_;
};
