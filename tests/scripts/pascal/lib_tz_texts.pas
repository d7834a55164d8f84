// Zone offsets as GMT and RFC 822 texts, conversions between them and the RFC 822 date-time
// texts with a given bias: none of these depends on the local zone.
function F(d: TDateTime): String;
begin
  Result := FormatDateTime('yyyy-mm-dd hh:nn:ss', d);
end;
var
  v: Variant;
  noon: TDateTime;
begin
  noon := EncodeDate(2024, 3, 5) + 0.5;
  // GMT texts: after the first "+", else after the first "-"; either decimal separator.
  Print(GMTStr2Value('GMT+5.5'));      // expect: 5.5
  Print(GMTStr2Value('GMT+5,5'));      // expect: 5.5
  Print(GMTStr2Value('GMT'));          // expect: 0
  Print(GMTStr2Value('GMT-3'));        // expect: -3
  Print(GMTStr2Value('GMT+10 (AEST)')); // expect: 10
  Print(GMTStr2Value('UTC-03:30'));    // expect: -3
  Print(GMTStr2Value('GMT+x'));        // expect: 0
  Print(GMTStr2Value(''));             // expect: 0
  Print(F(ConvertGMTStrTimes('GMT+1', noon, 'GMT+3')));    // expect: 2024-03-05 14:00:00
  Print(F(ConvertGMTStrTimes('GMT+5.5', noon, 'GMT-4')));  // expect: 2024-03-05 02:30:00
  Print(F(ConvertGMTStrTimes('GMT-10', noon, 'GMT+14')));  // expect: 2024-03-06 12:00:00
  Print(F(ConvertGMTStrTimes('nonsense', noon, 'GMT')));   // expect: 2024-03-05 12:00:00
  // RFC 822 zones.
  Print(Bias2RFC822(-600));            // expect: (+1000)
  Print(Bias2RFC822(330));             // expect: (-0530)
  Print(Bias2RFC822(0));               // expect: (+0000)
  Print(Bias2RFC822(-45));             // expect: (+0045)
  Print(Bias2RFC822(720));             // expect: (-1200)
  Print(RFC8222Bias('+1000'));         // expect: -600
  Print(RFC8222Bias('-0530'));         // expect: 330
  Print(RFC8222Bias('PST'));           // expect: 480
  Print(RFC8222Bias('(+1000)'));       // expect: 0
  Print(RFC822Value('-0530'));         // expect: -5.5
  Print(RFC822Value('+0545'));         // expect: 5.75
  Print(RFC822Value('0100'));          // expect: 1
  Print(RFC822Value('est'));           // expect: -5
  Print(RFC822Value(' edt '));         // expect: -4
  Print(RFC822Value('CST'));           // expect: -6
  Print(RFC822Value('CDT'));           // expect: -5
  Print(RFC822Value('MST'));           // expect: -7
  Print(RFC822Value('MDT'));           // expect: -6
  Print(RFC822Value('PST'));           // expect: -8
  Print(RFC822Value('PDT'));           // expect: -7
  Print(RFC822Value('GMT'));           // expect: 0
  Print(RFC822Value('ut'));            // expect: 0
  Print(RFC822Value('Z'));             // expect: 0
  Print(RFC822Value(''));              // expect: 0
  Print(RFC822Value('a'));             // expect: -1
  Print(RFC822Value('M'));             // expect: -12
  Print(RFC822Value('n'));             // expect: 1
  Print(RFC822Value('Y'));             // expect: 12
  Print(RFC822Value('B'));             // expect: 0
  Print(RFC822Value('(+1000)'));       // expect: 0
  Print(RFC822Value('1,000'));         // expect: 10
  Print(RFC822Value('+'));             // expect: 0
  Print(RFC822Value('99999999999'));   // expect: 0
  Print(F(ConvertRFC822Times('+0100', noon, '+0300')));  // expect: 2024-03-05 14:00:00
  Print(F(ConvertRFC822Times('EST', noon, 'GMT')));      // expect: 2024-03-05 17:00:00
  Print(F(ConvertRFC822Times('-0530', noon, 'Y')));      // expect: 2024-03-06 05:30:00
  // Date-time texts with a given bias: English names, two-digit fields.
  Print(RFC822DateTime2Str(EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0), 300));      // expect: 05 Mar 24 14:07:09 (-0500)
  Print(RFC822DateTime2LongStr(EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0), 300));  // expect: Tue, 05 Mar 24 14:07:09 (-0500)
  Print(RFC822DateTime2Str(EncodeDate(2000, 12, 31) + EncodeTime(23, 59, 59, 999), -600)); // expect: 31 Dec 00 23:59:59 (+1000)
  Print(RFC822DateTime2LongStr(EncodeDate(1999, 1, 1), 0));                              // expect: Fri, 01 Jan 99 00:00:00 (+0000)
  Print(LocalRFC822DateTime2Str(EncodeDate(2024, 9, 8) + EncodeTime(7, 5, 3, 0), -330));     // expect: 08 Sep 24 07:05:03 (+0530)
  Print(LocalRFC822DateTime2LongStr(EncodeDate(2024, 9, 8) + EncodeTime(7, 5, 3, 0), -330)); // expect: Sun, 08 Sep 24 07:05:03 (+0530)
  // Empty arguments: the function yields an empty value.
  Print(VarType(GMTStr2Value(v)));     // expect: 0
  Print(VarType(GetGMTTime(v)));       // expect: 0
  Print(VarType(RFC822DateTime2Str(noon, v))); // expect: 0
  // Result kinds.
  Print(VarType(GetLocalTZBias));      // expect: 3
  Print(VarType(GMTNow));              // expect: 7
  Print(VarType(RFC822Value('EST')));  // expect: 5
end.
