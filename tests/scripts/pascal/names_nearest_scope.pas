// A name resolves to the nearest scope that has it, however often other routines resolved the
// same name to an outer scope before (locals and parameters named like a global, a type name
// used by many routines).
var x: Integer;
    total: Integer;

procedure UsesGlobal;
var a: Integer;
begin
  a := 1;
  x := x + a;
end;

procedure OwnX;
var b: Integer;
    x: String;
begin
  b := 2;
  x := 'local';
  Print(x + IntToStr(b));
end;

procedure ParamX(x: String);
begin
  Print('param ' + x);
end;

procedure UsesGlobalAgain;
var c: Integer;
begin
  c := 10;
  x := x + c;
end;

function Twice(n: Integer): Integer;
var total: Integer;
begin
  total := n * 2;
  Result := total;
end;

begin
  x := 5;
  total := 1;
  UsesGlobal;
  Print(x);           // expect: 6
  OwnX;               // expect: local2
  Print(x);           // expect: 6
  ParamX('p');        // expect: param p
  UsesGlobalAgain;
  Print(x);           // expect: 16
  Print(Twice(21));   // expect: 42
  Print(total);       // expect: 1
end.
