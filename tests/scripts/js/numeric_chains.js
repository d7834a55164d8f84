// Expressions of several arithmetic operators over numbers and plain variables: Integer
// overflow widens, Int64 and Double mix, and a variable whose kind changes between the passes
// of a loop (a string, Null, a Boolean) gives what the operators give for it.
function Twice(x) { return x * 2 + 1 - 1; }
function Grow(&x) { x = x * 2 + 1; }
i = 100000;
Print(i * i + 1);            // expect: 10000000001
v = StrToInt64("3000000000");
Print(v * 2 + 1);            // expect: 6000000001
Print(v * 2 > 5000000000.5); // expect: True
w = 0;
for (n = 1; n <= 4; n++) {
  switch (n) {
    case 1: v = 3;
    case 2: v = "4";
    case 3: v = 2.5;
    case 4: v = StrToInt64("5");
  }
  w = w + (v * 2 - 1);
  Print(w);
}
// expect: 5
// expect: 12
// expect: 16
// expect: 25
v = Null;
Print(VarToStr(v * 2 + 1) + "|"); // expect: |
v = "abc";
try { w = v * 2 + 1; } except { Print(ExceptionClassName); }  // expect: EVariantTypeCastError
z = 0;
try { w = i div z + 1; } except { Print(ExceptionMessage); }  // expect: Division by zero
try { w = i % (z * 2) + 1; } except { Print(ExceptionMessage); }  // expect: Division by zero
Print(Twice(21) + Twice(0.25)); // expect: 42.5
g = 1;
Grow(g);
Grow(g);
Print(g);                     // expect: 7
