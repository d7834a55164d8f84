// A for statement needs its condition.
// expect error: 4:9: Expression expected
int x;
{ for (;;) x = 1; }
