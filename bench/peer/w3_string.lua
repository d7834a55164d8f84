-- W3str: a 10,000-character string built one character at a time.
local s = ''
for i = 1, 10000 do s = s .. 'x' end
SetVariable('len', #s)
