// Globals keep their values from one run to the next; initial values are assigned each run.
// runs: 2
int count, fresh = 0;
{
  count++;
  fresh++;
  Print(IntToStr(count) + " " + IntToStr(fresh));
  // expect: 1 1
  // expect: 2 1
}
