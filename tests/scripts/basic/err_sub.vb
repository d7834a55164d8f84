' END closes SUB with SUB.
' expect error: 5:4: 'SUB' expected
Sub S
  x = 1
End
