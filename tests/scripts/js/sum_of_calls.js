// return f(x) + g(y) and f(x) - g(y) of untyped functions: Integer sums stored straight,
// everything else (an overflow, strings, Null, a call that raises) as the operator gives it.
function V(x) { return x; }
function Check(x) {
  if (x == 0) RaiseException("zero");
  return x;
}
function AddV(a, b) { return V(a) + V(b); }
function SubV(a, b) { return V(a) - V(b); }
function Guarded(a, b) { return Check(a) + Check(b); }
function Fib(n) {
  if (n < 2) return n;
  return Fib(n - 1) + Fib(n - 2);
}
Print(AddV(2, 3));                 // expect: 5
Print(SubV(2, 3));                 // expect: -1
Print(Fib(20));                    // expect: 6765
Print(AddV(2147483647, 1));        // expect: 2147483648
Print(SubV(-2147483647 - 1, 1));   // expect: -2147483649
Print(AddV("ab", "cd"));           // expect: abcd
Print(AddV(1.5, 2));               // expect: 3.5
Print(VarType(AddV(Null, 1)) == varNull);  // expect: True
var n = 5;
try { n = Guarded(3, 0); } except { Print(ExceptionMessage); }  // expect: zero
Print(n);                          // expect: 5
Print(Guarded(3, 4));              // expect: 7
