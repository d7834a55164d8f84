// Calls of script routines nested in expressions: what each activation reads after a nested
// call has come back (also through an error), two routines calling each other, and the depth
// at which runaway recursion stops.
var reached: Integer;

// n read after the nested call, as the right operand of the sum.
function Down(n: Integer): Integer;
begin
  if n = 0 then Result := 0 else Result := Down(n - 1) + n;
end;

// Result read before and after the nested call.
function Keep(n: Integer): Integer;
begin
  Result := n * 100;
  if n > 0 then Result := Result + Keep(n - 1);
  if n > 0 then Result := Keep(n - 1) + Result;
end;

// Two routines calling each other, each reading its own parameter afterwards.
function Ping(n: Integer): Integer;
begin
  if n = 0 then Result := 0 else Result := Pong(n - 1) + n;
end;

function Pong(n: Integer): Integer;
begin
  if n = 0 then Result := 0 else Result := Ping(n - 1) + n * 100;
end;

// A nested call that raises: the activation that catches it still has its own n.
function Acc(n: Integer): Integer;
begin
  if n = 2 then RaiseException('at 2');
  try
    Result := Acc(n - 1) + n;
  except
    Result := n * 10;
  end;
end;

procedure Dive(n: Integer);
begin
  reached := n;
  Dive(n + 1);
end;

begin
  Print(Down(4));          // expect: 10
  Print(Keep(2));          // expect: 400
  Print(Ping(4));          // expect: 406
  Print(Pong(3));          // expect: 402
  Print(Acc(4));           // expect: 34
  try
    Dive(1);
  except
    Print(ExceptionMessage); // expect: Stack overflow
  end;
  Print(reached);          // expect: 1000
  try
    Print(Ping(5000));
  except
    Print(ExceptionMessage); // expect: Stack overflow
  end;
  Print(Ping(6));          // expect: 912
end.
