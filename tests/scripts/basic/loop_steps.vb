' While loops of number assignments: every value, kind and error is the one the statements
' give run one by one.
Dim i As Integer, n As Integer, k As Integer
v = 1
i = 0
While i < 40
  v = v * 2
  i = i + 1
Wend
Print(v)  ' expect: 1099511627776
Print(VarType(v))  ' expect: 5
w = StrToInt64("3037000499")
i = 0
While i < 2
  w = w * w
  i = i + 1
Wend
Print(w)  ' expect: 8.50705916208726E37
Print(VarType(w))  ' expect: 5
k = 2147483600
i = 0
Try
  While i < 100
    k = k + 1
    i = i + 1
  Wend
Catch
  Print(ExceptionMessage)  ' expect: Overflow while converting variant of type (Double) into type (Integer)
End Try
Print(k)  ' expect: 2147483647
Print(i)  ' expect: 47
n = 0
i = 5
Try
  While i > -3
    n = n + 100 Mod i
    i = i - 1
  Wend
Catch
  Print(ExceptionMessage)  ' expect: Division by zero
End Try
Print(n)  ' expect: 1
Print(i)  ' expect: 0
v = Null
i = 0
While i < 3
  v = v + 1
  i = i + 1
Wend
Print(VarType(v))  ' expect: 1
n = 0
For i = 1 To 10
  n = n + i * i
Next
Print(n)  ' expect: 385
Print(i)  ' expect: 10
v = 1
For i = 1 To 70
  v = v * 2
Next
Print(v)  ' expect: 1.18059162071741E21
k = 2147483640
Try
  For i = 1 To 20 Step 2
    k = k + 2
  Next
Catch
  Print(ExceptionMessage)  ' expect: Overflow while converting variant of type (Double) into type (Integer)
End Try
Print(k)  ' expect: 2147483646
Print(i)  ' expect: 7
