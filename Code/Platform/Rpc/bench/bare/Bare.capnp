@0xf4a988f6f3f2205f;
# The benchmark's baseline: plain Cap'n Proto calls of the same shapes as the COM calls measured against them.

interface Bare {
  count @0 () -> (hr :Int32, count :UInt32);   # the shape of GetTypeInfoCount
  echo @1 (text :Data) -> (hr :Int32, text :Data);
  links @2 (count :UInt32) -> (hr :Int32, links :List(Link), got :UInt32);   # the shape of an enumerator's Next
}

struct Link {
  parent @0 :Data;
  child @1 :Data;
  kind @2 :Data;
  context @3 :Data;
  created @4 :Float64;
  deleted @5 :Float64;
  word @6 :UInt32;
  reserved @7 :UInt32;
}
