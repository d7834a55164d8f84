' CASE ELSE needs its colon.
' expect error: 5:13: ':' expected
Select Case x
  Case 1: y = 1
  Case Else y = 2
End Select
