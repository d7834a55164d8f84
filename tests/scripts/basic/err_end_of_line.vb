' Statements on one line are separated by ":".
' expect error: 3:7: End of line expected
x = 1 y = 2
