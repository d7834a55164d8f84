' Running average over every row seen so far (BasicScript version of average.pas). The count
' and the sum are kept with PushVariable/PopVariable, so they survive from row to row and from
' packet to packet (until the configuration is loaded again).
Dim n As Double, sum As Double
If IsVariableStored("n") Then
  n = PopVariable("n")
  sum = PopVariable("sum")
Else
  n = 0
  sum = 0
End If
n = n + 1
sum = sum + GetVariable("value")
PushVariable("n", n)
PushVariable("sum", sum)
SetVariable("avg", sum / n)
