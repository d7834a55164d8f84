// Bad handles and nil objects end in errors the script can catch.
var t: TTestThing;
    o: TTestOther;
    v: Variant;
begin
  t := TTestThing.Create;
  v := t;
  t.Free;
  try
    Print(t.Count);
  except
    Print(ExceptionClassName);  // expect: EAccessViolation
    Print(Pos('no live TTestThing', ExceptionMessage) > 0); // expect: True
  end;
  try
    t.Describe('x');
  except
    Print(Pos('no live TTestThing', ExceptionMessage) > 0); // expect: True
  end;
  try
    t[0] := 'x';
  except
    Print(Pos('no live TTestThing', ExceptionMessage) > 0); // expect: True
  end;
  try
    t.OnChange := 'Nothing';
  except
    Print(Pos('no live TTestThing', ExceptionMessage) > 0); // expect: True
  end;

  // A handle of another class.
  o := TTestOther.Create;
  v := o;
  try
    Print(TTestThing(v).Caption);
  except
    Print(ExceptionClassName);  // expect: EInvalidCast
    Print(ExceptionMessage);    // expect: Invalid class typecast: a TTestOther is not a TTestThing
  end;
  // A number that is no handle at all.
  v := 12345;
  try
    TTestThing(v).Count := 1;
  except
    Print(ExceptionClassName);  // expect: EAccessViolation
  end;
  // A cast of something that is no object.
  v := 'text';
  try
    Print(TTestThing(v).Count);
  except
    Print(ExceptionClassName);  // expect: EVariantTypeCastError
  end;
  o.Free;

  // nil: reading gives Null, writing fails.
  t := nil;
  Print(VarType(t.Count));      // expect: 1
  try
    t.Count := 1;
  except
    Print(ExceptionMessage);    // expect: Cannot set property Count of a nil TTestThing
  end;
  // Index out of range in a default property reaches the script.
  t := TTestThing.Create;
  try
    Print(t[3]);
  except
    Print(ExceptionMessage);    // expect: List index out of bounds (3)
  end;
  t.Free;
end.
