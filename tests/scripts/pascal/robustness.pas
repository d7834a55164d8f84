// Bad input ends with an error the script can catch, never with a crash.
var depth, i: Integer;

// Every call runs inside many nested statements, so each takes much more native stack than
// a plain call: the stack runs out long before the count of nested calls does.
procedure Nested(n: Integer);
var i: Integer;
begin
  depth := n;
  for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do for i := 1 to 1 do Nested(n + 1);
end;

begin
  try
    Nested(1);
  except
    Print(ExceptionMessage); // expect: Stack overflow
  end;
  Print(depth > 10);         // expect: True
  // The unwound calls leave nothing behind: the same recursion stops the same way.
  i := depth;
  depth := 0;
  try
    Nested(1);
  except
    Print(ExceptionMessage); // expect: Stack overflow
  end;
  Print(depth = i);          // expect: True
end.
