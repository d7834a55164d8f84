// Functions: typed results, void procedures, by-reference and default parameters, return
// with and without a value, recursion, calls before the definition.
int Twice(int x) { return Quad(x) div 2; }
int Quad(int x) { return x * 4; }
int Fact(int n) {
  if (n <= 1) return 1;
  return n * Fact(n - 1);
}
void Swap(string &a, string &b) { string t = a; a = b; b = t; }
void Early(int n) {
  if (n > 0) return;
  Print("only for zero");
}
int NoResult() { }
string Empty() { }
int Add(int a, int b = 10) { return a + b; }
{
  Print(Twice(21));             // expect: 42
  Print(Fact(5));               // expect: 120
  string p = "left", q = "right";
  Swap(p, q);
  Print(p + " " + q);           // expect: right left
  Early(1);
  Early(0);                     // expect: only for zero
  Print(NoResult());            // expect: 0
  Print("[" + Empty() + "]");   // expect: []
  Print(Add(1));                // expect: 11
  Print(Add(1, 2));             // expect: 3
}
