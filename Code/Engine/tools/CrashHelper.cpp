// Child of the crash test: creates `count` items (an attribute each, a link from the batch root) in one
// transaction tagged `batch`, writes 'C' to stdout just before committing and 'D' after the commit returned.
// The test kills it at a random point in between. Usage: cv_engine_crash_helper <db> <batch> <count>
//
// Stream mode: one transaction writes `content` to the stream "CONT" of a fixed item (removes it when content
// is "-") and the same text to its attribute "Set._V", then commits; kill = "commit" kills the process just
// before the commit, "publish" after the commit and before its stream files are published, "none" lets it end.
// Usage: cv_engine_crash_helper stream <db> <stream root> <content> <kill>
//
// Purge mode: kill = "setup" makes a history version with a stream "CONT" and commits it; any other kill purges
// that version through the compound item service and commits, killed as in stream mode.
// Usage: cv_engine_crash_helper purge <db> <stream root> <kill>
//
// Moments mode: waits for a byte on stdin (so that the test starts several helpers at once), then commits `count`
// small transactions (attribute "Set._N" of the item of `batch`) and checks after each that the store's last moment
// lies no further than one step ahead of the clock. Exit status 0, 3 when a commit failed, 4 when a moment ran
// ahead. Usage: cv_engine_crash_helper moments <db> <batch> <count>
//
// Group mode: `writers` threads each commit small transactions one after the other, each making the item
// (batch, writer * 65536 + n) with two attributes and a link from the batch's root item, and write "<writer> <n>"
// on a line of stdout once its commit returned; the test kills the process while commits come at once (and so
// are written and flushed in groups). Exit status 3 when a commit failed.
// Usage: cv_engine_crash_helper group <db> <batch> <writers>
//
// Pairs mode: commits, one after the other until stdin ends, one number k as the values "Set._C" and "Set._D" of the
// item of `batch` and as the words of its two links to the item (batch, 1), over the roles (batch, 2) and
// (batch, 3), and moves the link of the item (batch, 4) over the role (batch, 7) from one of the items (batch, 5)
// and (batch, 6) to the other, the one it leaves getting "Set._C" 0 and the one it reaches k (the test made all of
// them before, the link to (batch, 5), whose "Set._C" is not 0). Then writes the number of commits on stdout. A
// reader that lists the item's values or links while these commits come sees two equal values and two equal
// words, and one that follows the moved link reads a "Set._C" that is not 0, or a commit was shown in part. Exit
// status 3 when a commit failed. Usage: cv_engine_crash_helper pairs <db> <batch>
//
// <db> is a database file, or "pg:<server>|<database>|<user>|<schema>" for a store on a PostgreSQL server, the
// account's password in $CV_ENGINE_HELPER_PASSWORD (not on the command line, where other users could read it).
#include "CrashHelperIds.h"
#include "DataServer.h"
#include "HistoryVersions.h"
#include "PgConnection.h"
#include "Store.h"
#include "StreamStaging.h"

#include <Com/ComPtr.h>
#include <Engine/EngineCore.h>

#include <poll.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

