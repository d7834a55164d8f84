// Names the system functions also register reach the Misc definitions.
begin
  Print(BoolToStr(True, True));            // expect: True
  Print(UpperCase('ab' + #$C3#$A9));       // expect: ABé
  Print(LowerCase('AB' + #$C3#$89));       // expect: abÉ
  Print(CompareText('a', 'C'));            // expect: -2
  Print(StrToInt('0x1F'));                 // expect: 31
  Print(StrToInt64('x20'));                // expect: 32
  Print(ExtractFilePath('c:name'));        // expect:
  Print(ExtractFilePath('/usr/bin/ls'));   // expect: /usr/bin/
  Print(VarType(DayOfWeek(2)));            // expect: 18
  Print(StrToBool('1.5'));                 // expect: True
  Print(Trim(#0' x '#31));                 // expect: x
  Print(IsLeapYear(2000));                 // expect: True
  Print(FloatToStr(0.5));                  // expect: 0.5
end.
