// The XML tree from scripts: building, finding, moving, attributes, and a document saved and
// loaded again through a file and through a stream.
var doc, back: TfsXMLDocument;
    root, item, other: TfsXMLItem;
    m: TMemoryStream;
    i: Integer;
begin
  doc := TfsXMLDocument.Create;
  root := doc.Root;
  root.Name := 'config';
  root.Prop['version'] := '2';
  item := root.Add;
  item.Name := 'source';
  item.Prop['port'] := '/dev/ttyS0';
  item.Prop['note'] := 'a "quoted" <value>' + #13#10 + 'on two lines';
  item.Data := 42;
  root.Add.Name := 'sink';
  Print(root.Count);                           // expect: 2
  Print(root[1].Name);                         // expect: sink
  Print(root.Items[0].Prop['PORT']);           // expect: /dev/ttyS0
  Print(item.Text);                            // expect: port="/dev/ttyS0" note="a &#34;quoted&#34; &#60;value&#62;&#13;&#10;on two lines"
  Print(item.Parent.Name);                     // expect: config
  Print(item.Root.Name);                       // expect: config
  Print(item.Data);                            // expect: 42
  Print(root.Prop['missing'] = '');            // expect: True
  // Attributes are replaced in place, under the name written last.
  root.Prop['VERSION'] := '3';
  Print(root.Text);                            // expect: VERSION="3"
  // Find ignores letter case; FindItem adds what it does not find, once.
  Print(root.Find('SINK'));                    // expect: 1
  Print(root.Find('filter'));                  // expect: -1
  Print(root.FindItem('filter').Parent.Name);  // expect: config
  Print(root.Count);                           // expect: 3
  Print(root.FindItem('Filter') = root[2]);    // expect: True
  // AddItem moves an item; InsertItem puts it at a position.
  root.AddItem(root[0]);
  Print(root[0].Name + ',' + root[1].Name + ',' + root[2].Name); // expect: sink,filter,source
  root.InsertItem(0, item);
  Print(root[0].Name + ',' + root[1].Name + ',' + root[2].Name); // expect: source,sink,filter
  other := TfsXMLItem.Create;
  other.Name := 'loose';
  Print(other.Parent = nil);                   // expect: True
  root[1].AddItem(other);
  Print(other.Parent.Name);                    // expect: sink
  Print(other.Root.Name);                      // expect: config

  // Round trip through a file.
  doc.SaveToFile(TestDir + 'config.xml');
  back := TfsXMLDocument.Create;
  back.LoadFromFile(TestDir + 'config.xml');
  Print(back.Root.Name + ' ' + back.Root.Text); // expect: config VERSION="3"
  Print(back.Root.Count);                      // expect: 3
  Print(back.Root[0].Prop['note'] = item.Prop['note']); // expect: True
  Print(back.Root[1][0].Name);                 // expect: loose
  Print(back.Root[0].Data);                    // expect: 0

  // Round trip through a stream, which stays after the document.
  m := TMemoryStream.Create;
  m.Write('head', 4);
  doc.SaveToStream(m);
  i := m.Position;
  m.Write('tail', 4);
  m.Position := 4;
  back.LoadFromStream(m);
  Print(m.Position = i);                       // expect: True
  Print(back.Root[2].Name);                    // expect: filter

  // Clear frees the children: what the script held of them is gone.
  root.Clear;
  Print(root.Count);                           // expect: 0
  try
    Print(other.Name);
  except
    Print(ExceptionClassName);                 // expect: EAccessViolation
  end;
  try
    Print(root[0].Name);
  except
    Print(ExceptionMessage);                   // expect: List index out of bounds (0)
  end;
  m.Free;
  back.Free;
  doc.Free;
end.
