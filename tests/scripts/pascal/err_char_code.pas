// A character code too large for any character is a compile error at its place, not a
// failure of the whole compile.
// expect error: 5:15: '99999999999' is not a valid integer value
begin
  Print('a' + #65#99999999999 + 'b');
end.
