// Result := f(x) + g(y) and f(x) - g(y): Integer sums stored straight, everything else (an
// overflow, strings, Null, a call that raises) as the operator gives it.
var n: Integer;

function Id(x: Integer): Integer;
begin
  Result := x;
end;

function V(x: Variant): Variant;
begin
  Result := x;
end;

function Check(x: Integer): Integer;
begin
  if x = 0 then RaiseException('zero');
  Result := x;
end;

function Add(a, b: Integer): Integer;
begin
  Result := Id(a) + Id(b);
end;

function Sub(a, b: Integer): Integer;
begin
  Result := Id(a) - Id(b);
end;

function AddV(a, b: Variant): Variant;
begin
  Result := V(a) + V(b);
end;

function SubV(a, b: Variant): Variant;
begin
  Result := V(a) - V(b);
end;

function AddPlain(a: Integer): Integer;
begin
  Result := a + Id(1);
end;

function SubPlain(a: Integer): Integer;
begin
  Result := Id(a) - a - 1;
end;

function Guarded(a, b: Integer): Integer;
begin
  Result := Check(a) + Check(b);
end;

function Fib(k: Integer): Integer;
begin
  if k < 2 then Result := k else Result := Fib(k - 1) + Fib(k - 2);
end;

begin
  Print(Add(2, 3));                       // expect: 5
  Print(Sub(2, 3));                       // expect: -1
  Print(Add(2147483647, -1));             // expect: 2147483646
  Print(Sub(-2147483647, 1));             // expect: -2147483648
  Print(AddPlain(41));                    // expect: 42
  Print(SubPlain(7));                     // expect: -1
  Print(Fib(20));                         // expect: 6765
  // Past the Integer range the sum widens; an Integer Result cannot hold it.
  Print(AddV(2147483647, 1));             // expect: 2147483648
  Print(SubV(-2147483647 - 1, 1));        // expect: -2147483649
  try
    Print(Add(2147483647, 1));
  except
    Print(ExceptionMessage);              // expect: Overflow while converting variant of type (Double) into type (Integer)
  end;
  try
    Print(Sub(-2147483647 - 1, 1));
  except
    Print(ExceptionMessage);              // expect: Overflow while converting variant of type (Double) into type (Integer)
  end;
  Print(AddV('ab', 'cd'));                // expect: abcd
  Print(AddV(1.5, 2));                    // expect: 3.5
  Print(VarType(AddV(Null, 1)) = varNull); // expect: True
  // A call raising inside the sum leaves Result and the caller's state as they were.
  n := 5;
  try
    n := Guarded(3, 0);
  except
    Print(ExceptionMessage);              // expect: zero
  end;
  Print(n);                               // expect: 5
  Print(Guarded(3, 4));                   // expect: 7
end.
