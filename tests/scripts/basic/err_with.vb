' END closes WITH with WITH.
' expect error: 5:4: 'WITH' expected
With x
  y = 1
End
