' SELECT CASE: the first matching CASE runs, no other; lists and ranges; CASE ELSE.
Function Name(n)
  Select Case n
    Case 1: Return "one"
    Case 2, 3:
      Return "two or three"
    Case 4..6:
      t = "four"
      Return t & " to six"
    Case Else: Return "other"
  End Select
End Function
Print(Name(1))   ' expect: one
Print(Name(3))   ' expect: two or three
Print(Name(5))   ' expect: four to six
Print(Name(9))   ' expect: other
For i = 0 To 9
  Select Case i
  Case 3: break
  End Select
Next
Print(i)         ' expect: 3
