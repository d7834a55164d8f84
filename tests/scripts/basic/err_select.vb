' END closes a SELECT CASE with SELECT.
' expect error: 5:4: 'SELECT' expected
Select Case x
  Case 1: y = 1
End
