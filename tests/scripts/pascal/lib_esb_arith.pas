// fs_ESBPCSDateTime: calendar arithmetic. Months clamp the day to the target month's length and
// keep the time; fractions of months count 30 days, of Yrs 365.25 and of Years 365;
// AdjustDateYear turns 29 February into 1 March and drops the time; minutes and spans apart.
function F(d: TDateTime): string;
begin
  Result := FormatDateTime('yyyy-mm-dd hh:nn:ss.zzz', d);
end;

var d: TDateTime;
begin
  // Calendar months: the day is limited to the target month.
  Print(F(AddCalendarMonths(EncodeDate(2021, 1, 31), 1)));  // expect: 2021-02-28 00:00:00.000
  Print(F(AddCalendarMonths(EncodeDate(2024, 1, 31), 1)));  // expect: 2024-02-29 00:00:00.000
  Print(F(AddCalendarMonths(EncodeDate(2024, 5, 31), 1)));  // expect: 2024-06-30 00:00:00.000
  Print(F(AddCalendarMonths(EncodeDate(2024, 3, 31), -1))); // expect: 2024-02-29 00:00:00.000
  Print(F(AddCalendarMonths(EncodeDate(2024, 1, 15), 25))); // expect: 2026-02-15 00:00:00.000
  d := EncodeDateTime(2021, 1, 31, 10, 30, 15, 250);
  Print(F(AddCalendarMonths(d, 1)));                        // expect: 2021-02-28 10:30:15.250
  // AddMonths: the whole part as calendar months, the fraction as 30 days per month.
  Print(F(AddMonths(EncodeDate(2021, 1, 31), 1.5)));        // expect: 2021-03-15 00:00:00.000
  Print(F(AddMonths(d, 1)));                                // expect: 2021-02-28 10:30:15.250
  Print(F(AddMonths(EncodeDate(2021, 3, 15), -1.5)));       // expect: 2021-01-31 00:00:00.000
  Print(F(AddMonths(EncodeDate(2021, 3, 1), 0.1)));         // expect: 2021-03-04 00:00:00.000
  Print(F(AddQuarters(EncodeDate(2023, 11, 30), 1)));       // expect: 2024-02-29 00:00:00.000
  Print(F(AddSemesters(EncodeDate(2023, 8, 31), 1)));       // expect: 2024-02-29 00:00:00.000
  Print(F(AddQuarters(EncodeDate(2024, 1, 1), 0.5)));       // expect: 2024-02-16 00:00:00.000
  // Years: 29 February becomes 28 February outside leap years.
  Print(F(AddCalendarYears(EncodeDateTime(2024, 2, 29, 8, 0, 0, 0), 1))); // expect: 2025-02-28 08:00:00.000
  Print(F(AddCalendarYears(EncodeDate(2024, 2, 29), 4)));   // expect: 2028-02-29 00:00:00.000
  Print(F(AddYrs(EncodeDate(2024, 1, 1), 1.5)));            // expect: 2025-07-02 15:00:00.000
  Print(F(AddYears(EncodeDate(2024, 1, 1), 1.5)));          // expect: 2025-07-02 12:00:00.000
  Print(F(AddYrs(EncodeDate(2024, 2, 29), -1)));            // expect: 2023-02-28 00:00:00.000
  // AdjustDateYear: 29 February becomes 1 March; the time of day is dropped, even in the same year.
  Print(F(AdjustDateYear(EncodeDateTime(2024, 2, 29, 13, 0, 0, 0), 2023))); // expect: 2023-03-01 00:00:00.000
  Print(F(AdjustDateYear(EncodeDate(2024, 2, 29), 2028)));  // expect: 2028-02-29 00:00:00.000
  Print(F(AdjustDateYear2(d, 2021)));                       // expect: 2021-01-31 00:00:00.000
  Print(F(AdjustDateYear2(EncodeDate(2023, 7, 4), 1776)));  // expect: 1776-07-04 00:00:00.000
  // Units of time, exact to the millisecond.
  Print(F(AddSecs(d, 1.5)));                                // expect: 2021-01-31 10:30:16.750
  Print(F(AddMins(d, 90)));                                 // expect: 2021-01-31 12:00:15.250
  Print(F(AddHrs(EncodeDateTime(2024, 2, 28, 23, 0, 0, 0), 2))); // expect: 2024-02-29 01:00:00.000
  Print(F(AddDays(EncodeDate(2024, 2, 28), 0.5)));          // expect: 2024-02-28 12:00:00.000
  Print(F(AddDays(EncodeDate(2024, 2, 28), 1 / 3)));        // expect: 2024-02-28 08:00:00.000
  Print(F(AddWeeks(EncodeDate(2024, 2, 26), 1)));           // expect: 2024-03-04 00:00:00.000
  Print(F(AddFortnights(EncodeDate(2024, 12, 25), 1)));     // expect: 2025-01-08 00:00:00.000
  Print(F(AddDays(-1.25, 1)));                              // expect: 1899-12-30 06:00:00.000
  // The Subtract forms add the negated amount.
  Print(F(SubtractSecs(d, 15.25)));                         // expect: 2021-01-31 10:30:00.000
  Print(F(SubtractMins(d, 30)));                            // expect: 2021-01-31 10:00:15.250
  Print(F(SubtractHrs(EncodeDate(2024, 3, 1), 1)));         // expect: 2024-02-29 23:00:00.000
  Print(F(SubtractDays(EncodeDate(2024, 3, 1), 1.25)));     // expect: 2024-02-28 18:00:00.000
  Print(F(SubtractWeeks(EncodeDate(2024, 3, 4), 1)));       // expect: 2024-02-26 00:00:00.000
  Print(F(SubtractFortnights(EncodeDate(2025, 1, 8), 1)));  // expect: 2024-12-25 00:00:00.000
  Print(F(SubtractMonths(EncodeDate(2021, 3, 15), 1.5)));   // expect: 2021-01-31 00:00:00.000
  Print(F(SubtractCalendarMonths(EncodeDate(2024, 3, 31), 1))); // expect: 2024-02-29 00:00:00.000
  Print(F(SubtractYears(EncodeDateTime(2025, 7, 2, 12, 0, 0, 0), 1.5))); // expect: 2024-01-02 00:00:00.000
  Print(F(SubtractCalendarYears(EncodeDate(2024, 2, 29), 1))); // expect: 2023-02-28 00:00:00.000
  Print(F(SubtractQuarters(EncodeDate(2024, 5, 31), 1)));   // expect: 2024-02-29 00:00:00.000
  Print(F(SubtractSemesters(EncodeDate(2024, 8, 31), 1)));  // expect: 2024-02-29 00:00:00.000
  Print(F(SubtractYrs(EncodeDate(2025, 2, 28), 1)));        // expect: 2024-02-28 00:00:00.000
  // MinutesApart: clock times only (seconds ignored), past midnight when the second is earlier.
  Print(MinutesApart(EncodeTime(23, 50, 0, 0), EncodeTime(0, 10, 0, 0))); // expect: 20
  Print(MinutesApart(EncodeTime(0, 10, 0, 0), EncodeTime(23, 50, 0, 0))); // expect: 1420
  Print(MinutesApart(EncodeTime(10, 0, 59, 0), EncodeTime(10, 1, 0, 0)));  // expect: 1
  Print(MinutesApart(EncodeDate(2024, 1, 1) + 0.5, EncodeDate(2020, 1, 1) + 0.5)); // expect: 0
  // TimeApartIn...: DT2 - DT1 with its sign.
  Print(TimeApartInDays(EncodeDate(2024, 1, 2), EncodeDate(2024, 1, 1) + 0.5)); // expect: -0.5
  Print(TimeApartInHrs(EncodeDate(2024, 1, 2), EncodeDate(2024, 1, 1) + 0.5));  // expect: -12
  Print(TimeApartInMins(EncodeDate(2024, 1, 1), EncodeDateTime(2024, 1, 1, 1, 0, 0, 0))); // expect: 60
  Print(TimeApartInSecs(EncodeDate(2024, 1, 1), EncodeDateTime(2024, 1, 1, 0, 0, 1, 500))); // expect: 1.5
  Print(TimeApartInWeeks(EncodeDate(2024, 1, 1), EncodeDate(2024, 1, 15)));      // expect: 2
  Print(TimeApartInFortnights(EncodeDate(2024, 1, 15), EncodeDate(2024, 1, 1))); // expect: -1
  Print(TimeApartInDays(d, d));                             // expect: 0
  // TimeApartStr: the span in either order; 59.999 seconds carry into the minute.
  Print(TimeApartStr(EncodeDate(2024, 1, 1), EncodeDateTime(2024, 1, 2, 3, 4, 5, 0))); // expect: 1 days 3 hours 4 mins 5 secs
  Print(TimeApartStr(EncodeDateTime(2024, 1, 2, 3, 4, 5, 0), EncodeDate(2024, 1, 1))); // expect: 1 days 3 hours 4 mins 5 secs
  Print(TimeApartStr(0, EncodeTime(0, 0, 59, 999)));       // expect: 0 days 0 hours 1 mins 0 secs
  Print(TimeApartStr(0, EncodeTime(0, 0, 59, 400)));       // expect: 0 days 0 hours 0 mins 59 secs
  Print(TimeApartStr(EncodeDate(1, 1, 1), EncodeDate(9999, 12, 31))); // expect: 3652058 days 0 hours 0 mins 0 secs
  // MS2TimeStr: unpadded hours.
  Print(MS2TimeStr(3723004));                               // expect: 1:02:03.004
  Print(MS2TimeStr(0));                                     // expect: 0:00:00.000
  Print(MS2TimeStr(360000000));                             // expect: 100:00:00.000
end.
