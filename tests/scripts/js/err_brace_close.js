// A block is closed by a brace.
// expect error: 4:1: '}' expected
{ x = 1;
