// The library's handler protocol as scripts see it (the Misc functions): defaults for
// unassigned arguments, the empty result of an unassigned required argument, low bits of
// Word arguments, the first character of Char arguments, result kinds.
var v, n: Variant;
    d: TDateTime;
    i: Int64;
    w: Word;
begin
  d := EncodeDate(2021, 1, 31);
  Print(IncMonth(d));                      // expect: 2/28/2021
  Print(IncMonth(d, v));                   // expect: 2/28/2021
  Print(VarType(IncMonth(v)));             // expect: 0
  Print(VarType(IncMonth(v, 1)));          // expect: 0
  Print(BoolToStr(True, v));               // expect: -1
  Print(VarType(QuotedStr(v)));            // expect: 0
  // A Char parameter takes the first character of a non-empty string, else it is missing.
  Print(AnsiQuotedStr('a', '*/'));         // expect: *a*
  Print(VarType(AnsiQuotedStr('a', '')));  // expect: 0
  n := 42;
  Print(VarType(AnsiQuotedStr('a', n)));   // expect: 0
  // A conversion error in an earlier argument wins over a later missing one.
  try
    n := 'zz';
    Print(IntToHex(n, v));
  except
    Print(ExceptionClassName);             // expect: EVariantTypeCastError
  end;
  // Word arguments keep their low 16 bits: month 65537 is month 1.
  Print(EncodeDate(2024, 65537, 1));       // expect: 1/1/2024
  Print(IsLeapYear(65536 + 1900));         // expect: False
  // Result kinds.
  Print(VarType(DayOfWeek(0)));            // expect: 18
  Print(VarType(CurrentYear));             // expect: 18
  Print(VarType(StrToInt64('1')));         // expect: 20
  Print(VarType(DiskFree(1)));             // expect: 20
  Print(VarType(Date));                    // expect: 7
  Print(VarType(StrToFloat('1')));         // expect: 5
  Print(VarType(Win32Check(True)));        // expect: 11
  Print(VarType(GetLocaleChar(0, 14, 'x'))); // expect: 256
  // Int64 takes and gives ordinary numbers.
  i := StrToInt64('5000000000') + 1;
  Print(i);                                // expect: 5000000001
  Print(IntToHex64(i * 2, 1));             // expect: 2540BE402
  w := DayOfWeek(1) + 1;
  Print(w);                                // expect: 2
  // Integer parameters go through the 32-bit conversion.
  try
    Print(IntToStr(5000000000));
  except
    Print(ExceptionClassName);             // expect: EVariantOverflowError
  end;
  Print(IntToStr64(5000000000));           // expect: 5000000000
end.
