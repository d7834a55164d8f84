// An argument list is closed by a parenthesis.
// expect error: 3:11: ')' expected
{ Print(1 2); }
