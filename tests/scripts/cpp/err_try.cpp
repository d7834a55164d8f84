// try is followed by finally or except.
// expect error: 4:18: 'FINALLY' or 'EXCEPT' expected
int x;
{ try { x = 1; } catch { x = 2; } }
