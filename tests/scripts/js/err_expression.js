// A for statement needs its condition.
// expect error: 3:7: Expression expected
for (;;) x = 1;
