{ W3loop: s := (s + i * i) mod 1000000007 for i = 1 .. 1000000.
  i * i needs 64 bits: the script's Integer is 32-bit and a for loop counter is always an
  Integer, so i and s are Variants holding 64-bit integers and the loop is a while loop.
  w3_loop.lua is the same while loop, so that both sides do the same steps. }
var s, i: Variant;
begin
  s := StrToInt64('0');
  i := StrToInt64('1');
  while i <= 1000000 do
  begin
    s := (s + i * i) mod 1000000007;
    i := i + 1;
  end;
  SetVariable('loop', s);
end.
