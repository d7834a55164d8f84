// x := x op e built from e alone still checks op's operand types, where op stands.
// expect error: 5:11: Incompatible types
var s: String;
begin
  s := s - 'a';
end.
