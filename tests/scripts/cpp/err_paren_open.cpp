// while needs its condition in parentheses.
// expect error: 4:9: '(' expected
int x;
{ while x < 1 x = 2; }
