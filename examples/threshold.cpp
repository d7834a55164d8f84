// Threshold filter (C++Script version of threshold.pas): rows above the limit raise an
// OVERHEAT event naming the sensor and its reading, and are discarded.
#define Limit 80
{
  if (GetVariable("temp") > Limit) {
    SendEvent("overheat", ["sensor", GetVariable("sensor"), "temp", GetVariable("temp")]);
    DiscardDataPacket();
  }
}
