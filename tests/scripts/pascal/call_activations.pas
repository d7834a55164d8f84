// Each active call of a recursive routine keeps its own parameters, locals and Result while
// routines nested in it, var parameters and calls of every shape (all arguments given, a
// default taken, an argument that fails) reach them.
var log: String; failAt: Integer;

// A nested routine reads and writes the locals and parameters of the call that is running
// when it is called, before and after deeper calls have come back.
function Walk(n: Integer): String;
var mine: String; count: Integer;
  function Show: String;
  begin
    count := count + 1;
    Result := mine + IntToStr(n) + ':' + IntToStr(count);
  end;
begin
  mine := Chr(Ord('a') + n);
  count := 0;
  log := log + Show + ';';
  if n > 0 then Result := Walk(n - 1) + ' ' + Show else Result := Show;
end;

// A local of each activation handed down as a var parameter: every call changes the one of
// the call that passed it.
procedure Bump(var v: Integer; by: Integer);
begin
  v := v + by;
end;

function Levels(n: Integer): Integer;
var here: Integer;
begin
  here := n * 10;
  if n > 0 then Result := Levels(n - 1) else Result := 0;
  Bump(here, 1);
  Result := Result + here;
end;

// A var parameter of one activation passed on by the next: all of them change one variable.
procedure Collect(var s: String; n: Integer);
var tag: String;
begin
  tag := IntToStr(n);
  if n > 0 then Collect(s, n - 1);
  s := s + tag;
end;

// Calls with every argument given alternate with calls that take the default.
function Steps(n: Integer; add: Integer = 5): Integer;
begin
  if n = 0 then Result := add
  else if n mod 2 = 0 then Result := Steps(n - 1) + add
  else Result := Steps(n - 1, n) + add;
end;

// An argument that fails while deeper calls are running: each call gets its own back.
function Check(n: Integer): Integer;
begin
  if n = failAt then RaiseException('failed at ' + IntToStr(n));
  Result := n;
end;

function Chain(n: Integer; s: String): String;
var keep: String;
begin
  keep := s + IntToStr(n);
  if n = 0 then Result := keep else Result := Chain(Check(n - 1), keep) + '.' + keep;
end;

// The same with a string argument made before the one that fails: it is let go of once.
function Chain2(s: String; n: Integer): String;
begin
  if n = 0 then Result := s else Result := Chain2(s + IntToStr(n), Check(n - 1)) + s;
end;

// Result read before anything is assigned to it, in a call nested in an argument of a call
// of the same function.
function Twice(n: Integer): String;
begin
  log := log + '(' + Result + ')';
  if n = 0 then Result := 'z' else Result := Twice(Length(Twice(n - 1)) - 1) + IntToStr(n);
end;

// Three by-value parameters that change places at each level.
function Rot(a, b, c: String): String;
begin
  if Length(a) >= 3 then Result := a + '|' + b + '|' + c
  else Result := Rot(b + 'y', c, a + 'x') + '/' + a;
end;

// Arguments read straight from a variable or as a variable plus or minus a constant give
// what the expression gives: an Integer overflow widens, a string minus a number converts.
function Same(x: Variant): Variant;
begin
  Result := x;
end;

var big: Integer; v: Variant; text: String;

begin
  big := 2147483647;
  Print(Same(big + 1));            // expect: 2147483648
  Print(Same(-big - 2));           // expect: -2147483649
  Print(Same(big - 2) + Same(big)); // expect: 4294967292
  v := '5';
  Print(Same(v - 1));              // expect: 4
  v := 2.5;
  Print(Same(v + 1));              // expect: 3.5
  text := 'abc';
  Print(Same(text) + Same(text));  // expect: abcabc
  Print(Same(7));                  // expect: 7
  Print(Walk(2));                  // expect: a0:2 b1:2 c2:2
  Print(log);                      // expect: c2:1;b1:1;a0:1;
  Print(Levels(2));                // expect: 33
  log := '';
  Collect(log, 3);
  Print(log);                      // expect: 0123
  Print(Steps(3, 1));              // expect: 10
  Print(Steps(2));                 // expect: 11
  failAt := 1;
  try
    Print(Chain(3, 's'));
  except
    Print(ExceptionMessage);       // expect: failed at 1
  end;
  try
    Print(Chain2('t', 3));
  except
    Print(ExceptionMessage);       // expect: failed at 1
  end;
  failAt := -1;
  Print(Chain(2, 's'));            // expect: s210.s21.s2
  Print(Chain2('t', 2));           // expect: t21t2t
  log := '';
  Print(Twice(2));                 // expect: z12
  Print(log);                      // expect: ()()()()()()()
  Print(Rot('', 'b', 'c'));        // expect: byxy|cyx|xyx/xy/cy/by/
end.
