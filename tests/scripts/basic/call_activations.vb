' Each active call of a recursive function keeps its own parameters, locals and result while
' by-reference parameters and calls of every shape (all arguments given, a default taken, an
' argument that fails) reach them.
Sub Bump(ByRef v, by)
  v = v + by
End Sub
' A local of each activation handed down by reference: each call changes its caller's.
Function Levels(n As Integer) As Integer
  Dim here = n * 10
  Dim below = 0
  If n > 0 Then below = Levels(n - 1)
  Bump(here, 1)
  Return below + here
End Function
Sub Collect(ByRef s, n)
  Dim tag = IntToStr(n)
  If n > 0 Then Collect(s, n - 1)
  s = s & tag
End Sub
' Calls with every argument given alternate with calls that take the default.
Function Steps(n As Integer, add As Integer = 5) As Integer
  If n = 0 Then Return add
  If n Mod 2 = 0 Then Return Steps(n - 1) + add
  Return Steps(n - 1, n) + add
End Function
' An argument that fails while deeper calls are running: each call gets its own back.
Function Check(n)
  If n = failAt Then RaiseException("failed at " & n)
  Return n
End Function
Function Chain(n, s)
  Dim keep = s & n
  If n = 0 Then Return keep
  Return Chain(Check(n - 1), keep) & "." & keep
End Function
' Three by-value parameters that change places at each level.
Function Rot(a, b, c)
  If Length(a) >= 3 Then Return a & "|" & b & "|" & c
  Return Rot(b & "y", c, a & "x") & "/" & a
End Function
Print(Levels(2))                 ' expect: 33
log = ""
Collect(log, 3)
Print(log)                       ' expect: 0123
Print(Steps(3, 1))               ' expect: 10
Print(Steps(2))                  ' expect: 11
failAt = 1
Try
  Print(Chain(3, "s"))
Catch
  Print(ExceptionMessage)        ' expect: failed at 1
End Try
failAt = -1
Print(Chain(2, "s"))             ' expect: s210.s21.s2
Print(Rot("", "b", "c"))         ' expect: byxy|cyx|xyx/xy/cy/by/
