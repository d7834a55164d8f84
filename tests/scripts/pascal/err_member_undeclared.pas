// A member used wrongly is a compile error.
var t: TTestThing;
begin
  t := TTestThing.Create;
  t.Nope := 1; // expect error: 5:9: Undeclared identifier: 'Nope'
end.
