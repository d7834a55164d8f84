' Statements: lines, ":" between statements, IF in both forms, loops, jumps, compound
' assignments, ++ and --, comments of all three kinds, line joining.
x = 1 : y = 2
Print(x + y)                  ' expect: 3
If x = 1 Then Print("single line") : Print("two")
' expect: single line
' expect: two
If x = 2 Then Print("not printed")
if x > 5 then
  Print("big")
elseif x > 0 then
  Print("positive")           ' expect: positive
else
  Print("other")
end if
If x = 5 Then
Else
  Print("else branch")        ' expect: else branch
End If
s = 0
For i = 1 To 10
  If i = 3 Then continue
  If i > 6 Then break
  s += i
Next
Print(s)                      ' expect: 18
For i = 3 To 1 Step -1
  Print(i)
Next
' expect: 3
' expect: 2
' expect: 1
n = 0
For i = 1 To 2 Step 0.5
  n++
Next
Print(n)                      ' expect: 3
' The bounds and the step are evaluated once, before the first pass.
last = 3 : passes = 0
For i = 1 To last Step 1
  last = 1
  passes++
Next
Print(passes)                 ' expect: 3
i = 0
Do
  i++
Loop Until i >= 5
Print(i)                      ' expect: 5
Do
  i--
Loop While i > 2
Print(i)                      ' expect: 2
i = 0
While i < 100
  i = i * 2 + 1
Wend
Print(i)                      ' expect: 127
i *= 2 : i -= 4 : i /= 10
Print(i)                      ' expect: 25
total = 1 + _
        2 + _
        3
Print(total)                  ' expect: 6
/\ a block comment
   over lines /\ Print("after block comment")   ' expect: after block comment
