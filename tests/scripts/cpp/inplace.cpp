// Counters that the interpreter steps in place give what the general addition gives.
int i;
double d;
variant v;
int Bump(int p) {
  p++;
  p++;
  return p;
}
{
  i = 2147483646;
  i++;
  Print(i);              // expect: 2147483647
  v = 2147483647;
  v++;
  Print(v);              // expect: 2147483648
  Print(VarType(v));     // expect: 5
  v = -2147483648;
  v--;
  Print(v);              // expect: -2147483649
  d = 1.5;
  d++;
  Print(d);              // expect: 2.5
  v = "5";
  v++;
  Print(v);              // expect: 6
  Print(Bump(3));        // expect: 5
  for (i = 0; i < 3; i++) v = i;
  Print(i);              // expect: 3
}
