' LOOP needs UNTIL or WHILE.
' expect error: 5:5: 'WHILE' expected
Do
  x = 1
Loop
