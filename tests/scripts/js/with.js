// with over a variant holding an object is resolved when it runs; names outside it stay.
x = 5;
function Get() { return x; }
with (x) { Print(Get()); }   // expect: 5
// A return inside a with assigns the function's result, as everywhere else.
function H(v) { with (v) { return v + 1; } }
Print(H(x));                 // expect: 6
