// Simple statements end with a semicolon.
// expect error: 6:3: ';' expected
int a, b;
{
  a = 1
  b = 2;
}
