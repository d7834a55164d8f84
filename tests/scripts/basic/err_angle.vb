' A bracketed text in an expression is closed by ">".
' expect error: 4:1: '>' expected
x = <abc
