// Assignments turned into compound forms keep their meaning.
var x: Integer;
    f: Double;
    s: String;
    i: Integer;

// Changes the globals that the compound assignments below update.
function Meddle: Integer;
begin
  x := 1000;
  f := 1000;
  s := 'changed';
  Result := 2;
end;

function MeddleS: String;
begin
  Result := IntToStr(Meddle);
end;

begin
  x := 10;
  x := x - 1;
  Print(x);          // expect: 9
  x := 1 - x;
  Print(x);          // expect: -8
  x := 3 * x;
  Print(x);          // expect: -24
  x := x + x;
  Print(x);          // expect: -48
  f := 9;
  f := f / 2;
  Print(f);          // expect: 4.5
  s := 'b';
  s := 'a' + s;
  Print(s);          // expect: ab
  s := s + 'c';
  Print(s);          // expect: abc
  s := '';
  for i := 1 to 5 do s := s + 'x';
  Print(s);          // expect: xxxxx
  // The target is read before the source runs code that assigns it, as in x + f elsewhere.
  x := 5;
  x := x + Meddle;
  Print(x);          // expect: 7
  x := 5;
  x := x - Meddle;
  Print(x);          // expect: 3
  x := 5;
  x := Meddle * x;
  Print(x);          // expect: 10
  f := 5;
  f := f / Meddle;
  Print(f);          // expect: 2.5
  s := 'ab';
  s := s + MeddleS;
  Print(s);          // expect: ab2
end.
