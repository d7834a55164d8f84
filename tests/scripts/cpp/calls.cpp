// Calls of script routines: parameters and locals of each active call through recursion,
// errors, by-reference parameters and defaults; return from inside a branch.
int stopAt;
int Sum(int n) {
  int mine = n;
  if (n == stopAt) RaiseException("stop at " + IntToStr(n));
  if (n == 0) return 0;
  return Sum(n - 1) + mine;
}
void AddUp(int &total, int n, int step = 1) {
  if (n > 0) AddUp(total, n - 1);
  total = total + step;
}
int M(int n) {
  if (n == 0) return 0;
  return n - F(M(n - 1));
}
int F(int n) {
  if (n == 0) return 1;
  return n - M(F(n - 1));
}
int Three(int a, int b, int c) {
  if (a <= 0) return b + c;
  return Three(a - 1, c, b * 2) + a;
}
string Words(int n) {
  if (n > 0) return IntToStr(n) + Words(n - 1);
  return ".";
}
// An early return followed by a loop with break and continue.
int Scan(int n) {
  if (n < 0) return -1;
  int found = 0;
  for (int i = 0; i < 10; i++) { if (i == n) break; if (i % 2 == 0) continue; found = found + i; }
  return found;
}
{
  stopAt = 2;
  try { Print(Sum(5)); } except { Print(ExceptionMessage); }  // expect: stop at 2
  stopAt = -1;
  Print(Sum(5));                 // expect: 15
  int t = 0;
  AddUp(t, 2, 100);
  Print(t);                      // expect: 102
  Print(F(10));                  // expect: 6
  Print(M(15));                  // expect: 9
  Print(Three(4, 1, 2));         // expect: 22
  Print(Words(3));               // expect: 321.
  Print(Scan(-5));               // expect: -1
  Print(Scan(6));                // expect: 9
  Print(Scan(20));               // expect: 25
}
