// Loops of number assignments and C-style for loops with an Integer counter (an untyped one
// here): every value, kind and error is the one the statements give run one by one.
var n = 0;
for (var i = 0; i < 10; i++) { if (i == 2) continue; if (i == 8) break; n += i; }
Print(n);  // expect: 26
Print(i);  // expect: 8
for (i = 5; i > 0; i--) n++;
Print(n);  // expect: 31
Print(i);  // expect: 0
// A body that changes the counter's kind: the statements take over.
n = 0;
for (i = 0; i < 5; i++) { n++; if (n == 2) i = 3.5; }
Print(n);  // expect: 3
Print(i);  // expect: 5.5
for (i = 2147483646; i <= 2147483647; i++) n++;
Print(i);  // expect: 2147483648
Print(VarType(i));  // expect: 5
// Number loops.
var v = 1;
i = 0;
while (i < 40) { v = v * 2; i++; }
Print(v);  // expect: 1099511627776
Print(VarType(v));  // expect: 5
n = 0;
i = 5;
try { while (i > -3) { n = n + 100 % i; i--; } } except { Print(ExceptionMessage); }  // expect: Division by zero
Print(n);  // expect: 1
Print(i);  // expect: 0
v = Null;
for (i = 0; i < 3; i++) { v = v + 1; n = n + i; }
Print(VarType(v));  // expect: 1
Print(n);  // expect: 4
// Counted loops in a routine: a local counter, a global one, a loop that never runs, nested
// loops, an error in the condition once the body has made the counter a text.
function Sum(k) {
  var c, s = 0;
  for (c = 1; c <= k; c++) s = s + c;
  for (c = 1; c <= 0; c++) s = 1000;
  for (c = 3; c > 0; c--) for (i = 0; i < c; i++) s = s + 10;
  return s * 100 + c;
}
Print(Sum(4));  // expect: 7000
Print(i);  // expect: 1
function Spoil() {
  var c, s = 0;
  try { for (c = 0; c < 3; c++) { s++; if (s == 2) c = "x"; } } except { Print(ExceptionMessage); }  // expect: Could not convert variant of type (String) into type (Double)
  return s;
}
Print(Spoil());  // expect: 2
