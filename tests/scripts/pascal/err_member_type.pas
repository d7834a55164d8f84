// A member used wrongly is a compile error.
var t: TTestThing;
begin
  t := TTestThing.Create;
  t.Count := 'many'; // expect error: 5:20: Incompatible types: 'Integer', 'String'
end.
