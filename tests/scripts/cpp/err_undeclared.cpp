// Names must be declared.
// expect error: 3:4: Undeclared identifier: 'y'
{ y = 1; }
