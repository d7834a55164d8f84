' TRY is followed by FINALLY or CATCH.
' expect error: 5:1: 'FINALLY' or 'CATCH' expected
Try
  x = 1
End Try
