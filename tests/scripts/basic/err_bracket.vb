' Dimensions are closed by a bracket.
' expect error: 3:8: ']' expected
Dim a[3
