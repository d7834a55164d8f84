// Recursion with one set of items per routine: each call sees its own values.
var depth: Integer;

function Fact(n: Integer): Integer;
var local: Integer;
begin
  local := n;
  if n <= 1 then Result := 1
  else Result := n * Fact(n - 1);
  Print(local);
end;

function Fib(n: Integer): Integer;
begin
  if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2);
end;

function Ack(m, n: Integer): Integer;
begin
  if m = 0 then Result := n + 1
  else if n = 0 then Result := Ack(m - 1, 1)
  else Result := Ack(m - 1, Ack(m, n - 1));
end;

// Three string parameters: each level gets its own back after the inner calls.
function Spread(a, b, c: String): String;
begin
  if Length(a) >= 3 then Result := a + '|' + b + '|' + c
  else Result := Spread(a + 'a', b + 'b', c + 'c') + '<' + a + b + c;
end;

function NoResultInt: Integer;
begin
end;

function NoResultStr: String;
begin
end;

// An error leaving inner calls gives each outer call back its own parameters, locals and
// Result (strings, so that a lost or doubled reference shows under the sanitizers).
function Unwind(n: Integer; s: String): String;
var mine: String;
begin
  mine := s + IntToStr(n);
  Result := 'unset ' + mine;
  if n = 4 then RaiseException('deep ' + mine);
  try
    Result := Unwind(n + 1, mine);
  except
    if n = 2 then Result := Result + ' | at ' + IntToStr(n) + ' ' + mine + ' ' + s + ': ' + ExceptionMessage
    else RaiseException(ExceptionMessage);
  end;
end;

procedure Deep(n: Integer);
begin
  depth := n;
  Deep(n + 1);
end;

begin
  Print(Fact(5));       // expect: 1
                        // expect: 2
                        // expect: 3
                        // expect: 4
                        // expect: 5
                        // expect: 120
  Print(Fib(15));       // expect: 610
  Print(Ack(2, 3));      // expect: 9
  Print(Spread('', '', '')); // expect: aaa|bbb|ccc<aabbcc<abc<
  Print(Unwind(1, 'x')); // expect: unset x12 | at 2 x12 x1: deep x1234
  Print(NoResultInt);   // expect: 0
  Print('[' + NoResultStr + ']'); // expect: []
  try
    Deep(1);
  except
    Print(ExceptionMessage); // expect: Stack overflow
  end;
  Print(depth > 100);   // expect: True
end.
