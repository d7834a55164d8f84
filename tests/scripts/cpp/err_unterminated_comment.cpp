// A block comment that never ends swallows the rest of the text.
// expect error: 5:1: '}' expected
int x;
{ x = 1; /* no end }
