// A member used wrongly is a compile error.
var t: TTestThing;
begin
  t := TTestThing.Create;
  t.Sum(1, 2, 3); // expect error: 5:8: Too many actual parameters
end.
