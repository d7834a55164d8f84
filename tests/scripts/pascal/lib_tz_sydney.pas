// Time zones in Sydney: +10 standard, +11 daylight; in 2024 daylight time ends on 7 April at
// 03:00 (clocks back to 02:00, 16:00 on 6 April in Greenwich) and starts on 6 October at 02:00
// (clocks on to 03:00, 16:00 on 5 October in Greenwich).
// env: TZ=Australia/Sydney
function F(d: TDateTime): String;
begin
  Result := FormatDateTime('yyyy-mm-dd hh:nn:ss', d);
end;
function At(y, m, d, h, n, s: Integer): TDateTime;
begin
  Result := EncodeDate(y, m, d) + EncodeTime(h, n, s, 0);
end;
begin
  // The zone now: standard or daylight time, named and biased alike.
  Print((GetTimeZoneName = 'AEST') or (GetTimeZoneName = 'AEDT')); // expect: True
  Print((GetLocalTZBias = -660) = (GetTimeZoneName = 'AEDT'));      // expect: True
  Print((GetLocalTZBias = -600) = (GetTimeZoneName = 'AEST'));      // expect: True
  Print(GetRFC822Difference = Bias2RFC822(GetLocalTZBias));         // expect: True
  Print(RFC8222Bias(Copy(GetRFC822Difference, 2, 5)) = GetLocalTZBias); // expect: True
  Print(Abs((Now - GMTNow) * 1440 + GetLocalTZBias) < 1);           // expect: True
  Print(Abs(GMTDate + GMTTime - GMTNow) * 86400 < 2);               // expect: True
  Print(Frac(GMTDate) = 0);                                         // expect: True
  Print(GMTTime < 1);                                               // expect: True
  // The base bias leaves daylight saving out.
  Print(GetGMTDifference);                                          // expect: GMT+10
  Print(GMTStr2Value(GetGMTDifference));                            // expect: 10
  // Standard time: bias -600, so 12:00 here is 02:00 the same day in Greenwich.
  Print(F(GetGMTTime(At(2024, 7, 15, 12, 0, 0))));   // expect: 2024-07-15 02:00:00
  Print(F(GetLocalTime(At(2024, 7, 15, 2, 0, 0))));  // expect: 2024-07-15 12:00:00
  Print(F(GetGMTTime(At(2024, 1, 15, 12, 0, 0))));   // expect: 2024-01-15 01:00:00
  Print(F(GetGMTTime(At(2024, 1, 1, 5, 0, 0))));     // expect: 2023-12-31 18:00:00
  // Daylight time ends: each side of 16:00 Greenwich on 6 April.
  Print(F(GetLocalTime(At(2024, 4, 6, 15, 59, 59)))); // expect: 2024-04-07 02:59:59
  Print(F(GetLocalTime(At(2024, 4, 6, 16, 0, 0))));   // expect: 2024-04-07 02:00:00
  Print(F(GetGMTTime(At(2024, 4, 7, 1, 59, 59))));    // expect: 2024-04-06 14:59:59
  Print(F(GetGMTTime(At(2024, 4, 7, 3, 0, 0))));      // expect: 2024-04-06 17:00:00
  // 02:30 happens twice that night: the first (daylight) one counts.
  Print(F(GetGMTTime(At(2024, 4, 7, 2, 30, 0))));     // expect: 2024-04-06 15:30:00
  // Daylight time starts: each side of 16:00 Greenwich on 5 October.
  Print(F(GetLocalTime(At(2024, 10, 5, 15, 59, 59)))); // expect: 2024-10-06 01:59:59
  Print(F(GetLocalTime(At(2024, 10, 5, 16, 0, 0))));   // expect: 2024-10-06 03:00:00
  Print(F(GetGMTTime(At(2024, 10, 6, 1, 59, 59))));    // expect: 2024-10-05 15:59:59
  Print(F(GetGMTTime(At(2024, 10, 6, 3, 0, 0))));      // expect: 2024-10-05 16:00:00
  // 02:30 is skipped that night: read with the offset in force before.
  Print(F(GetGMTTime(At(2024, 10, 6, 2, 30, 0))));     // expect: 2024-10-05 16:30:00
  // The forms with the local bias take the bias of the moment they write.
  Print(RFC822DateTime2Str2(At(2024, 7, 15, 12, 0, 0)));       // expect: 15 Jul 24 12:00:00 (+1000)
  Print(RFC822DateTime2Str2(At(2024, 1, 15, 12, 0, 0)));       // expect: 15 Jan 24 12:00:00 (+1100)
  Print(RFC822DateTime2LongStr2(At(2024, 4, 7, 3, 0, 0)));     // expect: Sun, 07 Apr 24 03:00:00 (+1000)
  Print(RFC822DateTime2LongStr2(At(2024, 4, 7, 1, 59, 59)));   // expect: Sun, 07 Apr 24 01:59:59 (+1100)
  Print(LocalRFC822DateTime2Str2(At(2024, 10, 6, 3, 0, 0)));   // expect: 06 Oct 24 03:00:00 (+1100)
  Print(LocalRFC822DateTime2LongStr2(At(2024, 10, 6, 1, 0, 0))); // expect: Sun, 06 Oct 24 01:00:00 (+1000)
  // Fixed biases do not depend on the zone.
  Print(RFC822DateTime2Str(At(2024, 3, 5, 14, 7, 9), 300));    // expect: 05 Mar 24 14:07:09 (-0500)
end.
