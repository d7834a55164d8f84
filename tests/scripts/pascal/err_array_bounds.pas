// Bounds at the ends of the integer range: the size check itself must not overflow.
// expect error: 3:37: Invalid array bounds
var a: array[-2147483648..2147483647] of Integer;
begin
  a[0] := 1;
end.
