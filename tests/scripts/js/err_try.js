// try is followed by finally or except.
// expect error: 3:16: 'FINALLY' or 'EXCEPT' expected
try { x = 1; } catch { x = 2; }
