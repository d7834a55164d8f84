// Time zones in Kolkata: +5:30 all year, no daylight saving.
// env: TZ=Asia/Kolkata
function F(d: TDateTime): String;
begin
  Result := FormatDateTime('yyyy-mm-dd hh:nn:ss.zzz', d);
end;
function At(y, m, d, h, n, s: Integer): TDateTime;
begin
  Result := EncodeDate(y, m, d) + EncodeTime(h, n, s, 0);
end;
begin
  Print(GetLocalTZBias);                 // expect: -330
  Print(GetTimeZoneName);                // expect: IST
  Print(GetGMTDifference);               // expect: GMT+5.5
  Print(GMTStr2Value(GetGMTDifference)); // expect: 5.5
  Print(GetRFC822Difference);            // expect: (+0530)
  Print(RFC8222Bias('+0530'));           // expect: -330
  Print(Abs((Now - GMTNow) * 1440 - 330) < 1); // expect: True
  Print(F(GetGMTTime(At(2024, 3, 10, 12, 0, 0))));   // expect: 2024-03-10 06:30:00.000
  Print(F(GetGMTTime(At(2024, 3, 10, 5, 0, 0))));    // expect: 2024-03-09 23:30:00.000
  Print(F(GetLocalTime(At(2024, 3, 10, 0, 0, 0))));  // expect: 2024-03-10 05:30:00.000
  Print(F(GetLocalTime(At(2024, 12, 31, 18, 30, 0)))); // expect: 2025-01-01 00:00:00.000
  // Exact to the millisecond both ways.
  Print(F(GetLocalTime(GetGMTTime(At(2024, 2, 29, 23, 59, 59) + 0.999 / 86400)))); // expect: 2024-02-29 23:59:59.999
  // In 1900 the zone kept local mean time, not +5:30: the offset of the moment counts.
  Print(Round((At(1900, 1, 1, 12, 0, 0) - GetGMTTime(At(1900, 1, 1, 12, 0, 0))) * 86400) <> 19800); // expect: True
  Print(F(GetLocalTime(GetGMTTime(At(1900, 1, 1, 12, 0, 0)))));  // expect: 1900-01-01 12:00:00.000
  Print(RFC822DateTime2Str2(At(2024, 3, 10, 12, 0, 0)));     // expect: 10 Mar 24 12:00:00 (+0530)
  Print(RFC822DateTime2LongStr2(At(2024, 3, 10, 12, 0, 0))); // expect: Sun, 10 Mar 24 12:00:00 (+0530)
  Print(LocalRFC822DateTime2Str2(At(2024, 3, 10, 12, 0, 0)));     // expect: 10 Mar 24 12:00:00 (+0530)
  Print(LocalRFC822DateTime2LongStr2(At(2024, 3, 10, 12, 0, 0))); // expect: Sun, 10 Mar 24 12:00:00 (+0530)
end.
