// Each active call of a recursive function sees its own locals; runaway recursion stops.
int Depth(int n) {
  int mine = n;
  if (n > 0) Depth(n - 1);
  return mine;
}
int Forever(int n) { return Forever(n + 1); }
{
  Print(Depth(5));              // expect: 5
  try { Forever(0); } except { Print(ExceptionMessage); }  // expect: Stack overflow
}
