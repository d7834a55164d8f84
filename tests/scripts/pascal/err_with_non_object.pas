// A with statement on a value that is no object, reported where its designator was built.
// expect error: 5:9: Class type required
var s: String;
begin
  with s do Print(1);
end.
