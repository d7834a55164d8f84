// Statements: if/else, while, do/while, C-style for, break and continue, blocks, optional
// semicolons, keywords in any letter case.
var i, s = 0;
for (i = 1; i <= 10; i++) {
  if (i == 3) continue;
  if (i > 6) break;
  s += i;
}
Print(s);                     // expect: 18
Print(i);                     // expect: 7
// continue in a C-style for still runs the step.
n = 0;
for (i = 0; i < 5; i++) { if (i % 2 == 0) continue; n++; }
Print(n);                     // expect: 2
// for with declarations and calls as its clauses.
for (var k = 3; k > 0; k--) Print(k);
// expect: 3
// expect: 2
// expect: 1
i = 0;
while (i < 100) i = i * 2 + 1;
Print(i);                     // expect: 127
i = 10;
do i--; while (i > 5);
Print(i);                     // expect: 5
do { i++; } while (false);
Print(i);                     // expect: 6
IF (i == 6) Print("upper") ELSE Print("no");  // expect: upper
if (i != 6) { Print("no"); } else if (i == 6) { Print("else if"); }  // expect: else if
y = 1 x = 2
Print(x + y)                  // expect: 3
i = 3;
i++; i++; i--;
Print(i);                     // expect: 4
i *= 5; i -= 2; i /= 4;
Print(i);                     // expect: 4.5
