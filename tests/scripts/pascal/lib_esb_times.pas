// Reading times (Str2Time): separators "." and ":", digits only, milliseconds after a third
// separator, the hour 24, one trailing separator; errors and defaults.
function T(v: TDateTime): String;
begin
  Result := FormatDateTime('hh:nn:ss.zzz', v);
end;
begin
  Print(T(Str2Time('9:05')));          // expect: 09:05:00.000
  Print(T(Str2Time('09.05.30')));      // expect: 09:05:30.000
  Print(T(Str2Time('0905')));          // expect: 09:05:00.000
  Print(T(Str2Time('090530')));        // expect: 09:05:30.000
  Print(T(Str2Time('9:05:30.250')));   // expect: 09:05:30.250
  Print(T(Str2Time('9:05:')));         // expect: 09:05:00.000
  Print(T(Str2Time('24:15')));         // expect: 00:15:00.000
  Print(Str2Time('') = 0);             // expect: True
  Print(Str2TimeDef('25:00', 0.5) = 0.5); // expect: True
  Print(Str2TimeDef('', 0.5) = 0.5);   // expect: True
  try Str2Time('9:60'); except Print(ExceptionClassName + ': ' + ExceptionMessage); end;
  // expect: EConvertError: Invalid Time
  try Str2Time('noon'); except Print(ExceptionMessage); end; // expect: Invalid Time
end.
