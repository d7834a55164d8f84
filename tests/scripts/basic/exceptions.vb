' TRY with CATCH and FINALLY; the handler sees the error's class and message.
Try
  RaiseException("boom")
Catch
  Print(ExceptionClassName)   ' expect: Exception
  Print(ExceptionMessage)     ' expect: boom
End Try
z = 0
Try
  i = 1 \ z
Catch
  Print(ExceptionMessage)     ' expect: Division by zero
End Try
Try
  Try
    RaiseException("inner")
  Finally
    Print("cleanup")          ' expect: cleanup
  End Try
Catch
  Print(ExceptionMessage)     ' expect: inner
End Try
For i = 0 To 2
  Try
    break
  Finally
    Print("finally on break") ' expect: finally on break
  End Try
Next
Print(i)                      ' expect: 0
RaiseException("uncaught")
' expect runtime error: uncaught
