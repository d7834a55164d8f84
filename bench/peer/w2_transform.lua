-- W2 transform, once per row (w2_transform.pas does the same in PascalScript).
local t = GetVariable('Temp')
local p = GetVariable('Pressure')
local f = t * 1.8 + 32
SetVariable('TempF', f)
SetVariable('Label', 'S' .. tostring(GetVariable('Id')) .. ':' .. string.format('%.2f', f))
local a = PopVariable('avg')
if a == nil then a = t end
PushVariable('avg', a * 0.9 + t * 0.1)
if p < 990 then DiscardDataPacket() end
DeleteVariable('Junk')
