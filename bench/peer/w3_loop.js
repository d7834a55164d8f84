#language JScript
// W3loop in JScript: the while loop of w3_loop.pas over 64-bit Variants.
var s = StrToInt64("0");
var i = StrToInt64("1");
while (i <= 1000000) {
  s = (s + i * i) % 1000000007;
  i = i + 1;
}
SetVariable("loop", s);
