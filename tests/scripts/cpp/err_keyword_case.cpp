// Keywords are written in lower case: "If" is a name, so this is a call missing its ";".
// expect error: 4:10: ';' expected
int b;
{ If (b) b = 2; }
