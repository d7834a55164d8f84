{ W3str: a 10,000-character string built one character at a time. }
var i: Integer;
    s: String;
begin
  s := '';
  for i := 1 to 10000 do s := s + 'x';
  SetVariable('len', Length(s));
end.
