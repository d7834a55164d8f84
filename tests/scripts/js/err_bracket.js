// A set constructor is closed by a bracket.
// expect error: 3:10: ']' expected
x = [1, 2;
