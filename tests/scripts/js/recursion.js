// Each active call of a recursive function sees its own locals.
function Depth(n) {
  var mine = n;
  if (n > 0) Depth(n - 1);
  return mine;
}
Print(Depth(5));   // expect: 5
function Forever(n) { return Forever(n + 1); }
try { Forever(0); } except { Print(ExceptionMessage); }  // expect: Stack overflow
