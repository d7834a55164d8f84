// Date and time functions (fs_DateUtils) on the calendar's edges: ISO weeks and week-years,
// leap years, the ends of periods at 23:59:59.999, spans and the truncated ...Between
// functions, Unix and Julian dates, and the handler protocol.
var v: Variant;
    d, e: TDateTime;
begin
  // ISO 8601 weeks: 2020 and 2015 have 53, the 1 January 2021 is in week 53 of 2020.
  Print(WeeksInAYear(2020));               // expect: 53
  Print(WeeksInAYear(2021));               // expect: 52
  Print(WeeksInAYear(2015));               // expect: 53
  Print(WeekOf(EncodeDate(2021, 1, 1)));   // expect: 53
  Print(WeekOf(EncodeDate(2008, 12, 29))); // expect: 1
  Print(WeeksInYear(EncodeDate(2021, 1, 1))); // expect: 52
  Print(FormatDateTime('yyyy-mm-dd', StartOfTheWeek(EncodeDate(2021, 1, 1)))); // expect: 2020-12-28
  Print(FormatDateTime('yyyy-mm-dd', EncodeDateWeek(2020, 53, 7))); // expect: 2021-01-03
  Print(FormatDateTime('yyyy-mm-dd', EncodeDateWeek(2009, 1))); // expect: 2008-12-29
  Print(DayOfTheWeek(EncodeDate(2023, 1, 1))); // expect: 7
  Print(WeekOfTheMonth(EncodeDate(2021, 1, 1))); // expect: 5
  // Ends of periods end at 23:59:59.999, also before 1899-12-30 and on the calendar's last day.
  Print(FormatDateTime('yyyy-mm-dd hh:nn:ss.zzz', EndOfTheDay(45000.3)));  // expect: 2023-03-15 23:59:59.999
  Print(FormatDateTime('yyyy-mm-dd hh:nn:ss.zzz', EndOfTheDay(-1.25)));    // expect: 1899-12-29 23:59:59.999
  Print(FormatDateTime('yyyy-mm-dd hh:nn:ss.zzz', EndOfTheMonth(EncodeDate(2024, 2, 10)))); // expect: 2024-02-29 23:59:59.999
  Print(FormatDateTime('yyyy-mm-dd hh:nn:ss.zzz', EndOfAYear(9999)));      // expect: 9999-12-31 23:59:59.999
  Print(FormatDateTime('yyyy-mm-dd hh:nn:ss.zzz', EndOfAWeek(2020, 53)));  // expect: 2021-01-03 23:59:59.999
  Print(FormatDateTime('yyyy-mm-dd hh:nn:ss.zzz', EndOfADay2(2024, 60)));  // expect: 2024-02-29 23:59:59.999
  Print(DayOf(EndOfTheDay(EncodeDate(2024, 2, 29)))); // expect: 29
  Print(MilliSecondOf(EndOfTheYear(EncodeDate(2000, 6, 1)))); // expect: 999
  // Spans: years of 365.25 days, months of 30.4375; ...Between truncates.
  Print(YearsBetween(EncodeDate(2000, 1, 1), EncodeDate(2001, 1, 1))); // expect: 1
  Print(YearsBetween(EncodeDate(2001, 1, 1), EncodeDate(2002, 1, 1))); // expect: 0
  Print(MonthsBetween(EncodeDate(2021, 1, 1), EncodeDate(2021, 1, 31))); // expect: 0
  Print(HoursBetween(EncodeDateTime(2024, 3, 1, 1, 0, 0, 0), EncodeDate(2024, 3, 1))); // expect: 1
  Print(MinuteSpan(EncodeDateTime(2024, 3, 1, 1, 0, 0, 0), EncodeDate(2024, 3, 1))); // expect: 60
  Print(WithinPastHours(EncodeDateTime(2024, 3, 1, 1, 0, 0, 0), EncodeDate(2024, 3, 1), 0)); // expect: False
  // Before 1899-12-30 the fraction is the time of day: -1.25 is 1899-12-29 06:00.
  Print(HoursBetween(0.25, -1.25));        // expect: 24
  Print(SameTime(0.25, -1.25));            // expect: True
  Print(FormatDateTime('yyyy-mm-dd hh:nn', IncHour(-1.25, 19))); // expect: 1899-12-30 01:00
  Print(FormatDateTime('yyyy-mm-dd hh:nn', IncDay(-1.25, 2)));   // expect: 1899-12-31 06:00
  Print(HourOfTheYear(-1.25));             // expect: 8694
  // Increments: months clamp the day, the time of day stays.
  Print(FormatDateTime('yyyy-mm-dd hh:nn', IncYear(EncodeDateTime(2024, 2, 29, 8, 30, 0, 0)))); // expect: 2025-02-28 08:30
  Print(FormatDateTime('yyyy-mm-dd', IncWeek(EncodeDate(2020, 12, 28), 1))); // expect: 2021-01-04
  // Unix and Julian dates.
  Print(DateTimeToUnix(EncodeDate(1970, 1, 1))); // expect: 0
  Print(DateTimeToUnix(EncodeDateTime(1970, 1, 1, 0, 0, 1, 500))); // expect: 2
  Print(FormatDateTime('yyyy-mm-dd hh:nn:ss', UnixToDateTime(-62135596800))); // expect: 0001-01-01 00:00:00
  Print(DateTimeToJulianDate(EncodeDate(2000, 1, 1))); // expect: 2451544.5
  Print(DateTimeToJulianDate(-1.25));      // expect: 2415017.75
  Print(DateTimeToModifiedJulianDate(EncodeDate(1858, 11, 17))); // expect: 0
  Print(FormatDateTime('yyyy-mm-dd hh:nn', JulianDateToDateTime(2415018.25))); // expect: 1899-12-29 18:00
  // Weekdays in months.
  Print(NthDayOfWeek(EncodeDate(2024, 2, 29))); // expect: 5
  Print(FormatDateTime('yyyy-mm-dd', EncodeDayOfWeekInMonth(2024, 2, 5, 4))); // expect: 2024-02-29
  Print(FormatDateTime('yyyy-mm-dd', EncodeDateMonthWeek(2021, 1, 1, 1))); // expect: 2021-01-04
  // Recoding keeps the other parts; 65535 keeps a part in RecodeDateTime.
  d := EncodeDateTime(2024, 2, 29, 13, 45, 30, 250);
  Print(FormatDateTime('yyyy-mm-dd hh:nn:ss.zzz', RecodeYear(d, 2028))); // expect: 2028-02-29 13:45:30.250
  Print(FormatDateTime('yyyy-mm-dd hh:nn:ss.zzz', RecodeDateTime(d, 65535, 3, 65535, 65535, 0, 65535, 65535))); // expect: 2024-03-29 13:00:30.250
  Print(FormatDateTime('hh:nn:ss.zzz', RecodeTime(-1.25, 23, 59, 59, 999))); // expect: 23:59:59.999
  Print(IsValidTime(24, 0, 0, 0));         // expect: True
  Print(IsValidTime(24, 0, 0, 1));         // expect: False
  Print(IsValidDateWeek(2021, 53, 1));     // expect: False
  Print(IsValidDateDay(2024, 366));        // expect: True
  // The current day.
  Print(Today = Trunc(Now));               // expect: True
  Print(Tomorrow - Yesterday);             // expect: 2
  Print(IsToday(Now));                     // expect: True
  // Protocol: an unassigned required argument gives Empty; an unassigned count its default.
  Print(VarType(DateOf(v)));               // expect: 0
  e := EncodeDate(2024, 2, 28);
  Print(FormatDateTime('yyyy-mm-dd', IncDay(e)));    // expect: 2024-02-29
  Print(FormatDateTime('yyyy-mm-dd', IncDay(e, v))); // expect: 2024-02-29
  Print(FormatDateTime('hh:nn', IncHour(e)));        // expect: 01:00
  // Result kinds: Word 18, LongWord 19, Int64 20, Date 7, Double 5.
  Print(VarType(YearOf(e)));               // expect: 18
  Print(VarType(MilliSecondOfTheDay(e)));  // expect: 19
  Print(VarType(MilliSecondOfTheYear(e))); // expect: 20
  Print(VarType(StartOfTheDay(e)));        // expect: 7
  Print(VarType(DaySpan(e, e)));           // expect: 5
  Print(MilliSecondsBetween(EncodeDateTime(9999, 12, 31, 23, 59, 59, 999), EncodeDate(1, 1, 1))); // expect: 315537897599999
end.
