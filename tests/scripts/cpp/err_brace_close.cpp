// A block is closed by a brace.
// expect error: 5:1: '}' expected
int x;
{ x = 1;
