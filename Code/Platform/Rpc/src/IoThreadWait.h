// A blocking call's wait for work on the remote layer's I/O thread: the work runs there, the caller waits for
// the value it settles on.
#pragma once

#include "RpcLoop.h"

#include <functional>
#include <future>
#include <memory>

class IoThreadWait {
 public:
  // Runs start on the I/O thread and waits for the value its promise settles on; onFailure when the promise
  // fails (the computer is unreachable or the connection is gone).
  template <class Value>
  static Value For(const std::function<kj::Promise<Value>()>& start, Value onFailure) {
    // Shared: the waiting thread may leave as soon as the value is set, while the I/O thread is still setting it.
    auto settled = std::make_shared<std::promise<Value>>();
    auto answer = settled->get_future();
    RpcLoop::Instance().Post([&start, settled, onFailure] {
      RpcLoop::Instance().Detach(kj::evalNow(start).then(
          [settled](Value value) { settled->set_value(value); },
          [settled, onFailure](kj::Exception&&) { settled->set_value(onFailure); }));
    });
    return answer.get();
  }
};
