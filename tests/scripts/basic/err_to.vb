' The FOR range needs TO.
' expect error: 3:11: 'TO' expected
For i = 1 2
Next
