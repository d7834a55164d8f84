' FOR is closed by NEXT.
' expect error: 5:1: 'NEXT' expected
For i = 1 To 2
  x = 1
