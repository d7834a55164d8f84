// A script that creates objects without freeing them stops at the documented limit with an
// error naming the class and the count; objects it frees do not count.
var i: Integer;
    t: TTestThing;
begin
  for i := 1 to 1000000 do begin
    t := TTestThing.Create;
    t.Free;
  end;
  Print('freed ones do not count'); // expect: freed ones do not count
  try
    for i := 1 to 1000000 do
      t := TTestChild.Create;
  except
    Print(ExceptionClassName);      // expect: EScriptObjectLimit
    Print(ExceptionMessage);        // expect: Too many objects: the script holds 10000 objects it created and did not free (10000 of class TTestChild); the limit is 10000
  end;
  Print(i);                         // expect: 10001
end.
