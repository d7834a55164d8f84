// Bad input to the Date and time functions: invalid parts, years outside 1..9999, counts that
// leave the calendar. Each raises its documented message; none yields a date silently.
procedure Report(const what: string);
begin
  Print(what + ': ' + ExceptionClassName + ': ' + ExceptionMessage);
end;

var d: TDateTime;
begin
  d := EncodeDateTime(2024, 1, 31, 10, 0, 0, 0);
  try EncodeDateTime(2024, 13, 1, 0, 0, 0, 0); except Report('month 13'); end;
  // expect: month 13: EConvertError: Invalid argument to date encode
  try EncodeDateTime(2024, 1, 0, 0, 0, 0, 0); except Report('day 0'); end;
  // expect: day 0: EConvertError: Invalid argument to date encode
  try EncodeDateTime(2024, 1, 1, 24, 0, 0, 0); except Report('hour 24'); end;
  // expect: hour 24: EConvertError: Invalid argument to date encode
  try EncodeDateTime(10000, 1, 1, 0, 0, 0, 0); except Report('year 10000'); end;
  // expect: year 10000: EConvertError: Invalid argument to date encode
  try StartOfAYear(0); except Report('year 0'); end;
  // expect: year 0: EConvertError: Invalid argument to date encode
  try DaysInAMonth(2024, 13); except Report('DaysInAMonth'); end;
  // expect: DaysInAMonth: EConvertError: Invalid argument to date encode
  try EncodeDateWeek(2024, 54); except Report('week 54'); end;
  // expect: week 54: EConvertError: (2024, 54, 1) is not a valid DateWeek triplet
  try EncodeDateWeek(2021, 53, 1); except Report('week 53 of 2021'); end;
  // expect: week 53 of 2021: EConvertError: (2021, 53, 1) is not a valid DateWeek triplet
  try StartOfAWeek(9999, 52, 7); except Report('past 9999'); end;
  // expect: past 9999: EConvertError: (9999, 52, 7) is not a valid DateWeek triplet
  try EncodeDateDay(2023, 366); except Report('day 366'); end;
  // expect: day 366: EConvertError: (2023, 366) is not a valid DateDay pair
  try EncodeDateMonthWeek(2024, 1, 6, 1); except Report('week of month 6'); end;
  // expect: week of month 6: EConvertError: (2024, 1, 6, 1) is not a valid DateMonthWeek quad
  try EncodeDayOfWeekInMonth(2024, 2, 5, 5); except Report('fifth Friday'); end;
  // expect: fifth Friday: EConvertError: (2024, 2, 5, 5) is not a valid DayOfWeekInMonth quad
  try RecodeMonth(d, 2); except Report('31 February'); end;
  // expect: 31 February: EConvertError: '2024-02-31 10:00:00.000' is not a valid date and time
  try RecodeHour(d, 24); except Report('RecodeHour'); end;
  // expect: RecodeHour: EConvertError: '2024-01-31 24:00:00.000' is not a valid date and time
  try JulianDateToDateTime(0); except Report('Julian 0'); end;
  // expect: Julian 0: EConvertError: 0.00 Julian cannot be represented as a DateTime
  // Counts that leave the calendar, also those that overflow 64 bits.
  try IncDay(EndOfAYear(9999)); except Report('IncDay'); end;
  // expect: IncDay: EConvertError: '2958466.99999999' is not a valid date and time
  try IncMilliSecond(d, 9223372036854775807); except Report('IncMilliSecond'); end;
  // expect: IncMilliSecond: EConvertError: '106752036489.717' is not a valid date and time
  try IncHour(d, -9223372036854775807); except Report('IncHour'); end;
  // expect: IncHour: EConvertError: '-3.84307168202237E17' is not a valid date and time
  try IncYear(d, 2147483647); except Report('IncYear'); end;
  // expect: IncYear: EConvertError: Invalid argument to date encode
  try UnixToDateTime(253402300800); except Report('Unix'); end;
  // expect: Unix: EConvertError: '2958466' is not a valid date and time
  // Values that are no date: outside the calendar, infinite, not a number.
  try YearOf(3000000); except Report('YearOf'); end;
  // expect: YearOf: EConvertError: '3000000' is not a valid date and time
  try WeekOf(-700000); except Report('WeekOf'); end;
  // expect: WeekOf: EConvertError: '-700000' is not a valid date and time
  try DateTimeToUnix(1e308 * 10); except Report('infinite'); end;
  // expect: infinite: EConvertError: 'INF' is not a valid date and time
  Print(IsValidDate(2024, 2, 30));         // expect: False
  Print(IsValidDateMonthWeek(2024, 1, 6, 1)); // expect: False
end.
