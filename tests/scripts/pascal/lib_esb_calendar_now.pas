// The This... and ...Now forms of the calendar functions on a fixed clock: Thursday 29 February
// 2024 at noon (a leap day, the last of its month, the 60th of the year).
// now: 2024-02-29 12:00:00.000
begin
  Print(DaysInThisMonth);                      // expect: 29
  Print(DaysLeftInThisMonth);                  // expect: 0
  Print(ThisDayOfYear);                        // expect: 60
  Print(OptThisDayOfYear);                     // expect: 60
  Print(DaysLeftInThisYear);                   // expect: 306
  Print(OptDaysLeftInThisYear);                // expect: 306
  Print(ThisWeekNo);                           // expect: 9
  Print(ThisISODOW);                           // expect: 4
  Print(GetDateTimeStamp);                     // expect: 20240229-120000000
  // Ages on a leap day: a 29 February birthday is reached.
  Print(AgeNow(EncodeDate(2000, 2, 29)));      // expect: 24
  Print(AgeNow(EncodeDate(2000, 3, 1)));       // expect: 23
  Print(AgeNow(EncodeDate(2024, 3, 1)));       // expect: -1
  Print(AgeNowInMonths(EncodeDate(2023, 12, 31))); // expect: 2
  Print(AgeNowInWeeks(EncodeDate(2024, 2, 1))); // expect: 4
  Print(IsFebruaryNow);                        // expect: True
  Print(IsJanuaryNow or IsMarchNow or IsAprilNow or IsMayNow or IsJuneNow or IsJulyNow); // expect: False
  Print(IsAugustNow or IsSeptemberNow or IsOctoberNow or IsNovemberNow or IsDecemberNow); // expect: False
  Print(IsThursdayNow);                        // expect: True
  Print(IsSundayNow or IsMondayNow or IsTuesdayNow or IsWednesdayNow or IsFridayNow or IsSaturdayNow); // expect: False
  Print(IsAMNow);                              // expect: False
  Print(IsPMNow);                              // expect: True
  Print(IsNoonNow);                            // expect: True
  Print(IsMidnightNow);                        // expect: False
  Print(IsWeekendNow);                         // expect: False
  Print(IsWeekdayNow);                         // expect: True
  Print(IsFirstDayOfMonthNow);                 // expect: False
  Print(IsLastDayOfMonthNow);                  // expect: True
  Print(IsFirstDayOfYearNow);                  // expect: False
  Print(IsLastDayOfYearNow);                   // expect: False
end.
