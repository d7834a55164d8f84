// Chains of + over strings give what joining two operands at a time gives, with the operands
// evaluated left to right, each before the next join.
var log, s, r: String;
    v, w: Variant;
    n, i: Integer;

function Note(t: String): String;
begin
  log := log + t;
  Result := t;
end;

function Boom(t: String): String;
begin
  log := log + '!';
  RaiseException('boom ' + t);
  Result := t;
end;

function Change: String;
begin
  s := 'zz';
  Result := '-';
end;

begin
  n := 12;
  r := 'S' + IntToStr(n) + ':' + FormatFloat('0.00', 3.14159);
  Print(r);  // expect: S12:3.14
  r := Note('a') + Note('b') + Note('c') + Note('d');
  Print(r);  // expect: abcd
  Print(log);  // expect: abcd
  s := 'ab';
  r := s + Change + s;
  Print(r);  // expect: ab-zz
  r := '' + '' + '';
  Print(Length(r));  // expect: 0
  r := 'x' + '' + IntToStr(7) + '';
  Print(r);  // expect: x7
  // A number met on the way: the rest is added as numbers, as two at a time would.
  v := 5;
  w := '1' + v + '2';
  Print(w);  // expect: 8
  w := v + '1' + '2';
  Print(w);  // expect: 8
  log := '';
  try
    w := 'x' + Note('a') + v + Note('b');
  except
    Print(ExceptionMessage);  // expect: Could not convert variant of type (String) into type (Double)
  end;
  Print(log);  // expect: a
  v := Null;
  w := 'a' + v + Note('e');
  Print(VarType(w) = varNull);  // expect: True
  Print(log);  // expect: ae
  v := 2.5;
  try
    w := 'a' + 'b' + v + Note('never');
  except
    Print(ExceptionMessage);  // expect: Could not convert variant of type (String) into type (Double)
  end;
  Print(log);  // expect: ae
  log := '';
  try
    r := Note('1') + Boom('2') + Note('3');
  except
    Print(ExceptionMessage);  // expect: boom 2
  end;
  Print(log);  // expect: 1!
  r := 'q';
  r := r + 'a' + 'b' + 'c' + 'd' + 'e' + 'f' + 'g' + 'h' + 'i' + 'j' + 'k' + 'l' + 'm' + 'n' + 'o' + 'p' + 'r' + 's';
  Print(r);  // expect: qabcdefghijklmnoprs
  r := '';
  for i := 1 to 3 do r := r + IntToStr(i) + ',' + IntToStr(i * i) + ';';
  Print(r);  // expect: 1,1;2,4;3,9;
end.
