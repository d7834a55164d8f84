// The program ends with its main block in braces.
// expect error: 4:1: '{' expected
int x;
x = 1;
