// A void function is a procedure: it has no Result, so it cannot give a value back.
// expect error: 4:27: Undeclared identifier: 'Result'
int Twice(int x) { return x * 2; }
void Show(int x) { return x + Twice(x); }
{ Show(1); }
