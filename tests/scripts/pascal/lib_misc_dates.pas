// Misc functions: dates and times, their text forms and errors.
var d: TDateTime;
begin
  d := EncodeDate(2024, 3, 5) + EncodeTime(13, 5, 9, 250);
  Print(DayOfWeek(0));                     // expect: 7
  Print(DayOfWeek(d));                     // expect: 3
  Print(DateToStr(d));                     // expect: 3/5/2024
  Print(TimeToStr(d));                     // expect: 1:05:09 PM
  Print(DateTimeToStr(d));                 // expect: 3/5/2024 1:05:09 PM
  Print(DateTimeToStr(EncodeDate(2024, 3, 5))); // expect: 3/5/2024
  Print(FormatDateTime('yyyy-mm-dd hh:nn:ss.zzz', d)); // expect: 2024-03-05 13:05:09.250
  Print(IncMonth(EncodeDate(2024, 1, 31)));   // expect: 2/29/2024
  Print(IncMonth(EncodeDate(2024, 3, 31), -1)); // expect: 2/29/2024
  Print(FormatDateTime('yyyy-mm-dd hh:nn', IncMonth(d, -3))); // expect: 2023-12-05 13:05
  Print(IsLeapYear(1900));                 // expect: False
  Print(IsLeapYear(2000));                 // expect: True
  Print(StrToDate('3/5/2024') = EncodeDate(2024, 3, 5)); // expect: True
  Print(StrToTime('13:05:09') = EncodeTime(13, 5, 9, 0)); // expect: True
  Print(StrToDateDef('nope', 1));          // expect: 12/31/1899
  Print(StrToTimeDef('99:99', 0.5));       // expect: 12:00:00 PM
  Print(StrToDateTimeDef('', 2));          // expect: 1/1/1900
  Print(Date = Trunc(Now));                // expect: True
  Print((Time >= 0) and (Time < 1) and (GetTime < 1)); // expect: True
  Print(CurrentYear >= 2024);              // expect: True
  Print(FloatToDateTime(45000.5) = 45000.5); // expect: True
  Print(DateTimeToFileDate(EncodeDate(2024, 3, 5) + EncodeTime(13, 5, 9, 0))); // expect: 1483040932
  Print(FormatDateTime('yyyy-mm-dd hh:nn:ss', FileDateToDateTime(1483040932))); // expect: 2024-03-05 13:05:08
  Print(DateTimeToFileDate(EncodeDate(1979, 12, 31))); // expect: 0
  try
    EncodeDate(2023, 2, 29);
  except
    Print(ExceptionMessage);               // expect: Invalid argument to date encode
  end;
  try
    EncodeTime(24, 0, 0, 0);
  except
    Print(ExceptionMessage);               // expect: Invalid argument to time encode
  end;
  try
    FloatToDateTime(1e20);
  except
    Print(ExceptionMessage);               // expect: '1E20' is not a valid date and time
  end;
  try
    IncMonth(EncodeDate(9999, 12, 1), 1);
  except
    Print(ExceptionMessage);               // expect: Invalid argument to date encode
  end;
  try
    StrToDate('31/31/2024');
  except
    Print(ExceptionMessage);               // expect: '31/31/2024' is not a valid date
  end;
  try
    StrToDateTime('x');
  except
    Print(ExceptionMessage);               // expect: 'x' is not a valid date and time
  end;
  try
    FileDateToDateTime(0);
  except
    Print(ExceptionClassName);             // expect: EConvertError
  end;
end.
