' After the CASE labels, CASE is followed by ELSE.
' expect error: 5:8: 'ELSE' expected
Select Case x
  Case 1: y = 1
  Case : y = 2
End Select
