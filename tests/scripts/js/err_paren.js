// An argument list is closed by a parenthesis.
// expect error: 3:9: ')' expected
Print(1 2);
