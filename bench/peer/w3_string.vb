#language BasicScript
' W3str in BasicScript: a 10,000-character string built one character at a time.
Dim i As Integer, s As String = ""
For i = 1 To 10000
  s = s & "x"
Next
SetVariable("len", Length(s))
