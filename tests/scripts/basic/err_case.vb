' SELECT is followed by CASE.
' expect error: 3:8: 'CASE' expected
Select x
End Select
