// fs_ESBPCSDateTime: tests of dates and times. Its SameDate, SameTime, SameDateTime and IsPM are
// the ones scripts call; name tests compare whole names without case against the format settings.
var d: TDateTime;
begin
  d := EncodeDateTime(2024, 3, 5, 10, 0, 0, 0);
  Print(SameDate(d, EncodeDateTime(2024, 3, 5, 23, 0, 0, 0)));  // expect: True
  Print(SameDate(d, d + 1));                                     // expect: False
  Print(SameTime(0.25, -1.25));                                  // expect: True
  Print(SameTime(d, d + EncodeTime(0, 0, 0, 1)));                // expect: False
  Print(SameTime(d, d + 3));                                     // expect: True
  Print(SameDateTime(d, EncodeDate(2024, 3, 5) + EncodeTime(10, 0, 0, 0))); // expect: True
  Print(NotSameDate(d, d + 1));                                  // expect: True
  Print(NotSameTime(d, d + 1));                                  // expect: False
  Print(NotSameDateTime(d, d));                                  // expect: False
  // Months.
  Print(IsJanuary(EncodeDate(2024, 1, 31)));                     // expect: True
  Print(IsFebruary(EncodeDate(2024, 1, 31)));                    // expect: False
  Print(IsMarch(d));                                             // expect: True
  Print(IsApril(EncodeDate(2024, 4, 1)) and IsMay(EncodeDate(2024, 5, 1)) and IsJune(EncodeDate(2024, 6, 1))); // expect: True
  Print(IsJuly(EncodeDate(2024, 7, 1)) and IsAugust(EncodeDate(2024, 8, 1)) and IsSeptember(EncodeDate(2024, 9, 1))); // expect: True
  Print(IsOctober(EncodeDate(2024, 10, 1)) and IsNovember(EncodeDate(2024, 11, 1)) and IsDecember(EncodeDate(2024, 12, 31))); // expect: True
  // Halves of the day: noon belongs to the afternoon; noon and midnight are exact.
  Print(IsAM(EncodeTime(11, 59, 59, 999)));                      // expect: True
  Print(IsAM(EncodeTime(12, 0, 0, 0)));                          // expect: False
  Print(IsPM(EncodeTime(12, 0, 0, 0)));                          // expect: True
  Print(IsPM(EncodeDate(2024, 3, 5)));                           // expect: False
  Print(IsNoon(EncodeDate(2024, 3, 5) + 0.5));                   // expect: True
  Print(IsNoon(EncodeTime(12, 0, 0, 1)));                        // expect: False
  Print(IsMidnight(EncodeDate(2024, 3, 5)));                     // expect: True
  Print(IsMidnight(EncodeTime(23, 59, 59, 999)));                // expect: False
  // Weekdays: 10 March 2024 is a Sunday.
  Print(IsSunday(EncodeDate(2024, 3, 10)));                      // expect: True
  Print(IsMonday(EncodeDate(2024, 3, 11)) and IsTuesday(EncodeDate(2024, 3, 12)) and IsWednesday(EncodeDate(2024, 3, 13))); // expect: True
  Print(IsThursday(EncodeDate(2024, 3, 14)) and IsFriday(EncodeDate(2024, 3, 15)) and IsSaturday(EncodeDate(2024, 3, 16))); // expect: True
  Print(IsSaturday(EncodeDate(2024, 3, 10)));                    // expect: False
  Print(IsSaturday(0));                                          // expect: True
  Print(IsWeekend(EncodeDate(2024, 3, 9)));                      // expect: True
  Print(IsWeekend(EncodeDate(2024, 3, 8)));                      // expect: False
  Print(IsWeekday(EncodeDate(2024, 3, 8)));                      // expect: True
  Print(IsWeekday(EncodeDate(2024, 3, 10)));                     // expect: False
  // Whole names, without case.
  Print(IsValidShortMonth('jan'));                               // expect: True
  Print(IsValidShortMonth('Janu'));                              // expect: False
  Print(IsValidShortMonth('January'));                           // expect: False
  Print(IsValidLongMonth('SEPTEMBER'));                          // expect: True
  Print(IsValidLongMonth('Sept'));                               // expect: False
  Print(IsValidShortDOW('wed'));                                 // expect: True
  Print(IsValidLongDOW('Wednes'));                               // expect: False
  Print(IsValidLongDOW('saturday'));                             // expect: True
  Print(IsValidLongDOW(''));                                     // expect: False
  // First and last days.
  Print(IsFirstDayOfMonth(EncodeDate(2024, 3, 1) + 0.5));        // expect: True
  Print(IsFirstDayOfMonth(EncodeDate(2024, 3, 2)));              // expect: False
  Print(IsLastDayOfMonth(EncodeDate(2024, 2, 29)));              // expect: True
  Print(IsLastDayOfMonth(EncodeDate(2023, 2, 28)));              // expect: True
  Print(IsLastDayOfMonth(EncodeDate(2024, 2, 28)));              // expect: False
  Print(IsFirstDayOfYear(EncodeDate(2024, 1, 1)));               // expect: True
  Print(IsLastDayOfYear(EncodeDate(2024, 12, 31)));              // expect: True
  Print(IsLastDayOfYear(EncodeDate(2024, 12, 30)));              // expect: False
end.
