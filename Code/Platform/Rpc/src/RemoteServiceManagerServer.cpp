#include "RemoteServiceManagerServer.h"

#include <Base/Errors.h>
#include <Services/RemoteServiceHooks.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

kj::Promise<void> RemoteServiceManagerServer::call(CallContext context) {
  std::vector<std::string> request;
  for (auto field : context.getParams().getRequest()) {
    request.emplace_back(reinterpret_cast<const char*>(field.begin()), field.size());
  }
  auto paf = kj::newPromiseAndCrossThreadFulfiller<std::vector<std::string>>();
  auto fulfiller =
      std::make_shared<kj::Own<kj::CrossThreadPromiseFulfiller<std::vector<std::string>>>>(kj::mv(paf.fulfiller));
  std::thread([fulfiller, caller = caller_, request = std::move(request)] {
    std::vector<std::string> reply{std::to_string(ERROR_ACCESS_DENIED)};
    if (SUCCEEDED(CvAdmitCaller(*caller))) CvCallServiceManagerFor(caller->uid, request, &reply);
    (*fulfiller)->fulfill(std::move(reply));
  }).detach();
  return paf.promise.then([context](std::vector<std::string> reply) mutable {
    auto fields = context.getResults().initReply(static_cast<unsigned>(reply.size()));
    for (unsigned i = 0; i < reply.size(); ++i) {
      fields.set(i, kj::arrayPtr(reinterpret_cast<const kj::byte*>(reply[i].data()), reply[i].size()));
    }
  });
}
