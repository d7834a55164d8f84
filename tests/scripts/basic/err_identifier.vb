' A FOR counter is a name.
' expect error: 3:5: Identifier expected
For 5 = 1 To 2
Next
