' END closes a block IF with IF.
' expect error: 5:4: 'IF' expected
If x Then
  y = 1
End
