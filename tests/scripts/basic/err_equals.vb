' A FOR counter is followed by "=".
' expect error: 3:7: '=' expected
For i 1 To 2
Next
