// ExecuteFile: empty arguments, result kinds and the documented failure codes. Programs are
// started without a shell: what a shell would expand reaches the program as plain text.
var
  v: Variant;
begin
  Print(ExecuteFile('', '', '', 1));                  // expect: 2
  Print(VarType(ExecuteFile('', '', '', 1)));         // expect: 17
  Print(VarType(ExecuteFile(v, '', '', 1)));          // expect: 0
  Print(ExecuteFile('/pipetask/no/such/folder/prog', '', '', 1)); // expect: 3
  Print(ExecuteFile('/tmp/pipetask-no-such-file', '', '', 1));    // expect: 2
  Print(ExecuteFile('pipetask-no-such-program', '', '', 1));      // expect: 2
  Print(ExecuteFile('true', '', '/pipetask/no/such/folder', 1));  // expect: 3
  Print(ExecuteFile('a "b"; $(true)', '', '', 1));                // expect: 2
  // A program on PATH starts: a value above 32, of the LongWord kind.
  Print(ExecuteFile('true', 'a; $(touch x) `y`', '', 1) > 32);   // expect: True
  Print(VarType(ExecuteFile('true', '', '', 1)));                 // expect: 19
  Print(ExecuteFile('true', v, v, v) > 32);                       // expect: True
end.
