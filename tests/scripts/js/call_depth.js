// Calls of script functions nested in expressions: what each activation reads after a nested
// call has come back (also through an error), two functions calling each other, and the depth
// at which runaway recursion stops.
var reached;
// n read after the nested call, as the right operand of the sum.
function Down(n) {
  if (n == 0) return 0;
  return Down(n - 1) + n;
}
// A local read before and after the nested call.
function Keep(n) {
  var r = n * 100;
  if (n > 0) r = r + Keep(n - 1);
  if (n > 0) r = Keep(n - 1) + r;
  return r;
}
// Two functions calling each other, each reading its own parameter afterwards.
function Ping(n) {
  if (n == 0) return 0;
  return Pong(n - 1) + n;
}
function Pong(n) {
  if (n == 0) return 0;
  return Ping(n - 1) + n * 100;
}
// A nested call that raises: the activation that catches it still has its own n.
function Acc(n) {
  var r;
  if (n == 2) RaiseException("at 2");
  try { r = Acc(n - 1) + n; } except { r = n * 10; }
  return r;
}
function Dive(n) {
  reached = n;
  Dive(n + 1);
}
Print(Down(4));          // expect: 10
Print(Keep(2));          // expect: 400
Print(Ping(4));          // expect: 406
Print(Pong(3));          // expect: 402
Print(Acc(4));           // expect: 34
try { Dive(1); } except { Print(ExceptionMessage); }  // expect: Stack overflow
Print(reached);          // expect: 1000
try { Print(Ping(5000)); } except { Print(ExceptionMessage); }  // expect: Stack overflow
Print(Ping(6));          // expect: 912