namespace {

GUID MakeId(uint32_t batch, uint32_t n) { return CrashHelperId(batch, n); }

// Opens (creating) the store the <db> argument names.
HRESULT OpenStore(const std::string& db, std::shared_ptr<Store>* store) {
  if (db.rfind("pg:", 0) != 0) return Store::Open(db, true, store);
  std::vector<std::string> parts;
  size_t from = 3;
  for (size_t bar; (bar = db.find('|', from)) != std::string::npos; from = bar + 1) parts.push_back(db.substr(from, bar - from));
  parts.push_back(db.substr(from));
  if (parts.size() != 4) return E_INVALIDARG;
  const char* password = std::getenv("CV_ENGINE_HELPER_PASSWORD");
  const PgAccount account{parts[0], parts[1], parts[2], password ? password : ""};
  return Store::OpenServer(account, std::u16string(parts[3].begin(), parts[3].end()), true, store);
}

int Run(const char* path, uint32_t batch, uint32_t count) {
  std::shared_ptr<Store> store;
  if (FAILED(OpenStore(path, &store))) return 2;
  std::unique_ptr<StoreTransaction> t;
  if (FAILED(store->Begin(nullptr, {}, &t))) return 2;
  const GUID root = MakeId(batch, 0xFFFFFF);
  if (FAILED(t->CreateItem(root, GUID{}))) return 2;
  for (uint32_t n = 0; n < count; ++n) {
    GUID id = MakeId(batch, n);
    StoreValue v;
    v.vt = 3;  // VT_I4
    v.i = n;
    if (FAILED(t->CreateItem(id, root)) || FAILED(t->WriteAttribute(id, u"Set._N", 0, {}, v)) ||
        FAILED(t->AddLink({root, id, GUID{}, root}, 0xFFFF, 7, {}))) {
      return 2;
    }
  }
  if (write(1, "C", 1) != 1) return 2;
  if (FAILED(t->Commit())) return 3;
  if (write(1, "D", 1) != 1) return 2;
  return 0;
}

const GUID kStreamItem = MakeId(0x57, 1);

void KillSelf() { std::raise(SIGKILL); }

int RunStream(const char* path, const std::string& root, const std::string& content, const std::string& kill) {
  std::shared_ptr<Store> store;
  if (FAILED(OpenStore(path, &store))) return 2;
  std::unique_ptr<StoreTransaction> t;
  if (FAILED(store->Begin(nullptr, {}, &t))) return 2;
  StoreItem item;
  if (t->GetItem(kStreamItem, &item) == KSCI_E_NOOBJECT && FAILED(t->CreateItem(kStreamItem, GUID{}))) return 2;
  StoreValue v;
  v.vt = 8;  // VT_BSTR
  v.s.assign(content.begin(), content.end());
  if (FAILED(t->WriteAttribute(kStreamItem, u"Set._V", 0, {}, v))) return 2;
  StreamStaging& staging = StreamStaging::Of(*t, root);
  if (content == "-") {
    if (FAILED(staging.Remove(kStreamItem, u"CONT"))) return 2;
  } else {
    std::string staged;
    if (FAILED(staging.StagedPath(kStreamItem, u"CONT", &staged))) return 2;
    std::FILE* f = std::fopen(staged.c_str(), "wb");
    if (!f || std::fwrite(content.data(), 1, content.size(), f) != content.size() || std::fclose(f) != 0) return 2;
  }
  if (kill == "commit") KillSelf();
  if (kill == "publish") StoreSetPublishProbe(KillSelf);
  return FAILED(t->Commit()) ? 3 : 0;
}

const GUID kVersionItem = MakeId(0x58, 1);

int SetUpVersion(const std::shared_ptr<Store>& store, const std::string& root) {
  std::unique_ptr<StoreTransaction> t;
  if (FAILED(store->Begin(nullptr, {}, &t)) || FAILED(t->CreateItem(kVersionItem, GUID{})) ||
      FAILED(HistoryVersions::Register(*t, {kVersionItem}, 0, {MakeId(0x58, 2)}))) {
    return 2;
  }
  std::string staged;
  if (FAILED(StreamStaging::Of(*t, root).StagedPath(kVersionItem, u"CONT", &staged))) return 2;
  std::FILE* f = std::fopen(staged.c_str(), "wb");
  if (!f || std::fputs("version", f) < 0 || std::fclose(f) != 0) return 2;
  return FAILED(t->Commit()) ? 3 : 0;
}

int RunPurge(const char* path, const std::string& root, const std::string& kill) {
  std::shared_ptr<Store> store;
  if (FAILED(OpenStore(path, &store))) return 2;
  if (kill == "setup") return SetUpVersion(store, root);
  std::unique_ptr<StoreTransaction> t;
  if (FAILED(store->Begin(nullptr, {}, &t))) return 2;
  ComPtr<IUnknown> object;
  ComPtr<IKSServiceProvider> provider;
  ComPtr<IUnknown> service;
  ComPtr<IKSCompoundItemService> items;
  ComPtr<IKSTransaction> transaction;
  if (FAILED(EngineWrapTransaction(std::move(t), root, &object)) || FAILED(object.As(&provider)) ||
      FAILED(object.As(&transaction)) || FAILED(provider->GetService(IID_IKSCompoundItemService, &service)) ||
      FAILED(service.As(&items))) {
    return 2;
  }
  GUID ids[] = {kVersionItem};
  if (FAILED(items->Purge(1, ids, 0))) return 2;
  if (kill == "commit") KillSelf();
  if (kill == "publish") StoreSetPublishProbe(KillSelf);
  return FAILED(transaction->Commit()) ? 3 : 0;
}

}  // namespace

int RunMoments(const char* path, uint32_t batch, uint32_t count) {
  std::shared_ptr<Store> store;
  if (FAILED(OpenStore(path, &store))) return 2;
  const GUID id = MakeId(batch, 0);
  {
    std::unique_ptr<StoreTransaction> t;
    if (FAILED(store->Begin(nullptr, {}, &t)) || FAILED(t->CreateItem(id, GUID{})) || FAILED(t->Commit())) return 2;
  }
  char go = 0;
  if (read(0, &go, 1) != 1) return 2;
  int status = 0;
  for (uint32_t n = 0; n < count; ++n) {
    std::unique_ptr<StoreTransaction> t;
    StoreValue v;
    v.vt = 3;  // VT_I4
    v.i = n;
    if (FAILED(store->Begin(nullptr, {}, &t)) || FAILED(t->WriteAttribute(id, u"Set._N", 0, {}, v)) ||
        FAILED(t->Commit())) {
      return 3;
    }
    if (store->LastMoment() > StoreNow() + kStoreMomentStep) status = 4;
  }
  return status;
}

