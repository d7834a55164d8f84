// x := x op e where e binds tighter than op is built from e alone: the results are those of
// the whole expression, and looser or bracketed tails are built whole as before.
var x, a: Integer;
    d: Double;
    s: String;
begin
  x := 10;
  a := 3;
  x := x + a * 4;
  Print(x);            // expect: 22
  x := x - a * 2 div 3;
  Print(x);            // expect: 20
  x := x + 1 - a;      // (x + 1) - a
  Print(x);            // expect: 18
  x := x * a;
  Print(x);            // expect: 54
  x := x - (a + 1);
  Print(x);            // expect: 50
  d := 1;
  d := d / 4;
  Print(d);            // expect: 0.25
  d := d + x mod 7;
  Print(d);            // expect: 1.25
  s := 'a';
  s := s + 'b';
  Print(s);            // expect: ab
end.
