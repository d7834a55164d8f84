// Fields to XML. A row holds a STATION name and FIELDS, a comma-separated list in which a
// value with blanks or commas is enclosed in double quotes, for example
//   21.5,40,"light rain"
// The script splits FIELDS with a string list, builds one XML element per row with an XML
// document,
//   <row station="north" count="3"><field n="0" value="21.5"/>...</row>
// and sets it, on one line, as the row's XML value in place of FIELDS.
var
  fields, lines: TStringList;
  doc: TfsXMLDocument;
  row, field: TfsXMLItem;
  stream: TMemoryStream;
  s, xml: String;
  i, p: Integer;
begin
  fields := TStringList.Create;
  lines := TStringList.Create;
  doc := TfsXMLDocument.Create;
  stream := TMemoryStream.Create;
  try
    fields.CommaText := GetVariable('FIELDS');
    row := doc.Root;
    row.Name := 'row';
    row.Prop['station'] := GetVariable('STATION');
    row.Prop['count'] := IntToStr(fields.Count);
    for i := 0 to fields.Count - 1 do
    begin
      field := row.Add;
      field.Name := 'field';
      field.Prop['n'] := IntToStr(i);
      field.Prop['value'] := fields[i];
    end;
    // The document as text: a header, then one indented line per element.
    doc.SaveToStream(stream);
    stream.Position := 0;
    stream.Read(s, stream.Size);
    lines.Text := s;
    xml := '';
    for i := 0 to lines.Count - 1 do
      xml := xml + Trim(lines[i]);
    p := Pos('?>', xml);
    SetVariable('XML', Copy(xml, p + 2, Length(xml)));
    DeleteVariable('FIELDS');
  finally
    stream.Free;
    doc.Free;
    lines.Free;
    fields.Free;
  end;
end.
