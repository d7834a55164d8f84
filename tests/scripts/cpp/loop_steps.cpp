// Loops of number assignments and C-style for loops with an Integer counter: every value, kind
// and error is the one the statements give run one by one.
int i, n;
variant v, w;
// Counted loops in a routine: a local counter, a global one, a loop that never runs, nested
// loops.
int Sum(int k) {
  int c, s;
  s = 0;
  for (c = 1; c <= k; c++) s = s + c;
  for (c = 1; c <= 0; c++) s = 1000;
  for (c = 3; c > 0; c--) for (i = 0; i < c; i++) s = s + 10;
  return s * 100 + c;
}
{
  Print(Sum(4));  // expect: 7000
  Print(i);  // expect: 1
  // The counter after the loop, continue and break.
  n = 0;
  for (i = 0; i < 10; i++) { if (i == 2) continue; if (i == 8) break; n += i; }
  Print(n);  // expect: 26
  Print(i);  // expect: 8
  for (i = 10; i >= 1; i--) n++;
  Print(n);  // expect: 36
  Print(i);  // expect: 0
  for (i = 3; i != 0; i--) n--;
  Print(n);  // expect: 33
  Print(i);  // expect: 0
  // A body that assigns the counter.
  n = 0;
  for (i = 0; i < 20; i++) { i = i + 4; n++; }
  Print(n);  // expect: 4
  Print(i);  // expect: 20
  n = 0;
  for (v = 0; v < 5; v++) { n++; if (n == 2) v = 3.5; }
  Print(n);  // expect: 3
  Print(v);  // expect: 5.5
  n = 0;
  for (v = 0; v < 3; v++) { n++; if (n == 1) v = "1"; }
  Print(n);  // expect: 2
  Print(v);  // expect: 3
  // Past the largest Integer: an untyped counter widens, an Integer one cannot store it.
  n = 0;
  for (v = 2147483645; v <= 2147483647; v++) n++;
  Print(n);  // expect: 3
  Print(v);  // expect: 2147483648
  Print(VarType(v));  // expect: 5
  try { for (i = 2147483646; i <= 2147483647; i++) n++; } except { Print(ExceptionMessage); }  // expect: Overflow while converting variant of type (Double) into type (Integer)
  Print(i);  // expect: 2147483647
  // Number loops: kinds change between passes, an error stops the loop with the values stored
  // before it.
  v = 1;
  i = 0;
  while (i < 40) { v = v * 2; i++; }
  Print(v);  // expect: 1099511627776
  Print(VarType(v));  // expect: 5
  w = StrToInt64("3037000499");
  for (i = 0; i < 2; i++) w = w * w;
  Print(w);  // expect: 8.50705916208726E37
  Print(VarType(w));  // expect: 5
  n = 0;
  i = 5;
  try { while (i > -3) { n = n + 100 % i; i--; } } except { Print(ExceptionMessage); }  // expect: Division by zero
  Print(n);  // expect: 1
  Print(i);  // expect: 0
  v = Null;
  for (i = 0; i < 3; i++) { v = v + 1; n = n + i; }
  Print(VarType(v));  // expect: 1
  Print(n);  // expect: 4
  v = "a";
  for (i = 0; i < 3; i++) v = i * 2;
  Print(v);  // expect: 4
}
