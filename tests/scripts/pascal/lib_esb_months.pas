// fs_ESBPCSDateTime: months and quarters, lengths and positions, differences between dates and
// ages (-1 before the date of birth; 29 February birthdays fall on 28 February in other years).
function F(d: TDateTime): string;
begin
  Result := FormatDateTime('yyyy-mm-dd hh:nn', d);
end;

var d: TDateTime;
begin
  d := EncodeDateTime(2024, 2, 10, 8, 15, 0, 0);
  // The date-time forms keep the time of day; the number forms give midnight.
  Print(F(GetLastDayOfMonth(d)));                  // expect: 2024-02-29 08:15
  Print(F(GetFirstDayOfMonth(d)));                 // expect: 2024-02-01 08:15
  Print(F(GetLastDayOfMonth2(2, 2023)));           // expect: 2023-02-28 00:00
  Print(F(GetLastDayOfMonth3(12, 9999)));          // expect: 9999-12-31 00:00
  Print(F(GetFirstDayOfMonth2(3, 2024)));          // expect: 2024-03-01 00:00
  Print(F(GetFirstDayOfMonth3(1, 1)));             // expect: 0001-01-01 00:00
  // Sunday to Saturday weeks, keeping the time.
  Print(F(StartOfWeek(EncodeDateTime(2024, 3, 6, 10, 0, 0, 0)))); // expect: 2024-03-03 10:00
  Print(F(EndOfWeek(EncodeDateTime(2024, 3, 6, 10, 0, 0, 0))));   // expect: 2024-03-09 10:00
  Print(F(StartOfWeek(EncodeDate(2024, 3, 3))));   // expect: 2024-03-03 00:00
  Print(DatesInSameMonth(EncodeDate(2023, 3, 1), EncodeDate(2024, 3, 31)));     // expect: True
  Print(DatesInSameMonthYear(EncodeDate(2023, 3, 1), EncodeDate(2024, 3, 31))); // expect: False
  Print(DatesInSameMonthYear(EncodeDate(2024, 3, 1), EncodeDate(2024, 3, 31))); // expect: True
  Print(DatesInSameYear(EncodeDate(2024, 1, 1), EncodeDate(2024, 12, 31) + 0.99)); // expect: True
  // Lengths and positions.
  Print(DaysInMonth(EncodeDate(2024, 2, 3)));      // expect: 29
  Print(VarType(DaysInMonth(EncodeDate(2024, 2, 3)))); // expect: 17
  Print(DaysInMonth2(2, 1900));                    // expect: 28
  Print(DaysInMonth3(2, 2000));                    // expect: 29
  Print(DaysLeftInMonth(EncodeDate(2024, 2, 3)));  // expect: 26
  Print(DaysInYear(EncodeDate(2023, 6, 1)));       // expect: 365
  Print(DaysInYear2(2024));                        // expect: 366
  Print(DaysInYear3(1900));                        // expect: 365
  Print(DayOfYear(EncodeDate(2024, 12, 31)));      // expect: 366
  Print(OptDayOfYear(EncodeDate(2023, 3, 1)));     // expect: 60
  Print(DaysLeftInYear(EncodeDate(2024, 12, 31))); // expect: 0
  Print(OptDaysLeftInYear(EncodeDate(2024, 1, 1))); // expect: 365
  Print(VarType(OptDayOfYear(d)));                 // expect: 3
  Print(WhichSemester(EncodeDate(2024, 6, 30)));   // expect: 1
  Print(WhichSemester(EncodeDate(2024, 7, 1)));    // expect: 2
  Print(WhichQuarter(EncodeDate(2024, 4, 1)));     // expect: 2
  Print(WhichQuarter(EncodeDate(2024, 12, 31)));   // expect: 4
  Print(F(GetFirstDayOfQuarter(EncodeDateTime(2024, 5, 17, 10, 0, 0, 0)))); // expect: 2024-04-01 00:00
  Print(F(GetLastDayOfQuarter(d)));                // expect: 2024-03-31 00:00
  Print(F(GetFirstDayofQuarter2(4, 2024)));        // expect: 2024-10-01 00:00
  Print(F(GetFirstDayofQuarter3(1, 2024)));        // expect: 2024-01-01 00:00
  Print(F(GetLastDayofQuarter2(1, 2023)));         // expect: 2023-03-31 00:00
  Print(F(GetLastDayofQuarter3(2, 2024)));         // expect: 2024-06-30 00:00
  // Differences: whole days of the dates, weeks of them, calendar weeks from Sunday.
  Print(DaysApart(EncodeDate(2024, 1, 1) + 0.95, EncodeDate(2024, 1, 2) + 0.05)); // expect: 1
  Print(DaysApart(EncodeDate(2024, 1, 2), EncodeDate(2024, 1, 1)));  // expect: -1
  Print(WeeksApart(EncodeDate(2024, 1, 1), EncodeDate(2024, 1, 14))); // expect: 1
  Print(WeeksApart(EncodeDate(2024, 1, 14), EncodeDate(2024, 1, 1))); // expect: -1
  Print(ExactWeeksApart(EncodeDate(2024, 1, 1), EncodeDate(2024, 1, 4))); // expect: 0.428571428571429
  Print(CalendarWeeksApart(EncodeDate(2024, 3, 9), EncodeDate(2024, 3, 10))); // expect: 1
  Print(WeeksApart(EncodeDate(2024, 3, 9), EncodeDate(2024, 3, 10)));         // expect: 0
  Print(CalendarWeeksApart(EncodeDate(2024, 3, 10), EncodeDate(2024, 3, 16))); // expect: 0
  Print(CalendarMonthsApart(EncodeDate(2024, 1, 31), EncodeDate(2024, 2, 1))); // expect: 1
  Print(CalendarMonthsApart(EncodeDate(2024, 3, 15), EncodeDate(2023, 12, 1))); // expect: -3
  Print(CalendarYearsApart(EncodeDate(2023, 12, 31), EncodeDate(2024, 1, 1)));  // expect: 1
  // Ages.
  Print(AgeAtDate(EncodeDate(1990, 5, 15), EncodeDate(2024, 5, 14)));  // expect: 33
  Print(AgeAtDate(EncodeDate(1990, 5, 15), EncodeDate(2024, 5, 15)));  // expect: 34
  Print(AgeAtDate(EncodeDate(2024, 5, 15), EncodeDate(2024, 5, 14)));  // expect: -1
  Print(AgeAtDate(EncodeDate(2024, 5, 15) + 0.9, EncodeDate(2024, 5, 15))); // expect: 0
  Print(AgeAtDate(EncodeDate(2000, 2, 29), EncodeDate(2023, 2, 28)));  // expect: 23
  Print(AgeAtDate(EncodeDate(2000, 2, 29), EncodeDate(2023, 2, 27)));  // expect: 22
  Print(AgeAtDateInMonths(EncodeDate(2024, 1, 31), EncodeDate(2024, 2, 29))); // expect: 1
  Print(AgeAtDateInMonths(EncodeDate(2024, 1, 31), EncodeDate(2024, 2, 28))); // expect: 0
  Print(AgeAtDateInMonths(EncodeDate(2023, 5, 15), EncodeDate(2024, 5, 14))); // expect: 11
  Print(AgeAtDateInMonths(EncodeDate(2024, 1, 31), EncodeDate(2024, 1, 30))); // expect: -1
  Print(AgeAtDateInWeeks(EncodeDate(2024, 1, 1), EncodeDate(2024, 1, 14)));   // expect: 1
  Print(AgeAtDateInWeeks(EncodeDate(2024, 1, 1), EncodeDate(2023, 12, 31)));  // expect: -1
  Print(F(LastBirthday(EncodeDate(2024, 3, 10), EncodeDate(1990, 5, 15)))); // expect: 2023-05-15 00:00
  Print(F(LastBirthday(EncodeDate(2024, 5, 15), EncodeDate(1990, 5, 15)))); // expect: 2024-05-15 00:00
  Print(F(LastBirthday(EncodeDate(2023, 2, 28), EncodeDate(2000, 2, 29)))); // expect: 2023-02-28 00:00
  Print(F(LastBirthday(EncodeDate(2024, 2, 29), EncodeDate(2000, 2, 29)))); // expect: 2024-02-29 00:00
  Print(F(LastBirthday(EncodeDate(1989, 1, 1), EncodeDate(1990, 5, 15))));  // expect: 1990-05-15 00:00
  // Years, months and days apart: the later minus the earlier, borrowing the earlier month's days.
  Print(YMDApartStr(EncodeDate(2021, 1, 31), EncodeDate(2024, 3, 1), 'y', 'm', 'd')); // expect: 3 y 1 m 1 d
  Print(YMDApartStr2(EncodeDate(2024, 3, 15), EncodeDate(2023, 1, 10))); // expect: 1 years 2 months 5 days
  Print(YMDApartStr2(EncodeDate(2024, 1, 31), EncodeDate(2024, 3, 1)));  // expect: 0 years 1 months 1 days
  Print(YMDApartStr2(EncodeDate(2023, 12, 31), EncodeDate(2024, 1, 1))); // expect: 0 years 0 months 1 days
  Print(YMDApartStr2(d, d));                       // expect: 0 years 0 months 0 days
end.
