@0xf4a988f6f3f2205f;
# The benchmark's baseline: plain Cap'n Proto calls of the same shapes as the COM calls measured against them.

interface Bare {
  count @0 () -> (hr :Int32, count :UInt32);   # the shape of GetTypeInfoCount
  echo @1 (text :Data) -> (hr :Int32, text :Data);
}
