' A string list through the BasicScript grammar: constructor, methods, properties, the default
' property by name and a var argument.
Dim sl As TStringList
Dim i As Integer
sl = New TStringList
sl.Add("b")
sl.Add("a")
sl.Sorted = True
Print(sl.Strings(0))             ' expect: a
Print(sl.Strings(1))             ' expect: b
Print(sl.Find("b", i))           ' expect: True
Print(i)                         ' expect: 1
sl.Values("x") = "1"
Print(sl.Values("x"))            ' expect: 1
Print(sl.CommaText)              ' expect: a,b,x=1
Try
  sl.Delete(7)
Catch
  Print(ExceptionMessage)        ' expect: List index out of bounds (7)
End Try
sl.Free
