// Reads in place and direct calls must keep the order and the values of the general paths.
var g, k: Integer;
    d: Double;
    s: String;
    v: Variant;

function Bump: Integer;
begin
  g := g + 100;
  Result := 1;
end;

procedure Twice(var x: Integer; y: Integer);
begin
  x := x * 2 + y;
end;

function Sum(n: Integer; var acc: Integer): Integer;
begin
  acc := acc + n;
  if n > 0 then Result := Sum(n - 1, acc) + n else Result := 0;
end;

function WithDefault(a: Integer; b: Integer = 7): Integer;
begin
  Result := a * 10 + b;
end;

function Echo(const t: String): String;
begin
  Result := t + t;
end;

begin
  // The left operand is taken before the right one runs code that changes it.
  g := 1;
  Print(g + Bump);           // expect: 2
  Print(g);                  // expect: 101
  g := 1;
  Print(Bump + g);           // expect: 102

  // Var parameters of direct calls, also through recursion.
  k := 3;
  Twice(k, 1);
  Print(k);                  // expect: 7
  k := 0;
  Print(Sum(4, k));          // expect: 10
  Print(k);                  // expect: 10
  Print(WithDefault(2));     // expect: 27
  Print(WithDefault(2, 3));  // expect: 23
  Print(Echo('ab'));         // expect: abab

  // Compound assignments on numbers in place, with the general results at the edges.
  d := 1.5;
  d := d + 2;
  d := d * d;
  Print(d);                  // expect: 12.25
  k := 2147483647;
  k := k + 0;
  Print(k);                  // expect: 2147483647
  v := 5;
  v := v + 2.5;
  Print(v);                  // expect: 7.5
  v := 'a';
  v := v + 'b';
  Print(v);                  // expect: ab
  k := 10;
  k := k + k;
  Print(k);                  // expect: 20
  d := 1;
  try
    d := d / 0;
    Print(d);                // expect: INF
  except
    Print(ExceptionMessage);
  end;

  // Comparisons and string joins of variables read in place.
  s := 'x';
  Print(s + s + 'y');        // expect: xxy
  Print((k > 5) and (s = 'x')); // expect: True
  Print(not (k > 5));        // expect: False
end.
