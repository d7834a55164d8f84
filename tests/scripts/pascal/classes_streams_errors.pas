// Bad counts, positions, files and objects give errors the script can catch; nothing is read
// or written outside the stream.
var f, g: TFileStream;
    m: TMemoryStream;
    s, name: String;
begin
  m := TMemoryStream.Create;
  m.Write('abc', 3);
  try
    m.Read(s, -1);
  except
    Print(ExceptionClassName + ': ' + ExceptionMessage); // expect: EStreamError: Invalid byte count (-1)
  end;
  try
    m.Write('abc', 10);
  except
    Print(ExceptionClassName + ': ' + ExceptionMessage); // expect: EWriteError: Write count 10 exceeds the buffer's length 3
  end;
  try
    m.Write('abc', -1);
  except
    Print(ExceptionMessage);                   // expect: Invalid byte count (-1)
  end;
  Print(m.Size);                               // expect: 3
  // Before the start: an error, and the position stays.
  m.Position := 1;
  try
    m.Seek(-2, soFromCurrent);
  except
    Print(ExceptionMessage);                   // expect: Seek before the beginning of the stream (offset -2)
  end;
  try
    m.Position := -1;
  except
    Print(ExceptionMessage);                   // expect: Seek before the beginning of the stream (offset -1)
  end;
  try
    m.Seek(0, 7);
  except
    Print(ExceptionMessage);                   // expect: Invalid seek origin (7)
  end;
  Print(m.Position);                           // expect: 1
  // Past the end is a position; reading there gives nothing.
  Print(m.Seek(10, soFromEnd));                // expect: 13
  Print(m.Read(s, 2147483647));                // expect: 0
  try
    m.CopyFrom(nil, 0);
  except
    Print(ExceptionMessage);                   // expect: The stream is nil
  end;

  // Files that cannot be opened or created.
  name := TestDir + 'missing.txt';
  try
    f := TFileStream.Create(name, fmOpenRead);
  except
    Print(ExceptionClassName);                 // expect: EFOpenError
    Print(ExceptionMessage = 'Cannot open file "' + name + '". No such file or directory'); // expect: True
  end;
  try
    f := TFileStream.Create(TestDir + 'no/such/folder.txt', fmCreate);
  except
    Print(ExceptionClassName);                 // expect: EFCreateError
  end;
  try
    m.LoadFromFile(name);
  except
    Print(ExceptionClassName);                 // expect: EFOpenError
  end;
  // A file held exclusively cannot be opened again until it is closed.
  name := TestDir + 'held.txt';
  f := TFileStream.Create(name, fmCreate);
  try
    g := TFileStream.Create(name, fmOpenRead or fmShareDenyNone);
  except
    Print(ExceptionMessage = 'Cannot open file "' + name + '". The file is in use by another process (sharing violation)'); // expect: True
  end;
  f.Free;
  g := TFileStream.Create(name, fmOpenRead);
  try
    g.Write('x', 1);
  except
    Print(ExceptionClassName);                 // expect: EWriteError
  end;
  g.Free;

  // A file past the memory stream's bound (a 100 MB file with a hole) is refused before
  // anything is read; the stream keeps its content.
  f := TFileStream.Create(TestDir + 'big.bin', fmCreate);
  f.Position := 104857599;
  f.Write('x', 1);
  f.Free;
  try
    m.LoadFromFile(TestDir + 'big.bin');
  except
    Print(ExceptionClassName + ': ' + ExceptionMessage); // expect: EStreamError: Memory stream too large: 104857600 bytes asked for, the limit is 67108864
  end;
  Print(m.Size);                               // expect: 3

  // A freed stream is refused, not followed.
  m.Free;
  try
    Print(m.Size);
  except
    Print(ExceptionClassName);                 // expect: EAccessViolation
    Print(Pos('no live TStream', ExceptionMessage) > 0); // expect: True
  end;
end.
