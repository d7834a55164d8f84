' Return f(x) + g(y) and f(x) - g(y): Integer sums stored straight, everything else (an
' overflow, strings, Null, a call that raises) as the operator gives it.
Function Id(x As Integer) As Integer
  Return x
End Function
Function V(x)
  Return x
End Function
Function Check(x As Integer) As Integer
  If x = 0 Then RaiseException("zero")
  Return x
End Function
Function Add(a As Integer, b As Integer) As Integer
  Return Id(a) + Id(b)
End Function
Function SubI(a As Integer, b As Integer) As Integer
  Return Id(a) - Id(b)
End Function
Function AddV(a, b)
  Return V(a) + V(b)
End Function
Function SubV(a, b)
  Return V(a) - V(b)
End Function
Function Guarded(a As Integer, b As Integer) As Integer
  Return Check(a) + Check(b)
End Function
Function Fib(n As Integer) As Integer
  If n < 2 Then Return n
  Return Fib(n - 1) + Fib(n - 2)
End Function
Print(Add(2, 3))                   ' expect: 5
Print(SubI(2, 3))                  ' expect: -1
Print(Fib(20))                     ' expect: 6765
Print(AddV(2147483647, 1))         ' expect: 2147483648
Print(SubV(-2147483647 - 1, 1))    ' expect: -2147483649
Try
  Print(Add(2147483647, 1))
Catch
  Print(ExceptionMessage)          ' expect: Overflow while converting variant of type (Double) into type (Integer)
End Try
Print(AddV(1.5, 2))                ' expect: 3.5
Print(VarType(AddV(Null, 1)) = varNull)  ' expect: True
n = 5
Try
  n = Guarded(3, 0)
Catch
  Print(ExceptionMessage)          ' expect: zero
End Try
Print(n)                           ' expect: 5
Print(Guarded(3, 4))               ' expect: 7
