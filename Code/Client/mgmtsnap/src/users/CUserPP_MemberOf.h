// The Member Of page of a user: the groups the user belongs to. Add... joins the user to groups picked from the
// user database's groups, Remove takes it out of the chosen ones, each at once.
#pragma once

#include "RelationPage.h"

class CUserPP_MemberOf : public RelationPage {
 public:
  static constexpr int kList = 1099;

  explicit CUserPP_MemberOf(const UserPageContext& context);

 protected:
  HRESULT Fill() override;
  std::vector<KsListRecord> Pick() override;
  HRESULT Relate(const KsListRecord& record) override;
  HRESULT Unrelate(const KsListRecord& record) override;
  CString RemoveQuestion(const std::vector<KsListRecord>& chosen) const override;

 private:
  HRESULT Change(const KsListRecord& record, bool join);
};
