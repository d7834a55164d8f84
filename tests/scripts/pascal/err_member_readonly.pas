// A member used wrongly is a compile error.
var t: TTestThing;
begin
  t := TTestThing.Create;
  t.Size := 3; // expect error: 5:14: Left side cannot be assigned to
end.
