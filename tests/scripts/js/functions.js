// Functions: untyped parameters, results, return with and without a value, var parameters,
// recursion, calls before the definition, functions inside blocks, exit.
Print(Twice(21));             // expect: 42
function Twice(x) { return x * 2; }
function Fact(n) {
  if (n <= 1) return 1;
  return n * Fact(n - 1);
}
Print(Fact(5));               // expect: 120
Print(Fact(10));              // expect: 3628800
function Swap(&a, &b) { var t = a; a = b; b = t; }
p = "left"; q = "right";
Swap(p, q);
Print(p + " " + q);           // expect: right left
function Early(n) {
  if (n > 0) { return; }
  Print("only for zero");
}
Early(1);
Early(0);                     // expect: only for zero
function NoResult() { x = 1; }
Print(NoResult());            // expect:
{
  function Inner(a, b) { return a - b; }
  Print(Inner(5, 3));         // expect: 2
}
// A name first used inside a function becomes a global.
function SetGlobal() { created = "global"; }
SetGlobal();
Print(created);               // expect: global
function Fib(n) { if (n < 2) return n; return Fib(n - 1) + Fib(n - 2); }
Print(Fib(15));               // expect: 610
// return at the top level ends the program.
return;
Print("not reached");
