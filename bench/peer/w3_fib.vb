#language BasicScript
' W3fib in BasicScript: recursive Fibonacci (same steps as w3_fib.pas).
Function Fib(n As Integer) As Integer
  If n < 2 Then Return n
  Return Fib(n - 1) + Fib(n - 2)
End Function
SetVariable("fib", Fib(24))
