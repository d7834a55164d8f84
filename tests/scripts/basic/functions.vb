' SUB and FUNCTION: parameters by value and by reference, AS types, defaults, RETURN with
' and without a value, recursion, calls before the definition, EXIT.
Print(Twice(21))              ' expect: 42
Function Twice(x As Integer) As Integer
  Return x * 2
End Function
Function Fact(n)
  If n <= 1 Then Return 1
  Return n * Fact(n - 1)
End Function
Print(Fact(10))               ' expect: 3628800
Sub Swap(ByRef a, ByRef b)
  Dim t = a
  a = b : b = t
End Sub
p = "left" : q = "right"
Swap(p, q)
Print(p & " " & q)            ' expect: right left
Sub Early(n)
  If n > 0 Then Return
  Print("only for zero")
End Sub
Early(1)
Early(0)                      ' expect: only for zero
Function Add(a As Integer, ByVal b As Integer = 10) As Integer
  Result = a + b
End Function
Print(Add(1))                 ' expect: 11
Print(Add(1, 2))              ' expect: 3
Function NoResult As String
End Function
Print("[" & NoResult() & "]") ' expect: []
Sub SetGlobal
  created = "global"
End Sub
SetGlobal
Print(created)                ' expect: global
Function Depth(n)
  Dim mine = n
  If n > 0 Then Depth(n - 1)
  Return mine
End Function
Print(Depth(5))               ' expect: 5
exit
Print("not reached")
