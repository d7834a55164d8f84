' Expressions of several arithmetic operators over numbers and typed or untyped variables:
' Integer overflow widens to Double and fails only when stored into an Integer, a variable
' whose kind changes between passes gives what the operators give for it, division by zero
' raises.
Dim i As Integer, k As Integer
Function Fib(m As Integer) As Integer
  If m < 2 Then Return m
  Return Fib(m - 1) + Fib(m - 2)
End Function
i = 100000
v = i * i + 1
Print(v)                  ' expect: 10000000001
k = 7
Try
  k = i * i + 1
Catch
  Print(ExceptionClassName)   ' expect: EVariantOverflowError
End Try
Print(k)                  ' expect: 7
w = 0
For n = 1 To 3
  If n = 1 Then
    v = 3
  ElseIf n = 2 Then
    v = "4"
  Else
    v = 2.5
  End If
  w = w + (v * 2 - 1)
  Print(w)
Next
' expect: 5
' expect: 12
' expect: 16
k = 0
Try
  w = i Mod (k * 2) + 1
Catch
  Print(ExceptionMessage)     ' expect: Division by zero
End Try
Print(Fib(15) * 2 - 1)    ' expect: 1219
