{ W2 transform, once per row (w2_transform.lua does the same in Lua). }
var t, p, f, a: Double;
    v: Variant;
begin
  t := GetVariable('Temp');
  p := GetVariable('Pressure');
  f := t * 1.8 + 32;
  SetVariable('TempF', f);
  SetVariable('Label', 'S' + IntToStr(GetVariable('Id')) + ':' + FormatFloat('0.00', f));
  v := PopVariable('avg');
  if VarType(v) = varEmpty then a := t else a := v;
  PushVariable('avg', a * 0.9 + t * 0.1);
  if p < 990 then DiscardDataPacket;
  DeleteVariable('Junk');
end.
