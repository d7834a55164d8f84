' WHILE is closed by WEND.
' expect error: 5:1: 'WEND' expected
While x < 1
  x = 2
