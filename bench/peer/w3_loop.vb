#language BasicScript
' W3loop in BasicScript: the while loop of w3_loop.pas over 64-bit Variants.
Dim s = StrToInt64("0"), i = StrToInt64("1")
While i <= 1000000
  s = (s + i * i) Mod 1000000007
  i = i + 1
Wend
SetVariable("loop", s)
