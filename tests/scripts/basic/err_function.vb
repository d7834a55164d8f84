' END closes FUNCTION with FUNCTION.
' expect error: 5:5: 'FUNCTION' expected
Function F
  Return 1
End Sub
