' Operators and the engine operators they map to, priorities and literals.
Print(2 + 3 * 4)              ' expect: 14
Print((2 + 3) * 4)            ' expect: 20
Print(10 - 4 - 3)             ' expect: 3
Print(-2 + 3)                 ' expect: 1
Print(7 \ 2)                  ' expect: 3
Print(7 mod 3)                ' expect: 1
Print(7 / 2)                  ' expect: 3.5
Print(6 Xor 3)                ' expect: 5
Print(1 = 1)                  ' expect: True
Print(1 <> 1)                 ' expect: False
Print(2 >= 3)                 ' expect: False
Print(2 <= 3)                 ' expect: True
Print((1 < 2) and (3 > 4))    ' expect: False
Print((1 < 2) OR (3 > 4))     ' expect: True
Print(Not (1 < 2))            ' expect: False
Print(0x1F + 1)               ' expect: 32
Print("a" & "b")              ' expect: ab
' With a string on the left "&" joins the text of any value; otherwise it adds.
s = "n=" : v = 5
Print(s & v)                  ' expect: n=5
Print(v & 2)                  ' expect: 7
Print("say ""hi""")           ' expect: say "hi"
Print(3 in [1, 3..5])         ' expect: True
Print(addressof Print)        ' expect: Print
