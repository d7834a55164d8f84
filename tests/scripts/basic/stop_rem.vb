' REM in capitals is a reserved word, not a comment: that line cannot begin a statement, so
' parsing stops there silently; rem in lower case starts a comment, even in "remark".
Print("kept")     ' expect: kept
remark: this line is a comment
REM this one ends the program
Print("dropped")
