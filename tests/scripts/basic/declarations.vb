' DIM: AS types with their initial values, dimensions, initial values, the decimal alias;
' names without regard to case.
Dim a[2, 3], n As Integer = 6, s As String, f As Boolean, d As Decimal = 1 / 4
Dim r[3] As Integer
Print(n)                      ' expect: 6
Print("[" & s & "]")          ' expect: []
Print(f)                      ' expect: False
Print(d)                      ' expect: 0.25
a[1, 2] = "corner"
Print(A[1, 2])                ' expect: corner
r[2] = 9
Print(R[2] + N)               ' expect: 15
Try
  r[3] = 1
Catch
  Print(ExceptionClassName)   ' expect: EVariantBadIndexError
End Try
Set v = 5
Print(v)                      ' expect: 5
