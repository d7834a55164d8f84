' Globals keep their values from one run to the next; DIM with a value assigns it each time.
' runs: 2
Dim fresh = 0
' An undeclared name starts as Null, and Null + 1 is Null.
If count = Null Then count = 0
count += 1
fresh += 1
Print(IntToStr(count) & " " & IntToStr(fresh))
' expect: 1 1
' expect: 2 1
