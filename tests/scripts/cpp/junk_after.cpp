// Text after the main block is ignored.
{
  Print("kept");                // expect: kept
}
this is not C++Script ))) {
