// do needs while after its statement.
// expect error: 4:13: 'WHILE' expected
int x;
{ do x = 1; until (x > 0); }
