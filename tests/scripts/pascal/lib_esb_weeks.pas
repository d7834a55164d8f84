// fs_ESBPCSDateTime: "DOW" weeks (Sunday to Saturday, week 1 holds 1 January) and ISO 8601 weeks
// (Monday to Sunday, week 1 holds 4 January), with the week-year of the ISO strings.
function F(d: TDateTime): string;
begin
  Result := FormatDateTime('yyyy-mm-dd', d);
end;

begin
  // 1 January 2024 is a Monday: week 1 runs from Sunday 31 December 2023.
  Print(Date2WeekNo(EncodeDate(2024, 1, 1)));      // expect: 1
  Print(Date2WeekNo(EncodeDate(2024, 1, 6)));      // expect: 1
  Print(Date2WeekNo(EncodeDate(2024, 1, 7)));      // expect: 2
  Print(Date2WeekNo(EncodeDate(2024, 12, 31)));    // expect: 53
  // 2000 began on a Saturday and was a leap year: its 31 December lies in week 54.
  Print(Date2WeekNo(EncodeDate(2000, 1, 1)));      // expect: 1
  Print(Date2WeekNo(EncodeDate(2000, 1, 2)));      // expect: 2
  Print(Date2WeekNo(EncodeDate(2000, 12, 31)));    // expect: 54
  Print(DatesInSameWeekNo(EncodeDate(2024, 1, 1), EncodeDate(2024, 1, 6)));   // expect: True
  Print(DatesInSameWeekNo(EncodeDate(2023, 12, 31), EncodeDate(2024, 1, 1))); // expect: False
  Print(WeekNosApart(EncodeDate(2024, 1, 1), EncodeDate(2024, 3, 1)));        // expect: 8
  Print(WeekNosApart(EncodeDate(2024, 3, 1), EncodeDate(2024, 1, 1)));        // expect: -8
  Print(WeekNosApart(EncodeDate(2023, 12, 31), EncodeDate(2024, 1, 1)));      // expect: -999
  Print(F(StartOfWeekNo(1, 2024)));                // expect: 2023-12-31
  Print(F(EndOfWeekNo(1, 2024)));                  // expect: 2024-01-06
  Print(F(StartOfWeekNo2(10, 2024)));              // expect: 2024-03-03
  Print(F(EndOfWeekNo2(53, 2024)));                // expect: 2025-01-04
  Print(F(DWY2Date(4, 10, 2024)));                 // expect: 2024-03-06
  Print(F(DWY2Date2(7, 53, 2024)));                // expect: 2025-01-04
  Print(F(DWY2Date(1, 1, 2023)));                  // expect: 2023-01-01
  // ISO day numbers and conversions.
  Print(ISODayOfWeek(EncodeDate(2024, 3, 10)));    // expect: 7
  Print(ISODayOfWeek(EncodeDate(2024, 3, 11)));    // expect: 1
  Print(ISODOW2DOW(1));                            // expect: 2
  Print(ISODOW2DOW(7));                            // expect: 1
  Print(DOW2ISODOW(1));                            // expect: 7
  Print(DOW2ISODOW(2));                            // expect: 1
  Print(DOW2ISODOW(7));                            // expect: 6
  // Years of 53 ISO weeks: 1 January on a Thursday, or on a Wednesday in a leap year.
  Print(ISOWeeksInYear(2020));                     // expect: 53
  Print(ISOWeeksInYear2(2021));                    // expect: 52
  Print(ISOWeeksInYear3(EncodeDate(2015, 6, 1)));  // expect: 53
  Print(ISOWeeksInYear(2024));                     // expect: 52
  Print(FormatDateTime('yyyy-mm-dd hh:nn', StartOfISOWeek(EncodeDateTime(2024, 3, 10, 15, 0, 0, 0)))); // expect: 2024-03-04 15:00
  Print(F(EndOfISOWeek(EncodeDate(2024, 3, 4))));  // expect: 2024-03-10
  // The week strings carry the ISO week-year: 1 January 2021 is day 5 of week 53 of 2020.
  Print(Date2ISOWeekStr(EncodeDate(2021, 1, 1)));        // expect: 2020W535
  Print(Date2ISOWeekEnhStr(EncodeDate(2021, 1, 1)));     // expect: 2020-W53-5
  Print(Date2ISOWeekOnlyStr(EncodeDate(2021, 1, 1)));    // expect: 2020W53
  Print(Date2ISOWeekOnlyEnhStr(EncodeDate(2021, 1, 1))); // expect: 2020-W53
  Print(Date2ISOWeekStr(EncodeDate(2024, 1, 17)));       // expect: 2024W033
  Print(Date2ISOWeekStr(EncodeDate(2008, 12, 29)));      // expect: 2009W011
  Print(Date2ISOWeekEnhStr(EncodeDate(2027, 1, 3)));     // expect: 2026-W53-7
  Print(Date2ISOStr(EncodeDate(2024, 3, 5) + 0.9));      // expect: 20240305
  Print(Date2ISOEnhStr(EncodeDate(2024, 3, 5)));         // expect: 2024-03-05
  Print(Date2ISOStr(EncodeDate(5, 1, 2)));               // expect: 00050102
  Print(Date2ISOInt(EncodeDate(2024, 3, 5)));            // expect: 20240305
  Print(VarType(Date2ISOInt(EncodeDate(2024, 3, 5))));   // expect: 19
  Print(DatesInSameISOWeekNo(EncodeDate(2020, 12, 31), EncodeDate(2021, 1, 3))); // expect: True
  Print(DatesInSameISOWeekNo(EncodeDate(2021, 1, 3), EncodeDate(2021, 1, 4)));   // expect: False
  Print(ISOWeekNosApart(EncodeDate(2024, 1, 1), EncodeDate(2024, 3, 4)));  // expect: 9
  Print(ISOWeekNosApart(EncodeDate(2021, 1, 1), EncodeDate(2021, 1, 4)));  // expect: -999
  Print(VarType(ISOWeekNosApart(EncodeDate(2024, 1, 1), EncodeDate(2024, 3, 4)))); // expect: 20
  Print(ISOWeeksApart(EncodeDate(2020, 12, 31), EncodeDate(2021, 1, 4)));  // expect: 1
  Print(ISOWeeksApart(EncodeDate(2024, 3, 10), EncodeDate(2024, 3, 4)));   // expect: 0
  Print(F(StartOfISOWeekNo(1, 2009)));             // expect: 2008-12-29
  Print(F(EndOfISOWeekNo(53, 2020)));              // expect: 2021-01-03
  Print(F(StartOfISOWeekNo2(53, 2020)));           // expect: 2020-12-28
  Print(F(EndOfISOWeekNo2(1, 2021)));              // expect: 2021-01-10
  Print(F(ISOYWD2Date(2020, 53, 5)));              // expect: 2021-01-01
  Print(F(ISOYWD2Date2(2009, 1, 1)));              // expect: 2008-12-29
end.
