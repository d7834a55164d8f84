' Raw-line parser (BasicScript version of keyvalue.pas): splits DATA at blanks into key=value
' pairs, sets each as a named value of the row (as text) and removes DATA.
' Run it with --format raw --output-format jsonl.
Dim s As String = Trim(GetVariable("DATA")), pair As String, p As Integer, q As Integer
While s <> ""
  p = Pos(" ", s)
  If p = 0 Then p = Length(s) + 1
  pair = Copy(s, 1, p - 1)
  s = Trim(Copy(s, p + 1, Length(s)))
  q = Pos("=", pair)
  If q > 1 Then SetVariable(Copy(pair, 1, q - 1), Copy(pair, q + 1, Length(pair)))
Wend
DeleteVariable("DATA")
