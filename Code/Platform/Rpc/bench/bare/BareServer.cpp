// The baseline server of the benchmark: serves Bare on the Unix socket named by its argument until killed.
#include "Bare.capnp.h"

#include <capnp/ez-rpc.h>
#include <kj/async.h>

#include <string>

namespace {

class BareImpl final : public Bare::Server {
 protected:
  kj::Promise<void> count(CountContext context) override {
    context.getResults().setHr(0);
    context.getResults().setCount(0);
    return kj::READY_NOW;
  }
  kj::Promise<void> echo(EchoContext context) override {
    context.getResults().setHr(0);
    context.getResults().setText(context.getParams().getText());
    return kj::READY_NOW;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 255;
  capnp::EzRpcServer server(kj::heap<BareImpl>(), kj::str("unix:", argv[1]));
  kj::NEVER_DONE.wait(server.getWaitScope());
}
