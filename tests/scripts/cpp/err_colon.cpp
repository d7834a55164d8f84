// default is followed by a colon.
// expect error: 4:39: ':' expected
int x;
{ switch (x) { case 1: x = 2; default x = 3; } }
