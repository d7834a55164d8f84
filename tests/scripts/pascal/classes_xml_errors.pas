// XML that is not well formed, items used after their document is freed, and moves that
// would break the tree give errors, not crashes.
var doc: TfsXMLDocument;
    root, item: TfsXMLItem;
    f: TFileStream;
begin
  f := TFileStream.Create(TestDir + 'bad.xml', fmCreate);
  f.Write('<?xml version="1.0"?><a><b></a>', 31);
  f.Free;
  doc := TfsXMLDocument.Create;
  try
    doc.LoadFromFile(TestDir + 'bad.xml');
  except
    Print(ExceptionMessage);                   // expect: Invalid file format
  end;
  // What was read before the fault is kept.
  Print(doc.Root.Name + ' ' + doc.Root[0].Name); // expect: a b
  try
    doc.LoadFromFile(TestDir + 'none.xml');
  except
    Print(ExceptionClassName);                 // expect: EFOpenError
  end;

  root := doc.Root;
  item := root[0];
  try
    item.AddItem(root);
  except
    Print(ExceptionMessage);                   // expect: A document's root cannot be moved
  end;
  try
    item.AddItem(item);
  except
    Print(ExceptionMessage);                   // expect: An element cannot be added to itself or below it
  end;
  try
    root.InsertItem(5, item);
  except
    Print(ExceptionMessage);                   // expect: List index out of bounds (5)
  end;
  try
    item.Prop['x'] := 'y';
    item.Text := 'x="&' + '#1x;"';
    Print(item.Prop['x']);
  except
    Print(ExceptionClassName + ': ' + ExceptionMessage); // expect: EConvertError: '1x' is not a valid integer value
  end;

  // Freeing the root leaves the document a new, empty one.
  root.Free;
  Print(doc.Root.Count);                       // expect: 0
  try
    Print(item.Name);
  except
    Print(ExceptionClassName);                 // expect: EAccessViolation
  end;

  // Items belong to their document: freeing it makes them stale.
  item := doc.Root.Add;
  item.Name := 'child';
  doc.Free;
  try
    Print(item.Name);
  except
    Print(Pos('no live TfsXMLItem', ExceptionMessage) > 0); // expect: True
  end;
  try
    Print(doc.Root.Name);
  except
    Print(Pos('no live TfsXMLDocument', ExceptionMessage) > 0); // expect: True
  end;
end.
