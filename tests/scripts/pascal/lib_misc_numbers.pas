// Misc functions: integers, Booleans and floating values in text, and their errors.
begin
  Print(IntToHex(255, 4));                 // expect: 00FF
  Print(IntToHex(-1, 2));                  // expect: FFFFFFFF
  Print(IntToHex(1, -10));                 // expect: 1
  Print(Length(IntToHex(1, 2147483647)));  // expect: 255
  Print(IntToHex64(-1, 0));                // expect: FFFFFFFFFFFFFFFF
  Print(StrToInt('$1F'));                  // expect: 31
  Print(StrToInt('0x1F'));                 // expect: 31
  Print(StrToInt('$FFFFFFFF'));            // expect: -1
  Print(StrToIntDef('1F', 7));             // expect: 7
  Print(StrToInt64Def('', -1));            // expect: -1
  try
    StrToInt('1F');
  except
    Print(ExceptionClassName + ': ' + ExceptionMessage);
    // expect: EConvertError: '1F' is not a valid integer value
  end;
  try
    StrToInt64('99999999999999999999');
  except
    Print(ExceptionMessage);  // expect: '99999999999999999999' is not a valid integer value
  end;
  Print(StrToBool('TRUE'));                // expect: True
  Print(StrToBool('0'));                   // expect: False
  Print(StrToBoolDef('nope', True));       // expect: True
  try
    StrToBool('nope');
  except
    Print(ExceptionMessage);               // expect: 'nope' is not a valid boolean value
  end;
  Print(BoolToStr(True));                  // expect: -1
  Print(BoolToStr(False, True));           // expect: False
  Print(FloatToStr(1e15));                 // expect: 1E15
  Print(FloatToStr(2.5));                  // expect: 2.5
  Print(FormatFloat('000.0', 3.14159));    // expect: 003.1
  Print(StrToFloat(' 2.5E2 '));            // expect: 250
  Print(StrToFloatDef('2,5', -1));         // expect: -1
  try
    StrToFloat('abc');
  except
    Print(ExceptionMessage);               // expect: 'abc' is not a valid floating point value
  end;
end.
