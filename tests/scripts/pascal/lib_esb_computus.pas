// fs_ESBPCSDateTime: leap years, the computus (golden number, epact, Easter and Good Friday),
// Christmas and the first and last days of years, in the Word, Integer and date-time forms.
function F(d: TDateTime): string;
begin
  Result := FormatDateTime('yyyy-mm-dd', d);
end;

begin
  Print(IsLeapYear2(2000));                 // expect: True
  Print(IsLeapYear2(1900));                 // expect: False
  Print(IsLeapYear3(EncodeDate(2024, 7, 1))); // expect: True
  Print(IsLeapYear3(EncodeDate(2100, 7, 1))); // expect: False
  // The golden number is year mod 19 + 1.
  Print(GetGoldenNumber(2024));             // expect: 11
  Print(GetGoldenNumber2(1995));            // expect: 1
  Print(GetGoldenNumber3(EncodeDate(2013, 12, 31))); // expect: 19
  // The epact lies in 1..30: 0 counts as 30.
  Print(GetEpact(2024));                    // expect: 19
  Print(GetEpact2(2000));                   // expect: 24
  Print(GetEpact3(EncodeDate(2025, 1, 1))); // expect: 30
  // Easter Sunday: ordinary years and the earliest and latest dates it can fall on.
  Print(F(GetEasterSunday(2024)));          // expect: 2024-03-31
  Print(F(GetEasterSunday(2025)));          // expect: 2025-04-20
  Print(F(GetEasterSunday2(2000)));         // expect: 2000-04-23
  Print(F(GetEasterSunday2(1818)));         // expect: 1818-03-22
  Print(F(GetEasterSunday2(2285)));         // expect: 2285-03-22
  Print(F(GetEasterSunday3(EncodeDate(1943, 1, 1)))); // expect: 1943-04-25
  Print(F(GetEasterSunday3(EncodeDate(2038, 12, 31)))); // expect: 2038-04-25
  Print(F(GetEasterSunday(1583)));          // expect: 1583-04-10
  // Good Friday is two days before, also across the month.
  Print(F(GetGoodFriday(2024)));            // expect: 2024-03-29
  Print(F(GetGoodFriday2(2016)));           // expect: 2016-03-25
  Print(F(GetGoodFriday3(EncodeDate(2008, 6, 1)))); // expect: 2008-03-21
  Print(F(GetChristmasDay(2024)));          // expect: 2024-12-25
  Print(F(GetChristmasDay2(1)));            // expect: 0001-12-25
  Print(F(GetChristmasDay3(EncodeDate(2023, 1, 1) + 0.75))); // expect: 2023-12-25
  // First and last days; the results carry no time of day.
  Print(F(GetFirstDayOfYear(2024)));        // expect: 2024-01-01
  Print(F(GetLastDayOfYear2(9999)));        // expect: 9999-12-31
  Print(FormatDateTime('yyyy-mm-dd hh:nn', GetFirstDayOfYear3(EncodeDate(2024, 5, 5) + 0.5))); // expect: 2024-01-01 00:00
  Print(FormatDateTime('yyyy-mm-dd hh:nn', GetLastDayOfYear3(EncodeDate(2024, 5, 5) + 0.5)));  // expect: 2024-12-31 00:00
  // 1 January 2024 is a Monday, 1 January 2023 a Sunday.
  Print(F(GetFirstSundayOfYear(2024)));     // expect: 2024-01-07
  Print(F(GetFirstSundayOfYear2(2023)));    // expect: 2023-01-01
  Print(F(GetFirstSundayOfYear3(EncodeDate(2022, 8, 8)))); // expect: 2022-01-02
  Print(F(GetFirstMondayOfYear(2024)));     // expect: 2024-01-01
  Print(F(GetFirstMondayOfYear2(2023)));    // expect: 2023-01-02
  Print(F(GetFirstMondayOfYear3(EncodeDate(2021, 8, 8)))); // expect: 2021-01-04
  // A Word year takes the low 16 bits of its argument: 67560 is 2024.
  Print(GetGoldenNumber(67560));            // expect: 11
  // Result kinds: Boolean 11, Integer 3, Date 7.
  Print(VarType(IsLeapYear2(2024)));        // expect: 11
  Print(VarType(GetEpact(2024)));           // expect: 3
  Print(VarType(GetEasterSunday(2024)));    // expect: 7
end.
