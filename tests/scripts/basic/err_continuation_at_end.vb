' A line-joining "_" at the very end takes the last line end: the statement misses its own.
' expect error: 4:1: End of line expected
x = 1 + 2 _
