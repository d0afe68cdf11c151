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
  kj::Promise<void> links(LinksContext context) override {
    const uint32_t count = context.getParams().getCount() < 42 ? context.getParams().getCount() : 42;
    auto results = context.getResults();
    results.setHr(count == context.getParams().getCount() ? 0 : 1);
    auto links = results.initLinks(count);
    for (uint32_t i = 0; i < count; ++i) {
      kj::byte id[16] = {};
      id[0] = static_cast<kj::byte>(i);
      links[i].setParent(kj::arrayPtr(id, 16));
      id[0] = static_cast<kj::byte>(i + 1);
      links[i].setChild(kj::arrayPtr(id, 16));
      id[0] = 0;
      links[i].setKind(kj::arrayPtr(id, 16));
      links[i].setContext(kj::arrayPtr(id, 16));
      links[i].setCreated(i);
      links[i].setWord(i);
    }
    results.setGot(count);
    return kj::READY_NOW;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 255;
  capnp::EzRpcServer server(kj::heap<BareImpl>(), kj::str("unix:", argv[1]));
  kj::NEVER_DONE.wait(server.getWaitScope());
}
