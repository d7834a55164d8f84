// A bracketed text in an expression is closed by ">".
// expect error: 5:1: '>' expected
variant x;
{ x = <abc
