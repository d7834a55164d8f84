// A string must end on its line.
// expect error: 4:7: Expression expected
string s;
{ s = "abc; }
