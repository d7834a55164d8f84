{ W1 passthrough: the row goes out as it came in. }
begin
end.
