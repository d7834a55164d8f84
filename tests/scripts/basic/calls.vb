' Calls of script routines: parameters, locals and Result of each active call through
' recursion, errors, by-reference parameters and defaults; Return from inside a branch.
Function Sum(n)
  Dim mine = n
  If n = stopAt Then RaiseException("stop at " & n)
  If n = 0 Then Return 0
  Return Sum(n - 1) + mine
End Function
Sub AddUp(ByRef total, n, amount As Integer = 1)
  If n > 0 Then AddUp(total, n - 1)
  total = total + amount
End Sub
Function M(n)
  If n = 0 Then Return 0
  Return n - F(M(n - 1))
End Function
Function F(n)
  If n = 0 Then Return 1
  Return n - M(F(n - 1))
End Function
Function Three(a, b, c)
  If a <= 0 Then Return b + c
  Return Three(a - 1, c, b * 2) + a
End Function
Function Acc(n As Integer) As Integer
  log = log & "<" & Result & ">"
  Result = n * 10
  If n > 0 Then Result = Result + Acc(n - 1)
  log = log & "<" & Result & ">"
End Function
' Statements after the last Return never run.
Function Sign(n)
  If n > 0 Then Return "positive"
  If n < 0 Then Return "negative"
  Return "zero"
  Print("never")
End Function
stopAt = 2
Try
  Print(Sum(5))
Catch
  Print(ExceptionMessage)        ' expect: stop at 2
End Try
stopAt = -1
Print(Sum(5))                    ' expect: 15
t = 0
AddUp(t, 2, 100)
Print(t)                         ' expect: 102
Print(F(10))                     ' expect: 6
Print(M(15))                     ' expect: 9
Print(Three(4, 1, 2))            ' expect: 22
log = ""
Print(Acc(2))                    ' expect: 30
Print(log)                       ' expect: <0><0><0><0><10><30>
Print(Sign(5) & " " & Sign(-5) & " " & Sign(0)) ' expect: positive negative zero
