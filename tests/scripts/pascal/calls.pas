// Calls of script routines: what each active call sees of its parameters, locals and Result
// through recursion, errors, var parameters and defaults.
var t, stopAt: Integer; log: String;

// Result read before it is assigned starts empty in every call, also in one nested inside a
// call that has already set its own; the outer value is back after the inner call.
function Acc(n: Integer): Integer;
begin
  log := log + '<' + IntToStr(Result) + '>';
  Result := n * 10;
  if n > 0 then Result := Result + Acc(n - 1);
  log := log + '<' + IntToStr(Result) + '>';
end;

function Words(n: Integer): String;
begin
  log := log + '[' + Result + ']';
  if n > 0 then Result := IntToStr(n) + Words(n - 1) else Result := '.';
end;

// An error raised deep inside: every call gives its locals back, and the next call starts
// afresh.
function Sum(n: Integer): Integer;
var mine: Integer;
begin
  mine := n;
  if n = stopAt then RaiseException('stop at ' + IntToStr(n));
  if n = 0 then Result := 0 else Result := Sum(n - 1) + mine;
end;

// A var parameter passed on through recursion, and a default taken by inner calls while the
// outer one keeps the value it was given.
procedure AddUp(var total: Integer; n: Integer; step: Integer = 1);
begin
  if n > 0 then AddUp(total, n - 1);
  total := total + step;
end;

// Mutual recursion (M calls F before F is declared) with calls nested in arguments.
function M(n: Integer): Integer;
begin
  if n = 0 then Result := 0 else Result := n - F(M(n - 1));
end;
function F(n: Integer): Integer;
begin
  if n = 0 then Result := 1 else Result := n - M(F(n - 1));
end;

// Three parameters that change places from one level to the next, and none at all.
function Three(a, b, c: Integer): Integer;
begin
  if a <= 0 then Result := b + c else Result := Three(a - 1, c, b * 2) + a;
end;

function Countdown: Integer;
begin
  t := t - 1;
  if t > 0 then Result := Countdown + 1 else Result := 0;
end;

begin
  Print(Acc(2));                 // expect: 30
  Print(log);                    // expect: <0><0><0><0><10><30>
  log := '';
  Print(Words(2));               // expect: 21.
  Print(log);                    // expect: [][][]
  stopAt := 2;
  try
    Print(Sum(5));
  except
    Print(ExceptionMessage);     // expect: stop at 2
  end;
  stopAt := -1;
  Print(Sum(5));                 // expect: 15
  t := 0;
  AddUp(t, 2, 100);
  Print(t);                      // expect: 102
  Print(F(10));                  // expect: 6
  Print(M(15));                  // expect: 9
  Print(Three(4, 1, 2));         // expect: 22
  t := 5;
  Print(Countdown);              // expect: 4
end.
