' Parsing stops silently at the first line that cannot begin a statement: a FOR header must
' end its line, and REM in capitals is a reserved word, not a comment.
Print("kept")     ' expect: kept
If True Then Print("also kept")
' expect: also kept
for i = 1 to 3 : x = 1 : next
Print("dropped")
Print("dropped")
