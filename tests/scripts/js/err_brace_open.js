// switch needs a brace after its expression.
// expect error: 3:12: '{' expected
switch (x) case 1: x = 2;
