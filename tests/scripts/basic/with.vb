' WITH over a variant: names inside are found when the statements run.
x = 5
Function Get()
  Return x
End Function
With x
  Print(Get())   ' expect: 5
End With
