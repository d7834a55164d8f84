// File and memory streams: reading into a var string, writing, seeking from the three origins,
// copying, and loading and saving whole streams and files.
var f: TFileStream;
    m, m2: TMemoryStream;
    s, name: String;
begin
  name := TestDir + 'data.bin';
  f := TFileStream.Create(name, fmCreate);
  Print(f.Write('Hello, streams', 14));       // expect: 14
  Print(f.Write('abc', 2));                    // expect: 2
  Print(f.Size);                               // expect: 16
  Print(f.Position);                           // expect: 16
  Print(f.Seek(7, soFromBeginning));           // expect: 7
  Print(f.Read(s, 7));                         // expect: 7
  Print(s);                                    // expect: streams
  Print(f.Seek(-3, soFromCurrent));            // expect: 11
  // A count past the end reads what is left, and the buffer has that length.
  Print(f.Read(s, 1000));                      // expect: 5
  Print(s + '|' + IntToStr(Length(s)));        // expect: amsab|5
  Print(f.Read(s, 10));                        // expect: 0
  Print(Length(s));                            // expect: 0
  Print(f.Seek(-2, soFromEnd));                // expect: 14
  f.Position := 0;
  f.Read(s, 5);
  Print(s);                                    // expect: Hello
  // Bytes are bytes: a zero byte is kept.
  f.Position := 16;
  Print(f.Write('x' + Chr(0) + 'y', 3));       // expect: 3
  f.Seek(-3, soFromEnd);
  Print(f.Read(s, 3));                         // expect: 3
  Print(Ord(s[2]));                            // expect: 0
  f.Free;

  f := TFileStream.Create(name, fmOpenRead or fmShareDenyWrite);
  m := TMemoryStream.Create;
  f.Position := 7;
  Print(m.CopyFrom(f, 3));                     // expect: 3
  // Count 0 copies the whole source from its beginning.
  Print(m.CopyFrom(f, 0));                     // expect: 19
  Print(m.Size);                               // expect: 22
  m.Position := 0;
  m.Read(s, 8);
  Print(s);                                    // expect: strHello
  // More than the source has left copies what is left (written at the position, 8).
  f.Position := 17;
  Print(m.CopyFrom(f, 100));                   // expect: 2
  Print(m.Position);                           // expect: 10

  m.SaveToFile(TestDir + 'copy.bin');
  m2 := TMemoryStream.Create;
  m2.LoadFromFile(TestDir + 'copy.bin');
  Print(m2.Size);                              // expect: 22
  Print(m2.Position);                          // expect: 0
  // Loading from a stream takes all of it, wherever its position was.
  f.Position := 10;
  m2.LoadFromStream(f);
  Print(m2.Size);                              // expect: 19
  m2.Read(s, 5);
  Print(s);                                    // expect: Hello
  // Saving writes the whole content at the target's position.
  m.Clear;
  Print(m.Size);                               // expect: 0
  m.Write('12345', 5);
  m2.Position := 2;
  m.SaveToStream(m2);
  m2.Position := 0;
  m2.Read(s, 9);
  Print(s);                                    // expect: He12345st
  f.Free;
  m.Free;
  m2.Free;

  // Opening for writing keeps the content; reading and writing share the position.
  f := TFileStream.Create(name, fmOpenReadWrite or fmShareExclusive);
  Print(f.Size);                               // expect: 19
  f.Write('J', 1);
  f.Read(s, 4);
  Print(s);                                    // expect: ello
  f.Free;
  f := TFileStream.Create(name, fmOpenRead);
  f.Read(s, 5);
  Print(s);                                    // expect: Jello
  f.Free;
end.
