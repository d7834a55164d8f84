#language JScript
// W3fib in JScript: recursive Fibonacci (same steps as w3_fib.pas).
function Fib(n) {
  if (n < 2) return n;
  return Fib(n - 1) + Fib(n - 2);
}
SetVariable("fib", Fib(24));
