#language C++Script
// W3fib in C++Script: recursive Fibonacci (same steps as w3_fib.pas).
int Fib(int n) {
  if (n < 2) return n;
  return Fib(n - 1) + Fib(n - 2);
}
{
  SetVariable("fib", Fib(24));
}
