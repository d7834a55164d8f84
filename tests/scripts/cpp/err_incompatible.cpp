// A string does not go into an integer.
// expect error: 4:10: Incompatible types: 'Integer', 'String'
int x;
{ x = "a"; }
