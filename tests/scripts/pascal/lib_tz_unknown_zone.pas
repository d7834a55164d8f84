// A TZ that names no zone: the system reads it as Greenwich time under that name.
// env: TZ=Nowhere/Atlantis
begin
  Print(GetLocalTZBias);       // expect: 0
  Print(GetGMTDifference);     // expect: GMT
  Print(GetRFC822Difference);  // expect: (+0000)
  Print(GetGMTTime(EncodeDate(2024, 3, 31) + 0.5) = EncodeDate(2024, 3, 31) + 0.5); // expect: True
end.
