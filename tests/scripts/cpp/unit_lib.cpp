// A unit for include.cpp.
int libValue = 7;
int LibDouble(int x) { return x * 2; }
{
  Print("unit loaded");
}
