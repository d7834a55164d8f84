' END closes TRY with TRY.
' expect error: 7:4: 'TRY' expected
Try
  x = 1
Finally
  x = 2
End
