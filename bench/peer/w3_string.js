#language JScript
// W3str in JScript: a 10,000-character string built one character at a time.
var s = "";
for (var i = 1; i <= 10000; i++) s = s + "x";
SetVariable("len", Length(s));
