// A parameter needs a name.
// expect error: 3:12: Identifier expected
int F(int &) { return 1; }
{ }
