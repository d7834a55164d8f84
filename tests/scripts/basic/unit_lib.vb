' A unit for imports.vb.
Function LibDouble(x)
  Return x * 2
End Function
libValue = 7
Print("unit loaded")
