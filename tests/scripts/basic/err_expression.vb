' An assignment needs its value.
' expect error: 3:5: Expression expected
x = 
