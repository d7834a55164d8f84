// A function needs a name.
// expect error: 3:10: Expression expected
function (a) { return a; }
