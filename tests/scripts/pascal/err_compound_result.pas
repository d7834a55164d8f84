// x := x op e built from e alone checks the type of x op e against x.
// expect error: 5:17: Incompatible types: 'Integer', 'Extended'
var i: Integer;
begin
  i := i + 2 / 4;
end.
