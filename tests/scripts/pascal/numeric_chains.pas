// Expressions of several arithmetic operators over numbers and plain variables: Integer
// overflow widens to Double inside the expression, Int64 and Double mix, and a variable whose
// kind is not a number (a string, Null, a Boolean) gives what the operators give for it, also
// when the kind changes from one pass of a loop to the next.
var i, k: Integer;
    d: Double;
    v, w: Variant;
    n: Integer;

procedure Show;
begin
  Print(ExceptionClassName + ': ' + ExceptionMessage);
end;

begin
  i := 100000;
  v := i * i + 1;
  Print(v);             // expect: 10000000001
  try k := i * i + 1; except Show; end;
  // expect: EVariantOverflowError: Overflow while converting variant of type (Double) into type (Integer)
  k := 7;
  try k := i * i - i * i; except Show; end;
  Print(k);             // expect: 0
  v := StrToInt64('3000000000');
  w := v * 2 + 1;
  Print(w);             // expect: 6000000001
  Print(v * 2 > 5000000000.5);  // expect: True
  d := 2.5;
  Print(d * 2 + i div 3);       // expect: 33338
  v := 'x';
  v := i div 1000 * 2 + 1;
  Print(v);             // expect: 201
  // The kind of a Variant changes between passes.
  w := 0;
  for n := 1 to 4 do
  begin
    case n of
      1: v := 3;
      2: v := '4';
      3: v := 2.5;
      4: v := StrToInt64('5');
    end;
    w := w + (v * 2 - 1);
    Print(w);
  end;
  // expect: 5
  // expect: 12
  // expect: 16
  // expect: 25
  v := Null;
  w := v * 2 + 1;
  Print(VarToStr(w) + '|');  // expect: |
  Print(v + 1 < 3);     // expect: True
  v := True;
  try w := v * 2 + 1; except Show; end;
  Print(w);             // expect: -1
  v := 'abc';
  try w := v * 2 + 1; except Show; end;
  // expect: EVariantTypeCastError: Could not convert variant of type (String) into type (Double)
  // Division by zero inside a chain.
  k := 0;
  try w := i div k + 1; except Show; end;
  // expect: EDivByZero: Division by zero
  try w := i mod (k * 2) + 1; except Show; end;
  // expect: EDivByZero: Division by zero
  d := 0;
  w := 1.5 / d + 1;
  Print(w > 1E300);     // expect: True
  // Int64 multiplication past 64 bits.
  v := StrToInt64('5000000000');
  w := v * v * v + 1;
  Print(w);             // expect: 1.25E29
end.
