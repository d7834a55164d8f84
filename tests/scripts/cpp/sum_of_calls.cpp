// return f(x) + g(y) and f(x) - g(y): Integer sums stored straight, everything else (an
// overflow, strings, Null, a call that raises) as the operator gives it.
int Id(int x) { return x; }
variant V(variant x) { return x; }
int Check(int x) {
  if (x == 0) RaiseException("zero");
  return x;
}
int Add(int a, int b) { return Id(a) + Id(b); }
int Sub(int a, int b) { return Id(a) - Id(b); }
variant AddV(variant a, variant b) { return V(a) + V(b); }
variant SubV(variant a, variant b) { return V(a) - V(b); }
int AddPlain(int a) { return a + Id(1); }
int Guarded(int a, int b) { return Check(a) + Check(b); }
int Fib(int n) {
  if (n < 2) return n;
  return Fib(n - 1) + Fib(n - 2);
}
int n;
{
  Print(Add(2, 3));                  // expect: 5
  Print(Sub(2, 3));                  // expect: -1
  Print(Sub(-2147483647, 1));        // expect: -2147483648
  Print(AddPlain(41));               // expect: 42
  Print(Fib(20));                    // expect: 6765
  Print(AddV(2147483647, 1));        // expect: 2147483648
  Print(SubV(-2147483647 - 1, 1));   // expect: -2147483649
  try { Print(Add(2147483647, 1)); } except { Print(ExceptionMessage); }  // expect: Overflow while converting variant of type (Double) into type (Integer)
  Print(AddV("ab", "cd"));           // expect: abcd
  Print(AddV(1.5, 2));               // expect: 3.5
  Print(VarType(AddV(Null, 1)) == varNull);  // expect: True
  n = 5;
  try { n = Guarded(3, 0); } except { Print(ExceptionMessage); }  // expect: zero
  Print(n);                          // expect: 5
  Print(Guarded(3, 4));              // expect: 7
}
