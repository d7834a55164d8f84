// Loops whose statements are all assignments of numbers run them as steps: every result, error
// and kind must be the one the statements give run one by one.
var i, n, k: Integer;
    d: Double;
    v, w, t, u: Variant;
begin
  v := 1;
  i := 0;
  while i < 40 do
  begin
    v := v * 2;
    i := i + 1;
  end;
  Print(v);  // expect: 1099511627776
  Print(VarType(v));  // expect: 5
  w := StrToInt64('1');
  i := 0;
  while i < 40 do
  begin
    w := w * 2;
    i := i + 1;
  end;
  Print(w);  // expect: 1099511627776
  Print(VarType(w));  // expect: 20
  w := StrToInt64('3037000499');
  i := 0;
  while i < 2 do
  begin
    w := w * w;
    i := i + 1;
  end;
  Print(w);  // expect: 8.50705916208726E37
  Print(VarType(w));  // expect: 5
  u := Null;
  i := 0;
  k := 0;
  while i < 3 do
  begin
    u := u + 1;
    i := i + 1;
    k := k + i;
  end;
  Print(VarType(u));  // expect: 1
  Print(k);  // expect: 6
  t := 'a';
  i := 0;
  while i < 3 do
  begin
    t := i;
    i := i + 1;
  end;
  Print(t);  // expect: 2
  Print(VarType(t));  // expect: 3
  k := 2147483600;
  i := 0;
  try
    while i < 100 do
    begin
      k := k + 1;
      i := i + 1;
    end;
  except
    Print(ExceptionMessage);  // expect: Overflow while converting variant of type (Double) into type (Integer)
  end;
  Print(k);  // expect: 2147483647
  Print(i);  // expect: 47
  n := 0;
  i := 5;
  try
    while i > -3 do
    begin
      n := n + 100 div i;
      i := i - 1;
    end;
  except
    Print(ExceptionMessage);  // expect: Division by zero
  end;
  Print(n);  // expect: 228
  Print(i);  // expect: 0
  d := 1;
  i := 1;
  while i <= 10 do
  begin
    d := d / 2 + i;
    i := i + 1;
  end;
  Print(d);  // expect: 18.0029296875
  n := 0;
  for i := 1 to 10 do n := n + i * i;
  Print(n);  // expect: 385
  Print(i);  // expect: 10
  v := 1;
  for i := 1 to 70 do v := v * 2;
  Print(v);  // expect: 1.18059162071741E21
  d := 0;
  for i := 4 downto 1 do d := d + i / 2;
  Print(d);  // expect: 5
  k := 2147483640;
  try
    for i := 1 to 20 do k := k + 1;
  except
    Print(ExceptionMessage);  // expect: Overflow while converting variant of type (Double) into type (Integer)
  end;
  Print(k);  // expect: 2147483647
  Print(i);  // expect: 8
  v := 0.5;
  while v < 100 do v := v * 3;
  Print(v);  // expect: 121.5
end.
