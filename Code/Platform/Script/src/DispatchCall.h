// Late-bound calls on IDispatch objects: names through GetIDsOfNames, calls through Invoke; failures become
// the script's run-time errors (438 for an unknown member, the object's own error text otherwise).
#pragma once

#include <Com/VariantValue.h>

#include <string>
#include <vector>

class DispatchCall {
 public:
  // name empty: the default member. args in the order written.
  static VariantValue Get(IDispatch* object, const std::u16string& name, std::vector<VariantValue>& args, LCID lcid);
  static void Put(IDispatch* object, const std::u16string& name, std::vector<VariantValue>& args,
                  const VARIANT& value, bool byRef, LCID lcid);
  // An object's enumerator (its _NewEnum member).
  static VariantValue NewEnum(IDispatch* object, LCID lcid);

 private:
  static DISPID IdOf(IDispatch* object, const std::u16string& name, LCID lcid);
  static VariantValue Invoke(IDispatch* object, DISPID id, WORD flags, DISPPARAMS* params, LCID lcid,
                             const std::u16string& name);
};
