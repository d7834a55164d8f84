// A case label takes exactly one statement.
// expect error: 4:31: '}' expected
int x;
{ switch (x) { case 1: x = 1; break; } }
