// TStringList: positions, sorting with the three duplicate modes, searching, names and values,
// Text and CommaText both ways, Move, Assign, objects, and the errors of bad positions.
var sl, other: TStringList;
    i: Integer;
    o: TObject;
begin
  sl := TStringList.Create;
  Print(sl.ClassName);              // expect: TStringList
  Print(sl.Add('b'));               // expect: 0
  Print(sl.Add('a'));               // expect: 1
  sl.Sorted := True;
  Print(sl[0]);                     // expect: a
  Print(sl.Strings[1]);             // expect: b
  Print(sl.Sorted);                 // expect: True
  // Sorted adds go to their place; an equal string is ignored by default.
  Print(sl.Add('C'));               // expect: 2
  Print(sl.Add('B'));               // expect: 1
  Print(sl.Count);                  // expect: 3
  Print(sl.IndexOf('c'));           // expect: 2
  Print(sl.IndexOf('zz'));          // expect: -1
  Print(sl.Find('bb', i));          // expect: False
  Print(i);                         // expect: 2
  Print(sl.Find('A', i));           // expect: True
  Print(i);                         // expect: 0
  sl.Duplicates := dupAccept;
  Print(sl.Duplicates = dupAccept); // expect: True
  sl.Add('a');
  Print(sl.Count);                  // expect: 4
  sl.Duplicates := dupError;
  try
    sl.Add('A');
  except
    Print(ExceptionClassName);      // expect: EListError
    Print(ExceptionMessage);        // expect: String list does not allow duplicates
  end;
  try
    sl.Insert(0, 'z');
  except
    Print(ExceptionMessage);        // expect: Operation not allowed on sorted list
  end;
  Print(sl.CommaText);              // expect: a,a,b,C

  // Unsorted: Sort ignores case; Insert and Move place entries.
  sl.Sorted := False;
  sl.Clear;
  sl.CommaText := 'pear,Apple,fig';
  sl.Sort;
  Print(sl.CommaText);              // expect: Apple,fig,pear
  sl.Insert(1, 'kiwi');
  sl.Move(0, 3);
  Print(sl.CommaText);              // expect: kiwi,fig,pear,Apple
  sl.Delete(0);
  Print(sl.Text = 'fig'#13#10'pear'#13#10'Apple'#13#10); // expect: True
  sl.Text := 'one'#10'two'#13#10'three'#13'four';
  Print(sl.Count);                  // expect: 4
  Print(sl[3]);                     // expect: four

  // CommaText quoting, both ways.
  sl.Clear;
  sl.Add('a b');
  sl.Add('c');
  sl.Add('d"e');
  Print(sl.CommaText);              // expect: "a b",c,"d""e"
  sl.CommaText := '"x, y" z,"q""r",';
  Print(sl.Count);                  // expect: 4
  Print(sl[0]);                     // expect: x, y
  Print(sl[1]);                     // expect: z
  Print(sl[2]);                     // expect: q"r
  Print(sl[3] = '');                // expect: True

  // Names and values; writing an empty value deletes the entry.
  sl.Clear;
  sl.Add('x=1');
  sl.Add('Name=Joe=Doe');
  Print(sl.Values['x']);            // expect: 1
  Print(sl.Values['NAME']);         // expect: Joe=Doe
  Print(sl.Names[1]);               // expect: Name
  Print(sl.IndexOfName('name'));    // expect: 1
  sl.Values['y'] := '2';
  sl.Values['x'] := '3';
  Print(sl.CommaText);              // expect: x=3,Name=Joe=Doe,y=2
  sl.Values['x'] := '';
  Print(sl.IndexOfName('x'));       // expect: -1
  Print(sl.Count);                  // expect: 2

  // Objects travel with their strings; Assign copies both.
  o := TObject.Create;
  sl.AddObject('obj', o);
  sl.InsertObject(0, 'first', sl);
  Print(sl.IndexOfObject(o));       // expect: 3
  Print(sl.Objects[3] = o);         // expect: True
  sl.Objects[3] := nil;
  Print(sl.IndexOfObject(o));       // expect: -1
  other := TStringList.Create;
  other.Assign(sl);
  Print(other.CommaText);           // expect: first,Name=Joe=Doe,y=2,obj
  Print(other.Objects[0] = sl);     // expect: True

  // Bad positions.
  try
    Print(sl[4]);
  except
    Print(ExceptionClassName);      // expect: EListError
    Print(ExceptionMessage);        // expect: List index out of bounds (4)
  end;
  try
    sl.Delete(-1);
  except
    Print(ExceptionMessage);        // expect: List index out of bounds (-1)
  end;
  try
    sl.Insert(5, 'x');
  except
    Print(ExceptionMessage);        // expect: List index out of bounds (5)
  end;
  try
    sl.Move(0, 9);
  except
    Print(ExceptionMessage);        // expect: List index out of bounds (9)
  end;
  try
    sl.Objects[-2] := o;
  except
    Print(ExceptionMessage);        // expect: List index out of bounds (-2)
  end;
  o.Free;
  other.Free;
  sl.Free;
end.
