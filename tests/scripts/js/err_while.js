// do needs while after its statement.
// expect error: 3:11: 'WHILE' expected
do x = 1; until (x > 0);
