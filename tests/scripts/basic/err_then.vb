' IF needs THEN.
' expect error: 3:6: 'THEN' expected
If x Print(1)
