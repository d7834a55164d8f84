' Threshold filter (BasicScript version of threshold.pas): rows above the limit raise an
' OVERHEAT event naming the sensor and its reading, and are discarded.
Dim Limit = 80
If GetVariable("temp") > Limit Then
  SendEvent("overheat", ["sensor", GetVariable("sensor"), "temp", GetVariable("temp")])
  DiscardDataPacket()
End If
