// Each active call of a recursive function keeps its own parameters, locals and result while
// by-reference parameters and calls of every shape (all arguments given, one missing, an
// argument that fails) reach them.
var log, failAt;
function Bump(&v, by) {
  v = v + by;
}
// A local of each activation handed down by reference: each call changes its caller's.
function Levels(n) {
  var here = n * 10;
  var below = 0;
  if (n > 0) below = Levels(n - 1);
  Bump(here, 1);
  return below + here;
}
function Collect(&s, n) {
  var tag = IntToStr(n);
  if (n > 0) Collect(s, n - 1);
  s = s + tag;
}
// An argument that fails while deeper calls are running: each call gets its own back.
function Check(n) {
  if (n == failAt) RaiseException("failed at " + IntToStr(n));
  return n;
}
function Chain(n, s) {
  var keep = s + IntToStr(n);
  if (n == 0) return keep;
  return Chain(Check(n - 1), keep) + "." + keep;
}
// Three by-value parameters that change places at each level.
function Rot(a, b, c) {
  if (Length(a) >= 3) return a + "|" + b + "|" + c;
  return Rot(b + "y", c, a + "x") + "/" + a;
}
// Arguments read straight from a variable or as a variable plus or minus a constant give
// what the expression gives: an Integer overflow widens, a string minus a number converts.
function Same(x) { return x; }
var big = 2147483647;
Print(Same(big + 1));            // expect: 2147483648
var text = "5";
Print(Same(text - 1));           // expect: 4
Print(Same(text + 1));           // expect: 6
Print(Levels(2));                // expect: 33
log = "";
Collect(log, 3);
Print(log);                      // expect: 0123
failAt = 1;
try { Print(Chain(3, "s")); } except { Print(ExceptionMessage); }  // expect: failed at 1
failAt = -1;
Print(Chain(2, "s"));            // expect: s210.s21.s2
Print(Rot("", "b", "c"));        // expect: byxy|cyx|xyx/xy/cy/by/
