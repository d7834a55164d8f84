// do/while ends with a semicolon.
// expect error: 4:1: ';' expected
do x = 1; while (x < 0)
Print(x);
