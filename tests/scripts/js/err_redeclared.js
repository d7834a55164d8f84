// VAR declares a name once per scope.
// expect error: 3:13: Identifier redeclared: 'x'
var x = 1, x = 2;
