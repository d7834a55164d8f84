// TList, TCollection, TComponent and TObject: positions, searching, ownership, and objects
// used after they were freed.
var l: TList;
    a, b, c: TObject;
    col: TCollection;
    owner, child: TComponent;
    sl: TStringList;
begin
  a := TObject.Create;
  b := TObject.Create;
  c := TObject.Create;
  Print(a.ClassName);               // expect: TObject
  l := TList.Create;
  Print(l.ClassName);               // expect: TList
  Print(l.Add(a));                  // expect: 0
  Print(l.Add(b));                  // expect: 1
  l.Insert(0, c);
  Print(l.Count);                   // expect: 3
  Print(l.IndexOf(a));              // expect: 1
  Print(l[0] = c);                  // expect: True
  Print(l.Items[2] = b);            // expect: True
  l[2] := a;
  Print(l.IndexOf(b));              // expect: -1
  Print(l.Remove(a));               // expect: 1
  Print(l.Remove(b));               // expect: -1
  Print(l.Count);                   // expect: 2
  l.Delete(0);
  Print(l.IndexOf(a));              // expect: 0
  l.Add(nil);
  Print(l.IndexOf(nil));            // expect: 1
  try
    l.Delete(2);
  except
    Print(ExceptionClassName);      // expect: EListError
    Print(ExceptionMessage);        // expect: List index out of bounds (2)
  end;
  try
    l.Insert(-1, a);
  except
    Print(ExceptionMessage);        // expect: List index out of bounds (-1)
  end;
  try
    Print(l[7]);
  except
    Print(ExceptionMessage);        // expect: List index out of bounds (7)
  end;
  // An object freed while still in the list reads back as a reference that fails when used.
  l.Clear;
  l.Add(b);
  b.Free;
  Print(l.Count);                   // expect: 1
  try
    Print(TObject(l[0]).ClassName);
  except
    Print(ExceptionClassName);      // expect: EAccessViolation
  end;
  try
    l.Add(b);
  except
    Print(Pos('no live TObject', ExceptionMessage) > 0); // expect: True
  end;
  // The same through a string list's objects.
  sl := TStringList.Create;
  sl.AddObject('c', c);
  c.Free;
  try
    Print(TObject(sl.Objects[0]).ClassName);
  except
    Print(ExceptionClassName);      // expect: EAccessViolation
  end;
  try
    sl.IndexOfObject(c);
  except
    Print(Pos('no live TObject', ExceptionMessage) > 0); // expect: True
  end;
  sl.Free;
  try
    sl.Add('x');
  except
    Print(Pos('no live TStrings', ExceptionMessage) > 0); // expect: True
  end;
  // Methods of nil.
  sl := nil;
  try
    sl.Clear;
  except
    Print(ExceptionMessage);        // expect: Cannot call Clear of a nil TStrings
  end;
  Print(VarType(sl.Count));         // expect: 1
  sl.Free;                          // freeing nil does nothing

  // A collection made by TObject's constructor.
  col := TCollection.Create;
  Print(col.ClassName);             // expect: TCollection
  Print(col.Count);                 // expect: 0
  col.Clear;
  try
    Print(col[0] = nil);
  except
    Print(ExceptionMessage);        // expect: List index out of bounds (0)
  end;
  col.Free;

  // Components owned by components go with their owner.
  owner := TComponent.Create(nil);
  child := TComponent.Create(owner);
  child.Name := 'Child';
  Print(owner.Owner = nil);         // expect: True
  Print(child.Owner = owner);       // expect: True
  Print(child.Name);                // expect: Child
  owner.Free;
  try
    Print(child.Name);
  except
    Print(Pos('no live TComponent', ExceptionMessage) > 0); // expect: True
  end;

  // Assign between classes that cannot copy each other.
  sl := TStringList.Create;
  owner := TComponent.Create(nil);
  try
    sl.Assign(owner);
  except
    Print(ExceptionClassName);      // expect: EConvertError
    Print(ExceptionMessage);        // expect: Cannot assign a TComponent to a TStringList
  end;
  try
    sl.Assign(nil);
  except
    Print(ExceptionMessage);        // expect: Cannot assign a nil to a TStringList
  end;
  owner.Free;
  sl.Free;
  a.Free;
  l.Free;
end.