int RunGroup(const char* path, uint32_t batch, int writers) {
  std::shared_ptr<Store> store;
  if (FAILED(OpenStore(path, &store))) return 2;
  const GUID root = MakeId(batch, 0xFFFFFF);
  {
    std::unique_ptr<StoreTransaction> t;
    if (FAILED(store->Begin(nullptr, {}, &t)) || FAILED(t->CreateItem(root, GUID{})) || FAILED(t->Commit())) return 2;
  }
  std::atomic<bool> failed{false};
  std::vector<std::thread> threads;
  for (int w = 0; w < writers; ++w) {
    threads.emplace_back([&, w] {
      for (uint32_t n = 0; !failed; ++n) {
        const GUID id = MakeId(batch, static_cast<uint32_t>(w) * 65536 + n);
        std::unique_ptr<StoreTransaction> t;
        StoreValue v;
        v.vt = 3;  // VT_I4
        v.i = n;
        if (FAILED(store->Begin(nullptr, {}, &t)) || FAILED(t->CreateItem(id, root)) ||
            FAILED(t->WriteAttribute(id, u"Set._N", 0, {}, v)) ||
            FAILED(t->WriteAttribute(id, u"Set._W", 0, {}, v)) ||
            FAILED(t->AddLink({root, id, GUID{}, root}, 0xFFFF, 7, {})) || FAILED(t->Commit())) {
          failed = true;
          return;
        }
        const std::string line = std::to_string(w) + " " + std::to_string(n) + "\n";
        if (write(1, line.data(), line.size()) != static_cast<ssize_t>(line.size())) failed = true;
      }
    });
  }
  for (auto& t : threads) t.join();
  return 3;
}

// Whether stdin has reached its end (the test closed its end of the pipe); never waits.
bool InputEnded() {
  pollfd in{0, POLLIN, 0};
  return poll(&in, 1, 0) != 0;
}

int RunPairs(const char* path, uint32_t batch) {
  std::shared_ptr<Store> store;
  if (FAILED(OpenStore(path, &store))) return 2;
  const GUID item = MakeId(batch, 0), other = MakeId(batch, 1);
  const StoreLinkKey links[] = {{item, other, GUID{}, MakeId(batch, 2)}, {item, other, GUID{}, MakeId(batch, 3)}};
  const GUID moving = MakeId(batch, 4), ends[] = {MakeId(batch, 5), MakeId(batch, 6)}, role = MakeId(batch, 7);
  uint32_t k = 0;
  while (!InputEnded()) {
    ++k;
    std::unique_ptr<StoreTransaction> t;
    StoreValue v, none;
    v.vt = none.vt = 3;  // VT_I4
    v.i = k;
    const GUID& reached = ends[k % 2];
    const GUID& left = ends[(k + 1) % 2];
    if (FAILED(store->Begin(nullptr, {}, &t)) || FAILED(t->WriteAttribute(item, u"Set._C", 0, {}, v)) ||
        FAILED(t->WriteAttribute(item, u"Set._D", 0, {}, v)) || FAILED(t->UpdateLinkWord(links[0], k, {})) ||
        FAILED(t->UpdateLinkWord(links[1], k, {})) ||
        FAILED(t->DeleteLink({moving, left, GUID{}, role}, 0, 0, {})) ||
        FAILED(t->AddLink({moving, reached, GUID{}, role}, 0, 7, {})) ||
        FAILED(t->WriteAttribute(left, u"Set._C", 0, {}, none)) ||
        FAILED(t->WriteAttribute(reached, u"Set._C", 0, {}, v)) || FAILED(t->Commit())) {
      return 3;
    }
  }
  const std::string count = std::to_string(k) + "\n";
  return write(1, count.data(), count.size()) == static_cast<ssize_t>(count.size()) ? 0 : 2;
}

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "pairs") == 0) {
    return RunPairs(argv[2], static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)));
  }
  if (argc == 5 && std::strcmp(argv[1], "group") == 0) {
    return RunGroup(argv[2], static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)), std::atoi(argv[4]));
  }
  if (argc == 5 && std::strcmp(argv[1], "moments") == 0) {
    return RunMoments(argv[2], static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)),
                      static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10)));
  }
  if (argc == 5 && std::strcmp(argv[1], "purge") == 0) return RunPurge(argv[2], argv[3], argv[4]);
  if (argc == 6 && std::strcmp(argv[1], "stream") == 0) return RunStream(argv[2], argv[3], argv[4], argv[5]);
  if (argc != 4) return 255;
  return Run(argv[1], static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)),
             static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)));
}
