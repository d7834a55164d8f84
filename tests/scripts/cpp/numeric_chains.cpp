// Expressions of several arithmetic operators over numbers and typed or Variant variables:
// Integer overflow widens to Double and fails only when stored into an int, a Variant whose
// kind changes between passes gives what the operators give for it, division by zero raises.
int i, k, n;
double d;
variant v, w;
int Fib(int m) {
  if (m < 2) return m;
  return Fib(m - 1) + Fib(m - 2);
}
{
  i = 100000;
  v = i * i + 1;
  Print(v);                  // expect: 10000000001
  k = 7;
  try { k = i * i + 1; } except { Print(ExceptionClassName); }  // expect: EVariantOverflowError
  Print(k);                  // expect: 7
  d = 2.5;
  Print(d * 2 + i / 4);      // expect: 25005
  w = 0;
  for (n = 1; n <= 3; n++) {
    if (n == 1) v = 3; else if (n == 2) v = "4"; else v = 2.5;
    w = w + (v * 2 - 1);
    Print(w);
  }
  // expect: 5
  // expect: 12
  // expect: 16
  k = 0;
  try { w = i % (k * 2) + 1; } except { Print(ExceptionMessage); }  // expect: Division by zero
  Print(Fib(15) * 2 - 1);    // expect: 1219
}
