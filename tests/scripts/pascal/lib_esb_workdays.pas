// fs_ESBPCSDateTime: working days (Saturday and Sunday off; Good Friday, Easter Saturday, Easter
// Sunday, Easter Monday and Christmas Day are holidays) and weekday counts. Counts over the whole
// calendar answer at once; counts that leave it raise.
function F(d: TDateTime): string;
begin
  Result := FormatDateTime('yyyy-mm-dd hh:nn', d);
end;

begin
  Print(IsWorkingDay(EncodeDate(2023, 12, 25)));   // expect: False
  Print(IsWorkingDay(EncodeDate(2024, 4, 1)));     // expect: False
  Print(IsWorkingDay(EncodeDate(2024, 3, 29)));    // expect: False
  Print(IsWorkingDay(EncodeDate(2024, 3, 28)));    // expect: True
  Print(IsWorkingDay(EncodeDate(2024, 4, 2)));     // expect: True
  Print(IsWorkingDay(EncodeDate(2024, 3, 9)));     // expect: False
  Print(IsWorkingDay(EncodeDate(2024, 1, 1)));     // expect: True
  // From Monday 25 March to Friday 5 April 2024: ten weekdays less Good Friday and Easter Monday.
  Print(CountWorkingDays(EncodeDate(2024, 3, 25), EncodeDate(2024, 4, 5)));  // expect: 8
  Print(CountWorkingDays(EncodeDate(2024, 4, 5), EncodeDate(2024, 3, 25)));  // expect: 0
  Print(CountWorkingDays(EncodeDate(2024, 3, 28) + 0.9, EncodeDate(2024, 3, 28))); // expect: 1
  // 2024: 262 weekdays less Good Friday, Easter Monday and Christmas (a Wednesday).
  Print(CountWorkingDays(EncodeDate(2024, 1, 1), EncodeDate(2024, 12, 31))); // expect: 259
  Print(CountWorkingDays(EncodeDate(1, 1, 1), EncodeDate(9999, 12, 31)));    // expect: 2581468
  // Stepping over the Easter weekend and Christmas; the time of day stays.
  Print(F(NextWorkingDay(EncodeDateTime(2024, 3, 28, 9, 0, 0, 0))));  // expect: 2024-04-02 09:00
  Print(F(PrevWorkingDay(EncodeDate(2024, 4, 2))));                   // expect: 2024-03-28 00:00
  Print(F(NextWorkingDay(EncodeDate(2023, 12, 22))));                 // expect: 2023-12-26 00:00
  Print(F(NextWorkingDay(EncodeDate(2024, 3, 4))));                   // expect: 2024-03-05 00:00
  Print(F(AddWorkingDays(EncodeDate(2024, 3, 28), 1)));               // expect: 2024-04-02 00:00
  Print(F(AddWorkingDays(EncodeDate(2024, 3, 30), 0)));               // expect: 2024-03-30 00:00
  Print(F(AddWorkingDays(EncodeDateTime(2024, 4, 2, 17, 30, 0, 0), -1))); // expect: 2024-03-28 17:30
  Print(F(AddWorkingDays(EncodeDate(2024, 1, 1), 259)));              // expect: 2025-01-01 00:00
  Print(F(AddWorkingDays(EncodeDate(2024, 12, 31), -258)));           // expect: 2024-01-01 00:00
  Print(F(AddWorkingDays(EncodeDate(2024, 1, 1), 2000000)));          // expect: 9770-10-03 00:00
  try
    AddWorkingDays(EncodeDate(2024, 1, 1), 2147483647);
  except
    Print(ExceptionClassName + ': ' + ExceptionMessage);  // expect: EConvertError: Invalid argument to date encode
  end;
  // Weekday counts (DOW numbers, 1 = Sunday).
  Print(DOWsInMonth(6, 3, 2024));                  // expect: 5
  Print(DOWsInMonth(1, 2, 2023));                  // expect: 4
  Print(DOWsInMonth(5, 2, 2024));                  // expect: 5
  Print(WeekendDaysInMonth(3, 2024));              // expect: 10
  Print(WeekDaysInMonth(3, 2024));                 // expect: 21
  Print(WeekDaysInMonth(2, 2024));                 // expect: 21
  Print(WeekendDaysInMonth(2, 2021));              // expect: 8
  Print(DOWsInRange(2, EncodeDate(2024, 3, 31), EncodeDate(2024, 3, 1))); // expect: 4
  Print(DOWsInRange(2, EncodeDate(2024, 3, 4), EncodeDate(2024, 3, 4)));  // expect: 1
  Print(DOWsInRange(3, EncodeDate(2024, 3, 4), EncodeDate(2024, 3, 4)));  // expect: 0
  Print(DOWsInRange(1, EncodeDate(9999, 12, 31), EncodeDate(1, 1, 1)));   // expect: 521722
  Print(DOWsInRange(2, EncodeDate(1, 1, 1), EncodeDate(9999, 12, 31)));   // expect: 521723
end.
