// An index list is closed by a bracket.
// expect error: 4:7: ']' expected
int a[3];
{ a[1 = 2; }
