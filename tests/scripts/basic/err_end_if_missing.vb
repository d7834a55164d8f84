' A block IF without END IF reaches the end of the text.
' expect error: 7:1: 'END' expected
If x Then
  y = 1
Else
  y = 2
