' Joins and counters that the interpreter updates in place give what the general operations give.
Dim s As String = "a"
Dim t As String
t = s
s = s & "b"
x = 1
s = s & x
x = 2.5
s = s & x
Print(s)                      ' expect: ab12.5
Print(t)                      ' expect: a
' A join whose right side reads the target sees the value before the join.
s = s & s
Print(s)                      ' expect: ab12.5ab12.5
' An untyped variable joins while it holds a string, and adds while it holds a number.
v = "x"
v = v & 2
Print(v)                      ' expect: x2
n = 5
n = n & 2
Print(n)                      ' expect: 7
Print(VarType(n))             ' expect: 3
' The right side may assign the target: the left operand is the value read first.
Function Grow()
  w = "changed"
  Return "!"
End Function
w = "w"
w = w & Grow()
Print(w)                      ' expect: w!
' Integer counters past the top of Integer take the general addition.
Dim i
Dim m As Integer
m = 0
For i = 2147483646 To 2147483647
  m = m + 1
Next
Print(m)                      ' expect: 2
Print(i)                      ' expect: 2147483647
Print(VarType(i))             ' expect: 3
For i = 1 To 3 Step 2
Next
Print(i)                      ' expect: 3
For i = 3 To 1 Step -1
  m = m + i
Next
Print(m)                      ' expect: 8
For i = 1 To 2 Step 0.5
  s = s & i
Next
Print(i)                      ' expect: 2
