// Misc functions: system queries.
begin
  Print(SysErrorMessage(2));               // expect: No such file or directory
  Print(GetLocaleStr($400, $0E, '?'));     // expect: .
  Print(GetLocaleStr($400, $2A, '?'));     // expect: Monday
  Print(GetLocaleStr($400, $30, '?'));     // expect: Sunday
  Print(GetLocaleStr($400, $4F, '?'));     // expect: Dec
  Print(GetLocaleStr($7F, $1F, '?'));      // expect: M/d/yyyy
  Print(GetLocaleStr(1033, $0E, 'none'));  // expect: none
  Print(GetLocaleStr($400, 99999, 'none')); // expect: none
  Print(GetLocaleChar($400, $1D, '?'));    // expect: /
  Print(GetLocaleChar($400, 99999, '?'));  // expect: ?
  Print(GetEnvironmentVariable('PIPETASK_NO_SUCH_VARIABLE') = ''); // expect: True
  Print(GetEnvironmentVariable('') = '');  // expect: True
  Print(GetEnvironmentVariable('PATH') <> ''); // expect: True
  Print(FindCmdLineSwitch('pipetask-no-such-switch')); // expect: False
  Print(FindCmdLineSwitch2('pipetask-no-such-switch', False)); // expect: False
  Print(Win32Check(True));                 // expect: True
  try
    Win32Check(False);
  except
    Print(ExceptionClassName);             // expect: EOSError
  end;
end.
