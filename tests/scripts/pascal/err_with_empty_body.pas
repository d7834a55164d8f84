// A with statement whose body is empty still checks its designators.
// expect error: 6:9: Class type required
var s: String;
    i: Integer;
begin
  with s do ;
end.
