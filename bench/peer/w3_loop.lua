-- W3loop: s = (s + i * i) % 1000000007 for i = 1 .. 1000000, as a while loop like
-- w3_loop.pas (which needs one for its 64-bit counter).
local s, i = 0, 1
while i <= 1000000 do
  s = (s + i * i) % 1000000007
  i = i + 1
end
SetVariable('loop', s)
