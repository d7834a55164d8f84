// switch: the first matching label runs its one statement, no other; default otherwise;
// labels take lists and ranges; break inside a label ends the enclosing loop.
string Name(int n) {
  switch (n) {
    case 1: return "one";
    case 2, 3: return "two or three";
    case 4..6: { string t = "four"; return t + " to six"; }
    default: return "other";
  }
}
{
  Print(Name(1));   // expect: one
  Print(Name(3));   // expect: two or three
  Print(Name(5));   // expect: four to six
  Print(Name(9));   // expect: other
  int x = 2;
  switch (x) {
    case 2: Print("two");       // expect: two
    case 2: Print("again");
    default: Print("default");
  }
  int i;
  for (i = 0; i < 10; i++) {
    switch (i) { case 3: break; }
  }
  Print(i);         // expect: 3
}
