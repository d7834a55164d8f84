// if needs its condition in parentheses.
// expect error: 3:4: '(' expected
if x == 1 Print(x);
