// The provider's own database: what the machine's accounts do not carry, one row per account (locked flag, e-mail
// address, recipient data, to-do list, work-list name), the user's own record beside it (texts, manager, flags,
// dates) and its lists of accounts and e-mail addresses. An SQLite file; values always go in as bound parameters.
// Not thread-safe by itself: the directory that owns it serialises the calls.
#pragma once

#include <Base/Types.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

struct UserRecord {
  bool locked = false;
  std::u16string email;
  std::u16string recipient;
  std::u16string toDoList;
  std::u16string workListName;  // empty: the account name
  std::optional<std::u16string> fullName;  // none: the account's own full name
  std::u16string initials;
  std::u16string title;
  std::u16string organizationalUnit;
  std::u16string description;
  std::optional<LONG> manager;  // a user id
  bool active = true;
  bool external = false;
  std::u16string externalKey;
  std::u16string address;
  double dateAdded = 0;  // DATE, UTC
  double dateModified = 0;
  std::optional<LONG> addedBy;
  std::optional<LONG> modifiedBy;
  std::vector<std::u16string> accounts;
  std::vector<std::u16string> emailAddresses;
};

// One of the database's own groups.
struct GroupRecord {
  LONG id = 0;
  std::u16string name;
  std::u16string displayName;
  std::u16string description;
};

class CUserStore {
 public:
  ~CUserStore();

  // Opens (creating when missing) the database file at path and its table. A failure comes back with an error
  // object naming the file.
  static HRESULT Open(const std::string& path, std::unique_ptr<CUserStore>* store);

  // The account's row; an account without one has the defaults.
  HRESULT Read(const std::u16string& account, UserRecord* record);
  // Stores the whole record in one transaction: a failure leaves the stored record as it was.
  HRESULT Write(const std::u16string& account, const UserRecord& record);
  // The user (its key) one of whose accounts is name (case ignored); empty when none.
  HRESULT AccountOwner(const std::u16string& name, std::u16string* owner);
  // The keys of the users whose manager is the given id.
  HRESULT Subordinates(LONG manager, std::vector<std::u16string>* users);

  // The database's own users (id and name), ascending by name. Ids count from 1.
  HRESULT OwnUsers(std::vector<std::pair<LONG, std::u16string>>* users);
  // A new user; ERROR_ALREADY_EXISTS when the name (case ignored) is taken.
  HRESULT AddUser(const std::u16string& name, LONG* id);
  // Removes the user with its record, lists and memberships, and from the users it managed, in one transaction.
  HRESULT RemoveUser(LONG id, const std::u16string& name, LONG userId);

  // The database's own groups, ascending by name. Ids count from 1.
  HRESULT Groups(std::vector<GroupRecord>* groups);
  // A new group; ERROR_ALREADY_EXISTS when the name (case ignored) is taken.
  HRESULT AddGroup(const std::u16string& name, LONG* id);
  // Stores name and texts; ERROR_ALREADY_EXISTS when another group holds the name.
  HRESULT WriteGroup(const GroupRecord& group);
  // Removes the group and its memberships in one transaction.
  HRESULT RemoveGroup(LONG id);
  HRESULT GroupMembers(LONG id, std::vector<std::u16string>* users);
  HRESULT SetMember(LONG id, const std::u16string& user, bool member);

 private:
  explicit CUserStore(sqlite3* db) : db_(db) {}
  HRESULT Failure(const char16_t* what);
  HRESULT NameTaken(const std::u16string& name);
  // Runs steps in one transaction: all of it is stored or nothing.
  template <class Steps>
  HRESULT InTransaction(Steps steps);
  HRESULT ReadDetails(const std::u16string& account, UserRecord* record);
  HRESULT ReadList(const char* table, const std::u16string& account, std::vector<std::u16string>* items);
  HRESULT WriteRows(const std::u16string& account, const UserRecord& record);
  HRESULT WriteList(const char* table, const std::u16string& account, const std::vector<std::u16string>& items);

  sqlite3* db_ = nullptr;
};
