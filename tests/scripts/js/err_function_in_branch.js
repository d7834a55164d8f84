// A function is declared where statements and blocks list it, not inside an if branch.
// expect error: 3:21: Undeclared identifier: 'F'
if (true) function F() { return 1; }
