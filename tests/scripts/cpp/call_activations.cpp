// Each active call of a recursive function keeps its own parameters, locals and result while
// by-reference parameters and calls of every shape (all arguments given, a default taken, an
// argument that fails) reach them.
string log;
int failAt;
void Bump(int &v, int by) {
  v = v + by;
}
// A local of each activation handed down by reference: each call changes its caller's.
int Levels(int n) {
  int here = n * 10;
  int below = 0;
  if (n > 0) below = Levels(n - 1);
  Bump(here, 1);
  return below + here;
}
void Collect(string &s, int n) {
  string tag = IntToStr(n);
  if (n > 0) Collect(s, n - 1);
  s = s + tag;
}
// Calls with every argument given alternate with calls that take the default.
int Steps(int n, int add = 5) {
  if (n == 0) return add;
  if (n % 2 == 0) return Steps(n - 1) + add;
  return Steps(n - 1, n) + add;
}
// An argument that fails while deeper calls are running: each call gets its own back.
int Check(int n) {
  if (n == failAt) RaiseException("failed at " + IntToStr(n));
  return n;
}
string Chain(int n, string s) {
  string keep = s + IntToStr(n);
  if (n == 0) return keep;
  return Chain(Check(n - 1), keep) + "." + keep;
}
// Three by-value parameters that change places at each level.
string Rot(string a, string b, string c) {
  if (Length(a) >= 3) return a + "|" + b + "|" + c;
  return Rot(b + "y", c, a + "x") + "/" + a;
}
{
  Print(Levels(2));                // expect: 33
  log = "";
  Collect(log, 3);
  Print(log);                      // expect: 0123
  Print(Steps(3, 1));              // expect: 10
  Print(Steps(2));                 // expect: 11
  failAt = 1;
  try { Print(Chain(3, "s")); } except { Print(ExceptionMessage); }  // expect: failed at 1
  failAt = -1;
  Print(Chain(2, "s"));            // expect: s210.s21.s2
  Print(Rot("", "b", "c"));        // expect: byxy|cyx|xyx/xy/cy/by/
}
