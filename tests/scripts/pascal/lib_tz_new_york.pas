// Time zones in New York: -5 standard, -4 daylight; in 2024 daylight time starts on 10 March at
// 02:00 (clocks on to 03:00, 07:00 in Greenwich) and ends on 3 November at 02:00 (clocks back to
// 01:00, 06:00 in Greenwich).
// env: TZ=America/New_York
function F(d: TDateTime): String;
begin
  Result := FormatDateTime('yyyy-mm-dd hh:nn:ss', d);
end;
function At(y, m, d, h, n, s: Integer): TDateTime;
begin
  Result := EncodeDate(y, m, d) + EncodeTime(h, n, s, 0);
end;
begin
  Print((GetTimeZoneName = 'EST') or (GetTimeZoneName = 'EDT')); // expect: True
  Print((GetLocalTZBias = 240) = (GetTimeZoneName = 'EDT'));     // expect: True
  Print((GetLocalTZBias = 300) = (GetTimeZoneName = 'EST'));     // expect: True
  Print(GetRFC822Difference = Bias2RFC822(GetLocalTZBias));      // expect: True
  Print(Abs((Now - GMTNow) * 1440 + GetLocalTZBias) < 1);        // expect: True
  Print(GetGMTDifference);                                       // expect: GMT-5
  Print(GMTStr2Value(GetGMTDifference));                         // expect: -5
  // West of Greenwich the Greenwich time is later, across midnight too.
  Print(F(GetGMTTime(At(2024, 1, 15, 12, 0, 0))));   // expect: 2024-01-15 17:00:00
  Print(F(GetGMTTime(At(2024, 12, 31, 22, 0, 0))));  // expect: 2025-01-01 03:00:00
  Print(F(GetLocalTime(At(2025, 1, 1, 3, 0, 0))));   // expect: 2024-12-31 22:00:00
  Print(F(GetGMTTime(At(2024, 7, 4, 12, 0, 0))));    // expect: 2024-07-04 16:00:00
  // Daylight time starts: each side of 07:00 Greenwich on 10 March.
  Print(F(GetLocalTime(At(2024, 3, 10, 6, 59, 59)))); // expect: 2024-03-10 01:59:59
  Print(F(GetLocalTime(At(2024, 3, 10, 7, 0, 0))));   // expect: 2024-03-10 03:00:00
  Print(F(GetGMTTime(At(2024, 3, 10, 1, 59, 59))));   // expect: 2024-03-10 06:59:59
  Print(F(GetGMTTime(At(2024, 3, 10, 3, 0, 0))));     // expect: 2024-03-10 07:00:00
  Print(F(GetGMTTime(At(2024, 3, 10, 2, 30, 0))));    // expect: 2024-03-10 07:30:00
  // Daylight time ends: each side of 06:00 Greenwich on 3 November; 01:30 happens twice.
  Print(F(GetLocalTime(At(2024, 11, 3, 5, 59, 59)))); // expect: 2024-11-03 01:59:59
  Print(F(GetLocalTime(At(2024, 11, 3, 6, 0, 0))));   // expect: 2024-11-03 01:00:00
  Print(F(GetGMTTime(At(2024, 11, 3, 1, 30, 0))));    // expect: 2024-11-03 05:30:00
  Print(F(GetGMTTime(At(2024, 11, 3, 2, 0, 0))));     // expect: 2024-11-03 07:00:00
  Print(RFC822DateTime2Str2(At(2024, 7, 4, 12, 0, 0)));     // expect: 04 Jul 24 12:00:00 (-0400)
  Print(RFC822DateTime2LongStr2(At(2024, 1, 4, 12, 0, 0))); // expect: Thu, 04 Jan 24 12:00:00 (-0500)
  Print(LocalRFC822DateTime2Str2(At(2024, 3, 10, 3, 0, 0))); // expect: 10 Mar 24 03:00:00 (-0400)
  Print(LocalRFC822DateTime2LongStr2(At(2024, 3, 10, 1, 0, 0))); // expect: Sun, 10 Mar 24 01:00:00 (-0500)
end.
