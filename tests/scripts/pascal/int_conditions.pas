// Conditions comparing a variable or parameter with an Integer constant, on either side and at
// the ends of the Integer range, also while the variable holds a Double or an Int64.
var v: Variant;
    i: Integer;

function Marks(x: Variant): String;
begin
  Result := '';
  if x < 2 then Result := Result + 'y' else Result := Result + 'n';
  if x <= 2 then Result := Result + 'y' else Result := Result + 'n';
  if x > 2 then Result := Result + 'y' else Result := Result + 'n';
  if x >= 2 then Result := Result + 'y' else Result := Result + 'n';
  if x = 2 then Result := Result + 'y' else Result := Result + 'n';
  if x <> 2 then Result := Result + 'y' else Result := Result + 'n';
  if 2 > x then Result := Result + 'y' else Result := Result + 'n';
  if 2 <= x then Result := Result + 'y' else Result := Result + 'n';
  if x > 2147483647 then Result := Result + 'y' else Result := Result + 'n';
  if x >= 2147483647 then Result := Result + 'y' else Result := Result + 'n';
  if x <= 2147483647 then Result := Result + 'y' else Result := Result + 'n';
end;

function IntMarks: String;
begin
  Result := '';
  if i < 2 then Result := Result + 'y' else Result := Result + 'n';
  if i >= 2 then Result := Result + 'y' else Result := Result + 'n';
  if 2 = i then Result := Result + 'y' else Result := Result + 'n';
  if 2 <> i then Result := Result + 'y' else Result := Result + 'n';
  if i > 2147483647 then Result := Result + 'y' else Result := Result + 'n';
  if i <= 0 then Result := Result + 'y' else Result := Result + 'n';
  if i <> 2147483647 then Result := Result + 'y' else Result := Result + 'n';
end;

begin
  v := -2147483647 - 1;
  Print(Marks(v));          // expect: yynnnyynnny
  Print(Marks(-1));         // expect: yynnnyynnny
  Print(Marks(1));          // expect: yynnnyynnny
  Print(Marks(2));          // expect: nynyynnynny
  Print(Marks(3));          // expect: nnyynynynny
  Print(Marks(2147483647)); // expect: nnyynynynyy
  Print(Marks(1.5));        // expect: yynnnyynnny
  Print(Marks(2.0));        // expect: nynyynnynny
  v := 3000000000;
  Print(Marks(v));          // expect: nnyynynyyyn
  // The same variable changing kind between two tests of one condition.
  v := 2;
  Print(Marks(v));          // expect: nynyynnynny
  v := 2.5;
  Print(Marks(v));          // expect: nnyynynynny

  i := -2147483647 - 1;
  Print(IntMarks);          // expect: ynnynyy
  i := 0;
  Print(IntMarks);          // expect: ynnynyy
  i := 1;
  Print(IntMarks);          // expect: ynnynny
  i := 2;
  Print(IntMarks);          // expect: nyynnny
  i := 2147483647;
  Print(IntMarks);          // expect: nynynnn
end.
