// Time zones at Greenwich (UTC), and a TZ that names no zone, which the system reads as
// Greenwich time too.
// env: TZ=UTC
function F(d: TDateTime): String;
begin
  Result := FormatDateTime('yyyy-mm-dd hh:nn:ss', d);
end;
begin
  Print(GetLocalTZBias);          // expect: 0
  Print(GetTimeZoneName);         // expect: UTC
  Print(GetGMTDifference);        // expect: GMT
  Print(GetRFC822Difference);     // expect: (+0000)
  Print(Abs(Now - GMTNow) * 86400 < 2); // expect: True
  Print(F(GetGMTTime(EncodeDate(2024, 3, 31) + 0.5)));   // expect: 2024-03-31 12:00:00
  Print(F(GetLocalTime(EncodeDate(2024, 10, 27) + 0.5))); // expect: 2024-10-27 12:00:00
  Print(RFC822DateTime2Str2(EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0)));     // expect: 05 Mar 24 14:07:09 (+0000)
  Print(RFC822DateTime2LongStr2(EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0))); // expect: Tue, 05 Mar 24 14:07:09 (+0000)
end.
