/*
 * Parser input mixing includes, defines, parameters and statement forms.
 */
#include "x.cpp"
#define A 1
int f(int &a, string b = "\x41") { return a; }
{ a[1][2]++; delete b; c = new T; do ; while (0); }
