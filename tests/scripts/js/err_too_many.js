// More arguments than parameters.
// expect error: 4:8: Too many actual parameters
function F(a) { return a; }
Print(F(1, 2));
