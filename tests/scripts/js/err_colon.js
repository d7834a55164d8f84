// A case label ends with a colon.
// expect error: 3:21: ':' expected
switch (x) { case 1 Print(1); }
