// Declarations: #define, type aliases, dimensions, initial values per type, names resolved
// without regard to case, locals shadowing globals.
#define LIMIT 3
#define GREETING "hi"
int a[2][3], n = LIMIT * 2, total;
long big = 100000;
bool flag;
float ratio = 1 / 4;
string s;
char c = "x";
variant v;
{
  Print(n);                     // expect: 6
  Print(big);                   // expect: 100000
  Print(flag);                  // expect: False
  Print(ratio);                 // expect: 0.25
  Print("[" + s + "]");         // expect: []
  Print(c);                     // expect: x
  Print(VarType(v));            // expect: 1
  Print(GREETING);              // expect: hi
  a[1][2] = 12;
  a[0][0] = 1;
  Print(A[1][2] + a[0][0]);     // expect: 13
  try { a[2][0] = 1; } except { Print(ExceptionClassName); }  // expect: EVariantBadIndexError
  Print(TOTAL);                 // expect: 0
  int r[LIMIT];
  r[LIMIT - 1] = 9;
  Print(r[2]);                  // expect: 9
  int x = 1, y, z = x + 1;
  Print(x + y + z);             // expect: 3
}
