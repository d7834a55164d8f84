// Date and time values are exact to the millisecond: a million one-millisecond steps land on
// the exact time, the last millisecond of a day stays in that day, and steps across
// 1899-12-30 move the time of day forward on either side.
var d, e: TDateTime;
    i: Integer;
begin
  d := EncodeDateTime(2024, 3, 1, 0, 0, 0, 0);
  e := d;
  for i := 1 to 1000000 do
    e := IncMilliSecond(e);
  Print(FormatDateTime('yyyy-mm-dd hh:nn:ss.zzz', e)); // expect: 2024-03-01 00:16:40.000
  Print(MilliSecondsBetween(e, d));        // expect: 1000000
  Print(SameDateTime(e, IncSecond(d, 1000))); // expect: True
  // Before 1899-12-30, a million steps back.
  e := EncodeDateTime(1850, 6, 1, 12, 0, 0, 0);
  for i := 1 to 1000000 do
    e := IncMilliSecond(e, -1);
  Print(FormatDateTime('yyyy-mm-dd hh:nn:ss.zzz', e)); // expect: 1850-06-01 11:43:20.000
  // Through midnight of 1899-12-30 in steps of a minute.
  e := EncodeDateTime(1899, 12, 29, 23, 58, 0, 0);
  for i := 1 to 4 do
  begin
    e := IncMinute(e);
    Print(FormatDateTime('yyyy-mm-dd hh:nn', e));
  end;
  // expect: 1899-12-29 23:59
  // expect: 1899-12-30 00:00
  // expect: 1899-12-30 00:01
  // expect: 1899-12-30 00:02
  // 23:59:59.999 stays in its day; 23:59:59.9996 rounds to the next.
  d := EncodeDateTime(2023, 12, 31, 23, 59, 59, 999);
  Print(YearOf(d));                        // expect: 2023
  Print(DayOfTheYear(d));                  // expect: 365
  Print(MilliSecondOfTheDay(d));           // expect: 86399999
  Print(YearOf(EncodeDate(2024, 1, 1) - 0.0004 / 86400000)); // expect: 2024
  Print(YearOf(EncodeDate(2024, 1, 1) - 0.6 / 86400000)); // expect: 2023
  Print(FormatDateTime('yyyy-mm-dd hh:nn:ss.zzz', IncMilliSecond(EncodeDateTime(9999, 12, 31, 23, 59, 59, 998)))); // expect: 9999-12-31 23:59:59.999
end.
