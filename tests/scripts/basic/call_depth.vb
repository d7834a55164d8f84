' Calls of script functions nested in expressions: what each activation reads after a nested
' call has come back (also through an error), two functions calling each other, and the depth
' at which runaway recursion stops.
Dim reached
' n read after the nested call, as the right operand of the sum.
Function Down(n As Integer) As Integer
  If n = 0 Then Return 0
  Return Down(n - 1) + n
End Function
' A local read before and after the nested call.
Function Keep(n As Integer) As Integer
  Dim r = n * 100
  If n > 0 Then r = r + Keep(n - 1)
  If n > 0 Then r = Keep(n - 1) + r
  Return r
End Function
' Two functions calling each other, each reading its own parameter afterwards.
Function Ping(n As Integer) As Integer
  If n = 0 Then Return 0
  Return Pong(n - 1) + n
End Function
Function Pong(n As Integer) As Integer
  If n = 0 Then Return 0
  Return Ping(n - 1) + n * 100
End Function
' A nested call that raises: the activation that catches it still has its own n.
Function Acc(n As Integer) As Integer
  Dim r = 0
  If n = 2 Then RaiseException("at 2")
  Try
    r = Acc(n - 1) + n
  Catch
    r = n * 10
  End Try
  Return r
End Function
Sub Dive(n As Integer)
  reached = n
  Dive(n + 1)
End Sub
Print(Down(4))          ' expect: 10
Print(Keep(2))          ' expect: 400
Print(Ping(4))          ' expect: 406
Print(Pong(3))          ' expect: 402
Print(Acc(4))           ' expect: 34
Try
  Dive(1)
Catch
  Print(ExceptionMessage) ' expect: Stack overflow
End Try
Print(reached)          ' expect: 1000
Try
  Print(Ping(5000))
Catch
  Print(ExceptionMessage) ' expect: Stack overflow
End Try
Print(Ping(6))          ' expect: 912
