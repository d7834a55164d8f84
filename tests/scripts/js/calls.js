// Calls of script routines: parameters and locals of each active call through recursion,
// errors and var parameters; return from inside a branch.
var stopAt;
function Sum(n) {
  var mine = n;
  if (n == stopAt) RaiseException("stop at " + IntToStr(n));
  if (n == 0) return 0;
  return Sum(n - 1) + mine;
}
function AddUp(&total, n, step) {
  if (n > 0) AddUp(total, n - 1, 1);
  total = total + step;
}
function M(n) {
  if (n == 0) return 0;
  return n - F(M(n - 1));
}
function F(n) {
  if (n == 0) return 1;
  return n - M(F(n - 1));
}
function Three(a, b, c) {
  if (a <= 0) return b + c;
  return Three(a - 1, c, b * 2) + a;
}
function Words(n) {
  if (n > 0) return IntToStr(n) + Words(n - 1);
  return ".";
}
// An early return followed by a try..finally with a return inside.
var log = "";
function Guard(n) {
  if (n == 0) return "zero";
  var s = "a";
  try {
    if (n == 1) return s + "1";
    s = s + "b";
  } finally {
    s = s + "!";
    log = log + s;
  }
  return s;
}
stopAt = 2;
try { Print(Sum(5)); } except { Print(ExceptionMessage); }  // expect: stop at 2
stopAt = -1;
Print(Sum(5));                   // expect: 15
var t = 0;
AddUp(t, 2, 100);
Print(t);                        // expect: 102
Print(F(10));                    // expect: 6
Print(M(15));                    // expect: 9
Print(Three(4, 1, 2));           // expect: 22
Print(Words(3));                 // expect: 321.
Print(Guard(0));                 // expect: zero
Print(Guard(1));                 // expect: a1
Print(Guard(2));                 // expect: ab!
Print(log);                      // expect: a!ab!
