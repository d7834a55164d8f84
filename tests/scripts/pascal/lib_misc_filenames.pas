// Misc functions: file names as text. The delimiter is "/"; a "\" is also recognised where
// names are split, never added; there are no drive letters.
begin
  Print(ChangeFileExt('/a.d/name', '.txt'));      // expect: /a.d/name.txt
  Print(ChangeFileExt('name.tar.gz', '.zip'));    // expect: name.tar.zip
  Print(ExtractFilePath('dir\sub\file.txt'));     // expect: dir\sub\
  Print(ExtractFileName('dir\sub\file.txt'));     // expect: file.txt
  Print(ExtractFileName('C:file'));               // expect: C:file
  Print(ExtractFileDir('/usr/lib/'));             // expect: /usr/lib
  Print(ExtractFileDir('/x'));                    // expect: /
  Print(ExtractFileExt('/a/b.c/d'));              // expect:
  Print(ExtractFileExt('arch.tar.gz'));           // expect: .gz
  Print('[' + ExtractFileDrive('/usr/bin') + ']');  // expect: []
  Print('[' + ExtractFileDrive('C:\x') + ']');      // expect: []
  Print(ExtractFileDrive('\\server\share\dir\f')); // expect: \\server\share
  Print(ExpandFileName('/a/b/../c/./d'));         // expect: /a/c/d
  Print(ExpandFileName('/a/b/'));                 // expect: /a/b/
  Print(ExpandFileName('/../..'));                // expect: /
  Print(ExpandFileName('x') = IncludeTrailingPathDelimiter(GetCurrentDir) + 'x'); // expect: True
  Print(ExpandUNCFileName('/a/./b'));             // expect: /a/b
  Print(ExtractRelativePath('/a/b/c/base.txt', '/a/b/d/dest.txt')); // expect: ../d/dest.txt
  Print(ExtractRelativePath('/a/base', '/a/b/c/dest'));  // expect: b/c/dest
  Print(IncludeTrailingPathDelimiter('/usr'));    // expect: /usr/
  Print(IncludeTrailingBackslash('dir\'));        // expect: dir\
  Print(ExcludeTrailingPathDelimiter('/usr/'));   // expect: /usr
  Print(ExcludeTrailingBackslash('dir\'));        // expect: dir
  Print(IsPathDelimiter('a\b', 2));               // expect: True
  Print(IsPathDelimiter('a/b', -1));              // expect: False
  Print(IsDelimiter('.', 'a.b', 2));              // expect: True
  Print(IsDelimiter('.', 'a.b', 100000));         // expect: False
  Print(LastDelimiter('/\', 'a/b\c'));            // expect: 4
  Print(AnsiCompareFileName('a', 'A'));           // expect: 1
  Print(SameFileName('File', 'file'));            // expect: False
  Print(AnsiUpperCaseFileName('é.txt'));          // expect: É.TXT
  Print(AnsiLowerCaseFileName('Ж.TXT'));          // expect: ж.txt
end.
