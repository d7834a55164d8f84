// A type name resolves to the nearest item of that name: a local or global variable named
// like a type gives its own type to the variables declared with that name after it, in every
// routine, however often the type name was used before.
procedure UsesInteger(a: Integer);
var n: Integer;
begin
  n := a + 1;
  Print(n);
end;

procedure HidesInteger(a: Integer);
var Integer: String;
    s: Integer;
begin
  s := 'text';
  Print(s + '!');
end;

procedure UsesIntegerAgain(a: Integer);
var n: Integer;
begin
  n := a * 2;
  Print(n);
end;

// A parameter hides the type for the parameters after it.
procedure HidesInParameters(Integer: String; s: Integer);
begin
  Print(s + Integer);
end;

var Double: String;

procedure UsesDouble;
var d: Double;
begin
  d := 'abc';
  Print(d);
end;

begin
  UsesInteger(1);      // expect: 2
  HidesInteger(1);     // expect: text!
  UsesIntegerAgain(4); // expect: 8
  HidesInParameters('a', 'b'); // expect: ba
  UsesDouble;          // expect: abc
end.
