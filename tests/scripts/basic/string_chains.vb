' Joins with & take the loose string form of what is not a string, two at a time and left to
' right, also when several are chained.
Dim n, f, v
Dim s As String
n = 42
f = 1.5
Print("a" & n & "b" & f & "c")  ' expect: a42b1.5c
v = Null
Print("x" & v & "y" & "z")  ' expect: xyz
s = "S" & IntToStr(n) & ":" & FormatFloat("0.00", 2.345)
Print(s)  ' expect: S42:2.35
' A number first is added, not joined, as & of two operands does.
Try
  Print(n & "-" & n & "=" & (n - n))
Catch
  Print(ExceptionMessage)  ' expect: Could not convert variant of type (String) into type (Double)
End Try
v = True
Print("[" & v & "]" & "")  ' expect: [True]
