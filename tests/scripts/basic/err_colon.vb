' A CASE value list ends with ":".
' expect error: 4:10: ':' expected
Select Case x
  Case 1 y = 1
End Select
