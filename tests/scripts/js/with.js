// with over a variant holding an object is resolved when it runs; names outside it stay.
x = 5;
function Get() { return x; }
with (x) { Print(Get()); }   // expect: 5
