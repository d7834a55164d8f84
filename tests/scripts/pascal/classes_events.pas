// Events: binding a script procedure by name, firing, unbinding with '0', and the errors.
var t: TTestThing;
    calls: Integer;
    notAProc: Integer;

procedure Changed(Sender: TTestThing);
begin
  calls := calls + 1;
  Print('changed ' + Sender.Caption);
  // Firing again from inside the handler does not call it a second time.
  Sender.Change;
end;

procedure TooMany(Sender: TTestThing; Extra: Integer);
begin
end;

begin
  t := TTestThing.CreateWith(1, 'box');
  Print(t.OnChange);            // expect:
  t.OnChange := 'Changed';
  t.Change;                     // expect: changed box
  t.Change;                     // expect: changed box
  Print(calls);                 // expect: 2
  t.OnChange := 'changed';      // binding again replaces the binding
  t.Change;                     // expect: changed box
  Print(calls);                 // expect: 3
  t.OnChange := '0';
  t.Change;
  Print(calls);                 // expect: 3
  try
    t.OnChange := 'notAProc';
  except
    Print(ExceptionMessage);    // expect: Event handler must be a procedure
  end;
  try
    t.OnChange := 'Nowhere';
  except
    Print(ExceptionMessage);    // expect: Event handler must be a procedure
  end;
  try
    t.OnChange := 'TooMany';
  except
    Print(ExceptionMessage);    // expect: Event handler TooMany must have 1 parameter(s) for OnChange
  end;
  t.Free;
end.
