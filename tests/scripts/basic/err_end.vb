' A SUB without its END reaches the end of the text.
' expect error: 5:1: 'END' expected
Sub S
  x = 1
