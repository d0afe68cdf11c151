// The Manager Of page of a user: the users this user manages. Add... makes users picked from those this user may
// manage its subordinates, Remove clears the chosen ones' manager, each at once.
#pragma once

#include "RelationPage.h"

class CUserPP_Subordinates : public RelationPage {
 public:
  static constexpr int kList = 1123;

  explicit CUserPP_Subordinates(const UserPageContext& context);

 protected:
  HRESULT Fill() override;
  std::vector<KsListRecord> Pick() override;
  HRESULT Relate(const KsListRecord& record) override;
  HRESULT Unrelate(const KsListRecord& record) override;
  CString RemoveQuestion(const std::vector<KsListRecord>& chosen) const override;

 private:
  // Sets the other user's manager (a negative id: none) and stores it.
  HRESULT SetManager(const KsListRecord& record, LONG manager);
};
